#pragma once
// The work form: the named fields of the work window. The engine and the record handlers read
// and write fields only through this interface; the Qt window implements it over its widgets,
// MemoryForm serves tests and the command line.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/number_text.h"
#include "core/model/panel_slot.h"
#include "core/model/soil_values.h"

namespace sendrilo {

enum class FieldWidget { Combo, Entry };
enum class FieldValue { Numeric, Text };

struct WorkField {
    std::string name;
    FieldWidget widget;
    FieldValue value;
    std::string initial;               // shown text at creation
    std::vector<std::string> choices;  // combo boxes only
};

// The fields of the work window for a crop, in layout order. "花生" and "大豆" get 有效钴,
// every other crop 有效硅.
std::vector<WorkField> work_form_fields(const std::string& crop);

class WorkForm {
  public:
    virtual ~WorkForm() = default;

    virtual bool has_field(std::string_view name) const = 0;
    // A field the window lacks reads as the empty text; writes to it are ignored.
    virtual std::string text(std::string_view name) const = 0;
    virtual void set_text(std::string_view name, const std::string& text) = 0;
    virtual std::vector<std::string> choices(std::string_view name) const = 0;
    virtual void set_choices(std::string_view name, const std::vector<std::string>& list) = 0;
    // "black" or "red"; soil value fields only.
    virtual std::string colour(std::string_view name) const = 0;
    virtual void set_colour(std::string_view name, const std::string& colour) = 0;
    // Keyboard focus to the field with its text selected.
    virtual void focus(std::string_view name) = 0;

    std::optional<double> number(std::string_view name) const { return read_number(text(name)); }
    void set_number(std::string_view name, double value) { set_text(name, number_text(value)); }
};

class MemoryForm : public WorkForm {
  public:
    explicit MemoryForm(const std::string& crop = "花生");

    bool has_field(std::string_view name) const override;
    std::string text(std::string_view name) const override;
    void set_text(std::string_view name, const std::string& text) override;
    std::vector<std::string> choices(std::string_view name) const override;
    void set_choices(std::string_view name, const std::vector<std::string>& list) override;
    std::string colour(std::string_view name) const override;
    void set_colour(std::string_view name, const std::string& colour) override;
    void focus(std::string_view name) override;

    std::string focused;  // last field given focus

  private:
    struct Field {
        std::string text;
        std::vector<std::string> choices;
        std::string colour = "black";
    };
    std::map<std::string, Field, std::less<>> fields_;
};

}  // namespace sendrilo
