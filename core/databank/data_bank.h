#pragma once
// The data bank: a document of five sections (the soil records held as a compact table, see
// core/model/bank_content.h) and whether it changed since it was read.
// Every section is looked up afresh on each call, since a restore replaces the whole document.
//
// Rules, the same for every section:
// - Reads are const and never write. A section that is missing or of another type reads as
//   nullptr (the callers show nothing or use their default).
// - Edits mark the bank changed and are undoable: each keeps the part it touches (one record, one
//   catalogue, one crop's entry, the records array, the whole document) as it was, and the
//   edits up to the next settle() (or within begin_step()/end_step()) are one step. They create
//   what is missing; what they do with a section of another type is said at each.
// - Fill-ins store a default a reader would otherwise assume; they hold nothing the user
//   changed and leave the changed flag as it is (the bank is written at exit only if changed).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/databank/bank_file.h"
#include "core/databank/edit_steps.h"
#include "core/model/json_file.h"

namespace sendrilo {

class DataBank {
  public:
    DataBank() = default;
    explicit DataBank(Json document) : content_(bank_content(std::move(document))) {}

    // ---- The whole document ----
    const BankContent& content() const { return content_; }
    // The document as one JSON value (a copy: for small banks and checks).
    Json document() const { return bank_json(content_); }
    // Differs from what was last saved.
    bool changed() const { return force_write_ || steps_.state() != saved_state_; }
    // As read at start-up: not changed, nothing to undo.
    void load(Json document);
    void load(BankContent content);
    // A snapshot put back: the whole document is replaced and counts as changed.
    void restore(Json document);
    // Another data folder's sections replace the bank's, section by section; a bank that is not
    // an object starts empty.
    void merge_sections(Json incoming);
    // The bank is to be written at the next save although no section changed (its place did).
    void require_save() { force_write_ = true; }

    // ---- Saving ----
    // The number of the document's present state: every edit, undo and redo moves it, and undo
    // and redo give back the number of the state they reach.
    std::uint64_t state() const { return steps_.state(); }
    // The document as it was in `state` is on disk.
    void saved(std::uint64_t state);
    // A snapshot of the document as it was in `state` is in the history.
    void snapshot_taken(std::uint64_t state) { snapshot_state_ = state; }
    // Changed since the last snapshot.
    bool needs_snapshot() const { return force_write_ || steps_.state() != snapshot_state_; }
    // Called whenever the document changes or is about to (an edit call hands out a part to
    // change): after an edit, an undo, a redo, a load.
    std::function<void()> on_change;

    // ---- Undo and redo ----
    // The edits up to the matching end_step() are one step named `label`.
    void begin_step(const std::string& label) { steps_.begin(content_, label); }
    void end_step() { steps_.end(content_); }
    // Names the step being made (the last name given wins).
    void name_step(const std::string& label) { steps_.name(label); }
    // Closes the step being made, grouped or not.
    void settle() { steps_.close(content_); }
    bool step_open() const { return steps_.open(); }
    // A begin_step() group is open.
    bool step_grouped() const { return steps_.grouped(); }
    bool can_undo() const { return steps_.can_undo(); }
    bool can_redo() const { return steps_.can_redo(); }
    std::string undo_name() const { return steps_.undo_name(); }
    std::string redo_name() const { return steps_.redo_name(); }
    bool undo();
    bool redo();
    // Off: edits are not kept for undo (the command line, where the history is the safety net).
    void keep_steps(bool on) { steps_.keep(on); }

    // ---- "土壤养分": the soil records, an array in the file ----
    // nullptr when the section is missing or not an array.
    const RecordTable* records() const { return soil_records(content_); }
    // The records to change; nullptr, and nothing marked, when missing or not an array.
    RecordTable* edit_records();
    // The records to append to: created when missing; nullptr, nothing marked, when the section
    // or the document is of another type.
    RecordTable* records_to_append();
    // Stores `value` under `key` in the record at `index` when there is such a record (an
    // object). Marks the bank changed in any case: a value typed in the form is an edit even
    // when no record is shown.
    void set_record_value(long long index, const std::string& key, const Json& value);
    // Every value under `keys` that reads as a number is stored as that number (texts such as
    // "<0.1" stay). Replaces numbers kept as text, as the exported table shows them.
    void soil_values_as_numbers(const std::vector<std::string>& keys);

    // ---- "肥料养分"[type]: a fertiliser catalogue ("百分比(%)" or "克/升"), an object ----
    const Json* catalogue(const std::string& type) const { return content_.catalogue(type); }
    // The types whose catalogue reads, in data bank order.
    std::vector<std::string> catalogue_types() const { return content_.catalogue_types(); }
    // Created when missing; a section or catalogue of another type is replaced by an empty one.
    Json& edit_catalogue(const std::string& type);
    // Fill-in: an empty catalogue for a type the bank has none of (a content type typed in
    // the settings names a new catalogue). A section or catalogue of another type is left alone.
    void fill_catalogue(const std::string& type);
    // Fill-in: the same, and each fertiliser lacking them gets the acidity "中性" and an empty
    // nutrient map.
    void fill_catalogue_defaults(const std::string& type);

    // ---- "作物养分"[name]: a crop's needs and coefficient sets, an object ----
    const Json* crop(const std::string& name) const { return content_.crop(name); }
    // Created when missing; a section or entry of another type is replaced by an empty one.
    Json& edit_crop(const std::string& name);

    // ---- "临界养分"[crop]: a crop's critical soil values, an object ----
    const Json* thresholds(const std::string& crop) const { return content_.thresholds(crop); }
    // Only a crop that has critical values takes a new one; nothing is created. False when not
    // stored.
    bool set_threshold(const std::string& crop, const std::string& key, const Json& value);
    // The chloride critical value lives under "氯离子": drops the former keys "有效氯" and "氯".
    // Marks the bank changed only when one was there.
    void drop_old_chloride_keys(const std::string& crop);

    // ---- "施肥技术"[crop][form]: a technique text ----
    const Json* technique(const std::string& crop, const std::string& form) const {
        return content_.technique(crop, form);
    }
    // Created when missing; a section or crop entry of another type is replaced.
    void set_technique(const std::string& crop, const std::string& form, std::string text);
    // An emptied text is no technique: removes the crop's text for the form. Marks the bank
    // changed only when there was one.
    void remove_technique(const std::string& crop, const std::string& form);
    // Fill-in: stores `text` when the crop has no text for the form (creating the section and
    // the crop entry); a section or crop entry of another type is left alone.
    void fill_technique(const std::string& crop, const std::string& form, const std::string& text);
    // Fill-in for the editor, which shows and stores the crop's texts: a section or crop entry
    // of another type is replaced by an empty one, a missing one created.
    void make_technique_editable(const std::string& crop);
    // Fill-in: a text stored under the former form name "水溶肥" moves to "液态肥".
    void convert_old_liquid_technique(const std::string& crop);

    // ---- "区域配方": the saved compound blend designs, an array ----
    // Stores a design: it replaces the one of the same "名称", else it is added at the end. A
    // section of another type is replaced by a list holding it.
    void save_blend_design(Json design);

  private:
    friend struct DataBankTesting;  // test set-ups edit the document in place
    void touch(const JsonPointer& part, const char* label);
    BankContent content_;
    EditSteps steps_;
    std::uint64_t saved_state_ = 0, snapshot_state_ = 0;
    bool force_write_ = false;
};

}  // namespace sendrilo
