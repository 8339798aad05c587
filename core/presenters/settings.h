#pragma once
// The settings window's logic: the data folder change, the crop's nutrient needs and calculation
// coefficients, and the fertiliser catalogue editor. The Qt window only builds widgets and
// forwards its events here.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dialogs.h"
#include "core/databank/app_state.h"
#include "core/databank/file_write.h"
#include "core/presenters/field_form.h"

namespace sendrilo {

struct SettingsWindow {
    AppState& state;
    FieldForm& form;
    Dialogs& dialogs;
    // What each number field held when it got the focus: a refused value gives way to it.
    std::map<std::string, std::string, std::less<>> entered_texts{};
};

// ---- Layout ----------------------------------------------------------------------------------

enum class SettingsWidget { Entry, Combo };

// One field of the coefficient frame; its caption stands in the row above it, same column.
struct SettingsField {
    const char* name;
    const char* caption;
    int row;
    int column;
    int column_span;
    SettingsWidget widget;
    std::vector<std::string> choices;
};

// The thirty-one fields of the coefficient frame, row by row.
const std::vector<SettingsField>& settings_fields();
// The label across all eight columns in row 4.
inline constexpr const char* kNeedsCaption = "100㎏收获物所需营养";
inline constexpr const char* data_path_entry = "data_path_entry";

// Fills the fields as at creation: the texts of the table, the data folder, then the
// coefficients of `crop` and `form`.
void build_content(SettingsWindow& w, const std::string& crop, const std::string& form);
// What a resize shows again (the fonts and window_state belong to the window): the stored needs
// of current_crop and the fertiliser in 肥料名.
void reshow_needs_and_fertilizer(SettingsWindow& w);

// ---- Crop needs and coefficients -------------------------------------------------------------

enum class NeedFallback { None, Potassium, PotassiumTenth, Fixed };

struct NeedField {
    const char* field;
    const char* key;  // in the crop entry
    NeedFallback fallback;
    double fixed;  // for NeedFallback::Fixed
};

// The fifteen need fields, in the order they are shown.
const std::vector<NeedField>& need_fields();
// The eight coefficient fields; each field's name is its key.
const std::vector<std::string>& coefficient_keys();

void show_crop_nutrition_need(SettingsWindow& w, const std::string& crop);
// Stores key -> value in the crop named in 作物.
void store_crop_need(SettingsWindow& w, const std::string& key, const Json& value);
// Key release in a need field (or 收获物): a number within its range is stored as typed.
// False when nothing was stored; a default is never filled in while typing.
bool need_input(SettingsWindow& w, std::string_view field);
void store_harvest(SettingsWindow& w);

void show_coefficients(SettingsWindow& w, const std::string& crop, const std::string& form);
// Stores key -> value in the coefficient set of current_crop for the form in 肥料形态.
void store_parameter(SettingsWindow& w, const std::string& key, double value);
// Key release in a coefficient field. False when the field does not read or lies outside its
// range.
bool coefficient_input(SettingsWindow& w, std::string_view field);

// A need or coefficient field got the focus.
void number_field_entered(SettingsWindow& w, std::string_view field);
// A need or coefficient field left, or Return in it. A need field left empty takes its default;
// a text the user changed that is not a number within its range is refused with a message
// naming the range, and the field and the data bank go back to what they held when the field
// was entered. False when refused.
bool number_field_left(SettingsWindow& w, std::string_view field);

// ---- Fertiliser catalogue --------------------------------------------------------------------

void show_fertilizer_info(SettingsWindow& w, const std::string& name);
void reload_fertilizer(SettingsWindow& w);
// A form chosen: its coefficients, its content type and that catalogue's first fertiliser.
void switch_to_form(SettingsWindow& w);
// A content type chosen: its form, that form's coefficients and the catalogue's first fertiliser.
void switch_to_content_type(SettingsWindow& w);
void choose_fertilizer_name(SettingsWindow& w);
void choose_acidity(SettingsWindow& w);
// Return in 肥料名 (肥料名_Enter): adds the typed name to the catalogue when it lacks it and
// shows its content text and price.
void add_fertilizer(SettingsWindow& w);
// Return in 单价 (单价_Enter): stores the typed price (empty removes it) for the fertiliser in
// 肥料名. A text that is not a price, or a name the catalogue lacks, is refused with a message;
// false then.
bool store_price(SettingsWindow& w);
// Return in 肥料养分 (肥料养分_Enter): stores the content text (and the acidity, when given) for
// the name in 肥料名.
void save_fertilizer_content(SettingsWindow& w,
                             const std::optional<std::string>& acidity = std::nullopt);

// ---- Data folder -----------------------------------------------------------------------------

// Asks, then lets the user choose a folder. Nothing on "no" or when the chooser is cancelled.
std::optional<std::filesystem::path> path_select_button(SettingsWindow& w);
// The handler of "新路径"; true when the data folder changed (the other windows then show the
// new folder's data).
bool path_change_button(SettingsWindow& w, const std::function<SaveResult()>& save_first = {});
// Moves the data folder to `folder`: takes the new folder's lock (a folder another program holds
// is refused, naming the holder), saves the changes so far to the old folder with `save_first`
// (its failure keeps everything as it is), then the pointer file, the paths, the lock (the old
// folder is released), the merge of the folder's data bank and, with its records, its record
// position. False (after an error box) when nothing was changed.
bool change_data_folder(SettingsWindow& w, const std::filesystem::path& folder,
                        const std::function<SaveResult()>& save_first = {});

}  // namespace sendrilo
