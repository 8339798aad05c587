// Pieces the commands share: messages, option texts, record selection, JSON lines, progress.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <system_error>

#include "cli/cli.h"

#include "core/databank/file_write.h"
#include "core/model/location_match.h"
#include "core/model/locations.h"

namespace sendrilo::cli {

namespace {

// The length of a control character at `i` (C1 ones are two bytes in UTF-8); 0 for none.
std::size_t control_at(const std::string& s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return 1;
    if (c == 0xC2 && i + 1 < s.size()) {
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

void write(const std::string& text, std::FILE* to) {
    std::size_t i = 0;
    while (i < text.size() && control_at(text, i) == 0) ++i;
    if (i == text.size()) {  // the usual case: nothing to show otherwise
        std::fwrite(text.data(), 1, text.size(), to);
        return;
    }
    const std::string shown = terminal_text(text);
    std::fwrite(shown.data(), 1, shown.size(), to);
}

}  // namespace

std::string terminal_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = control_at(text, i);
        if (n == 0) {
            out += text[i++];
            continue;
        }
        const unsigned code = n == 1 ? static_cast<unsigned char>(text[i])
                                     : static_cast<unsigned char>(text[i + 1]);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", code);
        out += escape;
        i += n;
    }
    return out;
}

void put_out(const std::string& text) { write(text, stdout); }

void put_err(const std::string& text) { write(text, stderr); }

namespace {

void message(const std::string& title, const std::string& text) {
    put_err(title.empty() ? text + "\n" : title + "：" + text + "\n");
}

}  // namespace

void CliDialogs::information(const std::string& title, const std::string& text) {
    message(title, text);
}

void CliDialogs::warning(const std::string& title, const std::string& text) {
    message(title, text);
}

void CliDialogs::error(const std::string& title, const std::string& text) {
    message(title, text);
}

bool CliDialogs::ask_yes_no(const std::string& title, const std::string& text) {
    message(title, text + "（命令行下按“否”处理）");
    return false;
}

std::optional<std::filesystem::path> CliDialogs::choose_folder(const std::string&,
                                                               const std::filesystem::path&) {
    return std::nullopt;
}

std::optional<std::filesystem::path> CliDialogs::choose_open_file(const std::string&,
                                                                  const std::filesystem::path&,
                                                                  const std::vector<FileFilter>&) {
    return std::nullopt;
}

bool CliDialogs::open_with_desktop(const std::filesystem::path&) {
    return false;
}

Assignment parse_assignment(const std::string& option, const std::string& text) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError(option + " 需要“" +
                         (option == "--where"  ? "级别=文本"
                          : option == "--pick" ? "字段=名称"
                                               : "字段=文本") +
                         "”的形式，收到的是“" + text + "”");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

std::vector<std::size_t> select_records(const AppState& state,
                                        const std::vector<Assignment>& where) {
    const auto& levels = location_levels();
    // The same matching as the location lists: one text per level, empty matches everything.
    std::vector<std::string> texts(levels.size());
    for (const auto& [level, text] : where) {
        const auto l = location_level(level);
        if (!l) throw UsageError("未知的地点级别“" + level + "”；可用的级别：省 市 县 乡 村 屯 地块");
        auto& slot = texts[*l];
        if (!slot.empty() && slot != text)
            throw UsageError("地点级别“" + level + "”只能给一个文本");
        slot = text;
    }
    const RecordTable* records = soil_records(state);
    if (!records) return {};
    return matching_records(*records, texts);
}

bool make_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec && !std::filesystem::is_directory(folder)) {
        put_err("错误：无法建立文件夹 " + folder.string() + "：" + os_reason(ec.value()) + "\n");
        return false;
    }
    return true;
}

std::string json_line(const Json& value) {
    return json_dump(value, true) + '\n';
}

Progress::Progress(std::string label, std::size_t total)
    : label_(std::move(label)), total_(total), active_(total > 1 && isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    finish();
}

void Progress::update(std::size_t done) {
    if (!active_) return;
    using namespace std::chrono;
    long long now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // A tenth of a second between redraws keeps the terminal from slowing the run.
    if (done < total_ && now - last_ms_ < 100) return;
    last_ms_ = now;
    // Its own terminal control, written as it stands.
    const std::string line =
        "\r" + label_ + " " + std::to_string(done) + "/" + std::to_string(total_) + "\033[K";
    std::fwrite(line.data(), 1, line.size(), stderr);
    shown_ = true;
}

void Progress::finish() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
    active_ = false;
}

}  // namespace sendrilo::cli
