#pragma once
// A plot's soil record as the program reads it: the seven location texts and each soil value
// as a number, a text (such as "<0.1") or absent. The data bank keeps records in their JSON
// file form; soil_record() is the one place that reads that form.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/json_file.h"
#include "core/model/nutrient.h"
#include "core/model/record_table.h"
#include "core/model/soil_values.h"

namespace sendrilo {

struct SoilValue {
    enum class Kind { Absent, Number, Text };
    Kind kind = Kind::Absent;
    double number = 0;
    bool whole = false;  // stored as a JSON integer, shown without a decimal point
    std::string text;  // verbatim, for Kind::Text

    // A stored value: null counts as absent, a text stays as it is written.
    static SoilValue of_json(const Json& value);
    // A value as typed in a field: blank is absent, a text that reads as a number is that number.
    static SoilValue of_text(std::string_view typed);

    // The number the value stands for: the number, or a text that reads as one.
    std::optional<double> reading() const;
    // What the formula counts: the reading's size, 0 when there is none.
    double amount() const;
    // Whether a test result is there: a non-zero number, a text that reads as one, or a detection
    // limit such as "<0.1" or "未检出". Any other text ("abc", "-") is no result, as an empty field.
    bool has_result() const;
    // The limit of a detection limit written with a number ("<0.05" gives 0.05); nothing for any
    // other value, and for a limit in words ("未检出").
    std::optional<double> detection_limit() const;
    // Whether the plot lacks the value against a critical value: a number below it (or at it,
    // with `at_or_below`), or a detection limit at or below it (the true value lies under the
    // limit). Any other value decides nothing.
    bool below(double critical, bool at_or_below) const;
    // The field's text; `zero_is_empty` shows a 0 as "".
    std::string shown(bool zero_is_empty) const;

    bool operator==(const SoilValue&) const = default;
};

// The record key of a plot's area in 亩 (a number).
inline constexpr char kAreaKey[] = "面积";
// Record keys of a household and its sample.
inline constexpr char kHouseholderKey[] = "户主";
inline constexpr char kPhoneKey[] = "联系电话";
inline constexpr char kSampleKey[] = "样品编号";
inline constexpr char kLongitudeKey[] = "经度";
inline constexpr char kLatitudeKey[] = "纬度";

struct SoilRecord {
    std::array<std::string, 7> 地点;  // 省 … 地块
    PerNutrient<SoilValue> 养分;
    SoilValue 有机质;
    SoilValue pH;
    SoilValue 面积;  // 亩, under kAreaKey

    const SoilValue& value(const SoilValueInfo& info) const;
    SoilValue& value(const SoilValueInfo& info);
    // The seven location texts joined, as documents and messages name the plot.
    std::string joined_location() const;

    bool operator==(const SoilRecord&) const = default;
};

// Reads a record of "土壤养分"; a record that is not an object reads as empty.
SoilRecord soil_record(const Json& record);

// Reads the records of one table, its key names looked up once.
class SoilRecordReader {
  public:
    explicit SoilRecordReader(const RecordTable& table);
    SoilRecord operator()(std::size_t i) const;

  private:
    const RecordTable& table_;
    // For each key number: -1, or the slot of its value (see soil_record.cpp).
    std::vector<int> slot_;
};
inline SoilRecord soil_record(const RecordTable& table, std::size_t i) {
    return SoilRecordReader(table)(i);
}

}  // namespace sendrilo
