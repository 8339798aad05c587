#pragma once
// Named fields of the settings window and the technique editor. Their handlers read and write
// fields only by name; the Qt windows implement this over their widgets.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/number_text.h"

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

}  // namespace sendrilo
