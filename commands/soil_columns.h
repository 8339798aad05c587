#pragma once
// Which record key a soil table's column fills: the names laboratories and village offices give
// each key, the choice among columns that name the same key, user corrections, and a cell's
// value under its key. Plain C++; the import flow and its preview share it.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/json_file.h"
#include "core/model/soil_record.h"
#include "core/model/soil_values.h"
#include "documents/soil_table.h"

namespace sendrilo {

// A column header name and the key it stands for. `rank` orders columns that name one key:
// the available content (碱解氮) over the bare element (氮) over a related form (铵态氮); rank 0
// is a content that must never stand in for the key (全氮, 缓效钾).
struct KeyAlias {
    std::string name;
    std::string key;
    int rank;
};
// Every key's names, in one table.
const std::vector<KeyAlias>& key_aliases();

// Keys a table's columns fill beyond the 26 of a record: stored as they are.
const std::vector<std::string>& extra_record_keys();
// Columns that fill no key of their own: a sample number (kSampleKey, the plot when there is no
// plot column) and a whole place ("河南省驻马店市正阳县熊寨镇大刘庄村一组") split into the levels.
inline constexpr const char* kWholePlaceKey = "地点";
// The record keys, the extra keys, then the two above: every key a column can be given.
const std::vector<std::string>& mapped_keys();
// Keys whose cells are texts, not soil values.
bool is_text_key(std::string_view key);
// The soil values that are an element's content (氮 … 钠), not organic matter or pH.
bool is_element_key(std::string_view key);

// A header cell as the word it spells: blanks and line breaks out, full-width letters, digits
// and signs as ASCII, subscript digits as digits ("有　机　质\n(g/kg)" is "有机质(g/kg)").
std::string header_word(std::string_view header);
// The word without the parts in brackets ("县(市、区)" is "县", "pH(H₂O)" is "pH").
std::string header_name(std::string_view header);
// Whether a header cell is a key's name as a whole word ("地块名称", "碱解氮(mg/kg)", "pH值"),
// not a text that merely holds one ("熊寨镇", "一组", "委托单位：正阳县农业农村局").
bool names_header_word(std::string_view header);
// A pH measured in a salt solution (KCl, CaCl₂), not in water.
bool salt_ph(std::string_view header_word);

// The unit a record holds a soil key in ("mg/kg", "g/kg", "cmol/kg"; "" for pH and locations).
std::string_view key_unit(std::string_view key);
bool is_location_key(std::string_view key);

struct ColumnChoice {
    std::string header;  // the header cell as written
    std::string key;     // the record key the column fills, "" when it is left out
    std::string note;    // why a column that names a key is left out, "" otherwise
    bool by_user = false;  // set by a correction or a remembered mapping, not guessed
    bool hidden = false;   // the workbook hides the column: it fills a key only when the user says
};
using ColumnMapping = std::vector<ColumnChoice>;

// The key a header names (the longest name in the alias table that it holds) with its rank;
// nothing when it names none.
std::optional<KeyAlias> header_key(std::string_view header);
// How many different keys a header names: one cell naming several is a line split wrongly.
std::size_t keys_named(std::string_view header);

// The guessed mapping of a header row: each key is filled by the column with the highest rank,
// the leftmost among equals; the other columns that name it are left out with a note naming
// the column that won. Columns marked in `hidden` (a workbook's hidden columns) fill nothing.
ColumnMapping guess_columns(const std::vector<std::string>& headers,
                            const std::vector<bool>& hidden = {});

// One correction: a header text and the key it fills, or "-" to leave the column out.
using ColumnOverride = std::pair<std::string, std::string>;
// Reads "缓效钾=-" or "组=屯"; nothing when it is not of that form or names no key.
std::optional<ColumnOverride> read_column_override(std::string_view text);
// Applies corrections by header text. A key given to a column is taken from any other column.
// Returns the headers that matched no column.
std::vector<std::string> apply_column_overrides(ColumnMapping& mapping,
                                                const std::vector<ColumnOverride>& overrides);
// Gives `key` ("" to leave out) to column `column`, taking it from any other column.
void set_column_key(ColumnMapping& mapping, std::size_t column, const std::string& key);
// The corrections a mapping holds compared with the guess for its headers.
std::vector<ColumnOverride> mapping_corrections(const ColumnMapping& mapping);

// The soil keys (of the 26) no column fills, in record order.
std::vector<std::string> missing_soil_keys(const ColumnMapping& mapping);

// A cell (null, number or text) as the value of `key`: locations are trimmed texts (a whole
// number "3", not "3.0"); soil values as the one reading of a soil value's text gives them
// (a number, a detection limit as written, or "" for a missing or questionable value).
// `zero_is_empty`: a zero soil value of a text table is "".
Json table_value(const std::string& key, const Json& cell, bool zero_is_empty);
// The soil value a record key is (硒 and 钠 too, which no window shows).
const SoilValueInfo& soil_key_info(std::string_view key);

// The text of a header cell: numbers as they read, null as "".
std::string header_text(const Json& cell);


}  // namespace sendrilo
