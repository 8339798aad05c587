/*
 * Walks an XML text front to back and hands it out as start, end and text events, one per call of
 * next(), until Done. next() looks at the byte at pos_ and passes control to start_tag(),
 * end_tag() or skip_markup(), which move pos_ past what they consumed. The stack of open qualified
 * names links these steps: it pairs tags, tells text inside the root from text outside it, and
 * shows at the end whether an element is still open. Malformed input that is detected leaves as a
 * TableError.
 */
#include "documents/xml_scan.h"

#include <cstdint>

#include "documents/soil_table.h"

namespace sendrilo {

namespace {

// Being noreturn lets callers continue without a return or a default value, as the digit loop in
// xml_decode_append() does with v.
[[noreturn]] void broken(const char* what) {
    throw TableError(std::string("XML 内容损坏：") + what);
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Does no range check itself; the caller has already refused surrogates and values above 0x10FFFF.
// For example, 0x20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// Cuts at the first colon, so "x:row" gives "row". The prefix is not resolved to a namespace, so
// equal local names under different prefixes look alike.
std::string_view xml_local_name(std::string_view qualified) {
    auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Appends without clearing, so after a throw out may hold part of the text. CR LF and a lone CR
// both become one LF, but a CR written as "&#13;" survives because it goes straight to
// append_utf8().
void xml_decode_append(std::string& out, std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size()) {
        char c = raw[i];
        if (c == '\r') {
            out += '\n';
            i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (c != '&') {
            // Copy the run up to the next special character in one go.
            std::size_t j = i + 1;
            while (j < raw.size() && raw[j] != '&' && raw[j] != '\r') ++j;
            out.append(raw.substr(i, j - i));
            i = j;
            continue;
        }
        std::size_t semi = raw.find(';', i);
        // Allows up to 11 characters between '&' and ';', enough for "#x" plus the eight digits
        // accepted below.
        if (semi == std::string_view::npos || semi - i > 12) broken("实体引用");
        std::string_view ent = raw.substr(i + 1, semi - i - 1);
        if (ent == "lt") {
            out += '<';
        } else if (ent == "gt") {
            out += '>';
        } else if (ent == "amp") {
            out += '&';
        } else if (ent == "quot") {
            out += '"';
        } else if (ent == "apos") {
            out += '\'';
        } else if (ent.size() >= 2 && ent[0] == '#') {
            std::uint32_t code = 0;
            // Just the lowercase x marks hexadecimal; "&#X41;" is read as decimal and fails on the
            // X.
            bool hex = ent[1] == 'x';
            std::string_view digits = ent.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) broken("字符引用");
            for (char d : digits) {
                std::uint32_t v;
                if (d >= '0' && d <= '9')
                    v = static_cast<std::uint32_t>(d - '0');
                else if (hex && d >= 'a' && d <= 'f')
                    v = static_cast<std::uint32_t>(d - 'a' + 10);
                else if (hex && d >= 'A' && d <= 'F')
                    v = static_cast<std::uint32_t>(d - 'A' + 10);
                else
                    broken("字符引用");
                code = code * (hex ? 16 : 10) + v;
                // Checking after each digit also prevents overflow: code is at most 0x10FFFF
                // before the next multiplication by 16, which fits easily in 32 bits.
                if (code > 0x10FFFF) broken("字符引用");
            }
            if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) broken("字符引用");
            append_utf8(out, code);
        } else {
            broken("未知实体");
        }
        i = semi + 1;
    }
}

// Reads the attributes of the latest start tag, which stay until the next one. The first match on
// local name wins, and its value is decoded here, so this call can throw. found separates a
// missing attribute from an empty one.
std::string XmlScanner::attribute(std::string_view local_name, bool* found) const {
    for (const auto& a : attrs_) {
        if (xml_local_name(a.name) == local_name) {
            if (found) *found = true;
            std::string out;
            xml_decode_append(out, a.raw);
            return out;
        }
    }
    if (found) *found = false;
    return {};
}

void XmlScanner::skip_markup() {
    std::string_view rest = doc_.substr(pos_);
    if (rest.substr(0, 2) == "<?") {
        auto end = doc_.find("?>", pos_ + 2);
        if (end == std::string_view::npos) broken("处理指令未结束");
        pos_ = end + 2;
    } else if (rest.substr(0, 4) == "<!--") {
        // Searching from beyond the opening four characters keeps "<!-->" from counting as a
        // closed comment.
        auto end = doc_.find("-->", pos_ + 4);
        if (end == std::string_view::npos) broken("注释未结束");
        pos_ = end + 3;
    } else {
        // Document type declarations could define entities; a workbook never has one.
        broken("不支持的声明");
    }
}

void XmlScanner::start_tag() {
    std::size_t i = pos_ + 1;
    std::size_t n = doc_.size();
    std::size_t name_start = i;
    while (i < n && !is_space(doc_[i]) && doc_[i] != '/' && doc_[i] != '>' && doc_[i] != '<') ++i;
    if (i == name_start) broken("元素名");
    std::string_view qname = doc_.substr(name_start, i - name_start);
    attrs_.clear();
    for (;;) {
        while (i < n && is_space(doc_[i])) ++i;
        if (i >= n) broken("标签未结束");
        if (doc_[i] == '>') {
            ++i;
            break;
        }
        if (doc_[i] == '/') {
            if (i + 1 >= n || doc_[i + 1] != '>') broken("标签");
            i += 2;
            // "<c/>" yields two events: Start now, and End from the next call. The name is still
            // pushed below, so that End has an entry to pop.
            pending_end_ = true;
            break;
        }
        std::size_t a = i;
        while (i < n && !is_space(doc_[i]) && doc_[i] != '=' && doc_[i] != '>' && doc_[i] != '/' &&
               doc_[i] != '<')
            ++i;
        if (i == a) broken("属性");
        std::string_view aname = doc_.substr(a, i - a);
        while (i < n && is_space(doc_[i])) ++i;
        if (i >= n || doc_[i] != '=') broken("属性");
        ++i;
        while (i < n && is_space(doc_[i])) ++i;
        if (i >= n || (doc_[i] != '"' && doc_[i] != '\'')) broken("属性值");
        char quote = doc_[i++];
        std::size_t v = i;
        while (i < n && doc_[i] != quote) {
            // A '>' may stand inside a value but '<' may not, so a forgotten closing quote usually
            // fails at the next tag.
            if (doc_[i] == '<') broken("属性值");
            ++i;
        }
        if (i >= n) broken("属性值未结束");
        attrs_.push_back({aname, doc_.substr(v, i - v)});
        ++i;
    }
    // An empty stack after a root was seen means that root has closed, so this tag would be a
    // second one. The test must precede the push.
    if (stack_.empty() && seen_root_) broken("多个根元素");
    seen_root_ = true;
    stack_.push_back(qname);
    name_ = xml_local_name(qname);
    pos_ = i;
}

// Compares full qualified names, prefix included. Trailing space is trimmed first, so "</row >"
// closes "<row>".
void XmlScanner::end_tag() {
    std::size_t close = doc_.find('>', pos_);
    if (close == std::string_view::npos) broken("结束标签未结束");
    std::string_view qname = doc_.substr(pos_ + 2, close - pos_ - 2);
    while (!qname.empty() && is_space(qname.back())) qname.remove_suffix(1);
    if (stack_.empty() || stack_.back() != qname) broken("标签不配对");
    stack_.pop_back();
    name_ = xml_local_name(qname);
    pos_ = close + 1;
}

XmlScanner::Event XmlScanner::next() {
    // pos_ is already past "/>" and name_ still holds the element's name, so popping the stack is
    // all that remains.
    if (pending_end_) {
        pending_end_ = false;
        stack_.pop_back();
        return Event::End;
    }
    if (pos_ == 0 && doc_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    std::size_t n = doc_.size();
    while (pos_ < n) {
        if (doc_[pos_] == '<') {
            if (pos_ + 1 >= n) broken("内容不完整");
            char c = doc_[pos_ + 1];
            if (c == '/') {
                end_tag();
                return Event::End;
            }
            // Must come before the general '!' branch, because skip_markup() would reject CDATA as
            // an unsupported declaration.
            if (c == '!' && doc_.substr(pos_, 9) == "<![CDATA[") {
                auto end = doc_.find("]]>", pos_ + 9);
                if (end == std::string_view::npos || stack_.empty()) broken("CDATA");
                std::string_view raw = doc_.substr(pos_ + 9, end - pos_ - 9);
                text_.clear();
                // Entities stay literal in CDATA, so "&lt;" remains four characters; just line
                // endings are normalised.
                for (std::size_t i = 0; i < raw.size(); ++i) {
                    if (raw[i] == '\r') {
                        text_ += '\n';
                        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
                    } else {
                        text_ += raw[i];
                    }
                }
                pos_ = end + 3;
                // Text can arrive in pieces: "a<![CDATA[b]]>c" gives three Text events, each
                // replacing text_, so callers must join them.
                return Event::Text;
            }
            if (c == '?' || c == '!') {
                skip_markup();
                continue;
            }
            start_tag();
            return Event::Start;
        }
        std::size_t lt = doc_.find('<', pos_);
        if (lt == std::string_view::npos) lt = n;
        std::string_view raw = doc_.substr(pos_, lt - pos_);
        pos_ = lt;
        // Outside the root, whitespace is dropped without an event and other text is an error.
        if (stack_.empty()) {
            for (char c : raw)
                if (!is_space(c)) broken("根元素外的文本");
            continue;
        }
        text_.clear();
        xml_decode_append(text_, raw);
        return Event::Text;
    }
    // Empty input also fails here, since no root was seen. After a complete document, further
    // calls return Done again.
    if (!stack_.empty() || !seen_root_) broken("内容不完整");
    return Event::Done;
}

}  // namespace sendrilo
