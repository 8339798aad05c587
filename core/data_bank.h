#pragma once
// The data bank: one JSON document of five sections and whether it changed since it was read.
// Every section is looked up afresh on each call, since a restore replaces the whole document.
//
// Rules, the same for every section:
// - Reads are const and never write. A section that is missing or of another type reads as
//   nullptr (the callers show nothing or use their default).
// - Edits mark the bank changed. They create what is missing; what they do with a section of
//   another type is said at each.
// - Fill-ins store a default a reader would otherwise assume; they hold nothing the user
//   changed and leave the changed flag as it is (the bank is written at exit only if changed).

#include <string>
#include <vector>

#include "core/json_file.h"

namespace sendrilo {

class DataBank {
  public:
    DataBank() = default;
    explicit DataBank(Json document) : document_(std::move(document)) {}

    // ---- The whole document ----
    const Json& document() const { return document_; }
    bool changed() const { return changed_; }
    // As read at start-up: not changed.
    void load(Json document);
    // A snapshot put back: the whole document is replaced and counts as changed.
    void restore(Json document);
    // Another data folder's sections replace the bank's, section by section; a bank that is not
    // an object starts empty.
    void merge_sections(Json incoming);
    // The bank is to be written at the next save although no section changed (its place did).
    void require_save() { changed_ = true; }

    // ---- "土壤养分": the soil records, an array ----
    const Json* records() const;
    // The array to change; nullptr, and nothing marked, when it is missing or not an array.
    Json* edit_records();
    // The array to append to: created when missing; nullptr, nothing marked, when the section
    // or the document is of another type.
    Json* records_to_append();
    // Stores `value` under `key` in the record at `index` when there is such a record (an
    // object). Marks the bank changed in any case: a value typed in the form is an edit even
    // when no record is shown.
    void set_record_value(long long index, const std::string& key, const Json& value);
    // Every value under `keys` that reads as a number is stored as that number (texts such as
    // "<0.1" stay). Replaces numbers kept as text, as the exported table shows them.
    void soil_values_as_numbers(const std::vector<std::string>& keys);

    // ---- "肥料养分"[type]: a fertiliser catalogue ("百分比(%)" or "克/升"), an object ----
    const Json* catalogue(const std::string& type) const;
    // The types whose catalogue reads, in data bank order.
    std::vector<std::string> catalogue_types() const;
    // Created when missing; a section or catalogue of another type is replaced by an empty one.
    Json& edit_catalogue(const std::string& type);
    // Fill-in: an empty catalogue for a type the bank has none of (a content type typed in
    // the settings names a new catalogue). A section or catalogue of another type is left alone.
    void fill_catalogue(const std::string& type);
    // Fill-in: the same, and each fertiliser lacking them gets the acidity "中性" and an empty
    // nutrient map.
    void fill_catalogue_defaults(const std::string& type);

    // ---- "作物养分"[name]: a crop's needs and coefficient sets, an object ----
    const Json* crop(const std::string& name) const;
    // Created when missing; a section or entry of another type is replaced by an empty one.
    Json& edit_crop(const std::string& name);

    // ---- "临界养分"[crop]: a crop's critical soil values, an object ----
    const Json* thresholds(const std::string& crop) const;
    // Only a crop that has critical values takes a new one; nothing is created. False when not
    // stored.
    bool set_threshold(const std::string& crop, const std::string& key, const Json& value);
    // The chloride critical value lives under "氯离子": drops the former keys "有效氯" and "氯".
    // Marks the bank changed only when one was there.
    void drop_old_chloride_keys(const std::string& crop);

    // ---- "施肥技术"[crop][form]: a technique text ----
    const Json* technique(const std::string& crop, const std::string& form) const;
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

  private:
    friend struct DataBankTesting;  // test set-ups edit the document in place
    Json document_ = Json::object();
    bool changed_ = false;
};

}  // namespace sendrilo
