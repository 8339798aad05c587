#pragma once
// A small pull scanner for the large parts of a workbook (worksheets, shared strings): one pass,
// no tree, so a sheet of a million cells costs no more memory than its text. It checks what a
// broken file would get wrong (tag nesting, entities, truncation) and throws TableError.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sendrilo {

class XmlScanner {
  public:
    enum class Event { Start, End, Text, Done };

    explicit XmlScanner(std::string_view document) : doc_(document) {}

    Event next();
    // Local name (namespace prefix dropped) of the element of the last Start or End event.
    std::string_view name() const { return name_; }
    // Decoded text of the last Text event (entities resolved, line ends normalised).
    const std::string& text() const { return text_; }
    // Decoded value of an attribute of the last Start event, by local name; `found` says
    // whether it was there.
    std::string attribute(std::string_view local_name, bool* found = nullptr) const;
    std::size_t depth() const { return stack_.size(); }
    std::size_t position() const { return pos_; }
    std::size_t size() const { return doc_.size(); }

  private:
    struct Attr {
        std::string_view name;
        std::string_view raw;
    };
    std::string_view doc_;
    std::size_t pos_ = 0;
    std::vector<std::string_view> stack_;  // qualified names of open elements
    std::string_view name_;
    std::string text_;
    std::vector<Attr> attrs_;
    bool pending_end_ = false;  // a self-closing element still owes its End event
    bool seen_root_ = false;

    void start_tag();
    void end_tag();
    void skip_markup();
};

// Appends `raw` with entities resolved and line ends normalised; throws on a bad reference.
void xml_decode_append(std::string& out, std::string_view raw);
std::string_view xml_local_name(std::string_view qualified);

}  // namespace sendrilo
