#include "documents/help_text.h"

#include <optional>
#include <vector>

namespace sendrilo {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// "1. " or "1、": the marker ("1.", "1、") and the rest.
std::optional<std::pair<std::string, std::string_view>> numbered(std::string_view line) {
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    std::string_view rest = line.substr(digits);
    for (std::string_view sep : {std::string_view(". "), std::string_view("、")}) {
        if (starts_with(rest, sep))
            return std::pair{std::string(line.substr(0, digits)) + std::string(trim(sep)),
                             trim(rest.substr(sep.size()))};
    }
    return std::nullopt;
}

// Lines of one paragraph: Chinese text joins directly, Latin words with a blank.
void join_line(std::string& text, std::string_view line) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80 &&
        static_cast<unsigned char>(line.front()) < 0x80)
        text += ' ';
    text += line;
}

}  // namespace

docx::Document help_document(std::string_view source, const std::string& header_text) {
    docx::Document d;
    d.creator = header_text;
    docx::Paragraph header;
    header.style = docx::kHeader;
    header.add_run("\t" + header_text);
    d.header = header;
    docx::Paragraph footer;
    footer.style = docx::kFooter;
    footer.add_run("\t第 ");
    footer.runs.emplace_back().page_number = true;
    footer.add_run(" 页");
    d.footer = footer;

    docx::Paragraph* open = nullptr;  // the paragraph that further lines continue
    bool open_is_item = false;        // items are continued only by indented lines
    std::size_t pos = 0;
    while (pos <= source.size()) {
        std::size_t end = source.find('\n', pos);
        if (end == std::string_view::npos) end = source.size();
        std::string_view raw = source.substr(pos, end - pos);
        std::string_view line = trim(raw);
        pos = end + 1;
        const bool indented = !raw.empty() && (raw.front() == ' ' || raw.front() == '\t');

        if (line.empty()) {
            open = nullptr;
            continue;
        }
        if (starts_with(line, "%%")) continue;
        if (starts_with(line, "#")) {
            std::size_t level = 0;
            while (level < line.size() && line[level] == '#') ++level;
            std::string text(trim(line.substr(level)));
            auto& p = d.add_heading(text, static_cast<int>(level) - 1);
            if (level == 1) {
                p.align = docx::Align::center;
                p.runs.back().format.bold = true;
                if (d.title.empty()) d.title = text;
            }
            open = nullptr;
            continue;
        }
        std::optional<std::string> marker;
        std::string_view text = line;
        if (starts_with(line, "- ")) {
            marker = "•";
            text = trim(line.substr(2));
        } else if (auto n = numbered(line)) {
            marker = n->first;
            text = n->second;
        }
        if (marker) {
            auto& p = d.add_paragraph();
            p.left_indent_cm = 1.2;
            p.hanging_indent_cm = 0.6;
            p.add_run(*marker + "\t" + std::string(text));
            open = &p;
            open_is_item = true;
        } else if (open && (!open_is_item || indented)) {
            join_line(open->runs.back().text, text);
        } else {
            auto& p = d.add_paragraph();
            p.first_line_indent_cm = 0.74;  // two characters
            p.add_run(std::string(text));
            open = &p;
            open_is_item = false;
        }
    }
    return d;
}

}  // namespace sendrilo
