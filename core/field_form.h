#pragma once
// Named fields of the settings window and the technique editor. Their handlers read and write
// fields only by name; the Qt windows implement this over their widgets, tests use
// MemoryFieldForm.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/number_text.h"

namespace sendrilo {

class FieldForm {
  public:
    virtual ~FieldForm() = default;
    // A field the window lacks reads as the empty text.
    virtual std::string text(std::string_view name) const = 0;
    virtual void set_text(std::string_view name, const std::string& text) = 0;
    // The drop-down list of a combo box; empty for other fields.
    virtual std::vector<std::string> choices(std::string_view name) const = 0;
    virtual void set_choices(std::string_view name, const std::vector<std::string>& list) = 0;

    std::optional<double> number(std::string_view name) const { return read_number(text(name)); }
};

// Fields come into being at their first write.
class MemoryFieldForm : public FieldForm {
  public:
    std::string text(std::string_view name) const override {
        auto it = fields_.find(name);
        return it == fields_.end() ? std::string() : it->second.text;
    }
    void set_text(std::string_view name, const std::string& text) override {
        fields_[std::string(name)].text = text;
    }
    std::vector<std::string> choices(std::string_view name) const override {
        auto it = fields_.find(name);
        return it == fields_.end() ? std::vector<std::string>() : it->second.choices;
    }
    void set_choices(std::string_view name, const std::vector<std::string>& list) override {
        fields_[std::string(name)].choices = list;
    }

  private:
    struct Field {
        std::string text;
        std::vector<std::string> choices;
    };
    std::map<std::string, Field, std::less<>> fields_;
};

}  // namespace sendrilo
