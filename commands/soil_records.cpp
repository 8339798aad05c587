// The soil records of the data bank to and from tables: the import appends what is new, the
// export makes the table's rows from the records.

#include "commands/soil_records.h"

#include <algorithm>
#include <unordered_map>

#include "commands/restore_commands.h"
#include "commands/soil_columns.h"
#include "core/databank/startup.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/soil_record.h"

namespace sendrilo {

std::vector<std::size_t> fresh_soil_records(const AppState& state, const Json& records,
                                            ImportCounts& counts, const RecordKeys* compared) {
    std::vector<std::size_t> fresh;
    if (!records.is_array() || records.empty()) return fresh;
    const Json& document = state.bank.content().sections;
    if (!document.is_object()) {
        counts.reason = "数据库结构损坏，无法导入";
        return fresh;
    }
    static const RecordTable none;
    const RecordTable* held = state.bank.records();
    if (!held && document.contains("土壤养分")) {
        counts.reason = "数据库中的“土壤养分”不是记录列表，无法导入";
        return fresh;
    }
    const RecordTable& soil = held ? *held : none;
    // Positions past the held records are those of `records` taken in this import.
    auto record_at = [&](std::size_t i) -> Json {
        return i < soil.size() ? soil[i] : records[fresh[i - soil.size()]];
    };
    std::unordered_multimap<std::uint64_t, std::size_t> index;
    index.reserve(soil.size() + records.size());
    for (std::size_t i = 0; i < soil.size(); ++i) index.emplace(soil_record_hash(soil[i], compared), i);
    for (std::size_t r = 0; r < records.size(); ++r) {
        ++counts.read;
        std::uint64_t h = soil_record_hash(records[r], compared);
        auto [first, last] = index.equal_range(h);
        bool duplicate = false;
        for (auto it = first; it != last && !duplicate; ++it)
            duplicate = soil_records_equal(record_at(it->second), records[r], compared);
        if (duplicate) {
            ++counts.skipped;
            continue;
        }
        fresh.push_back(r);
        index.emplace(h, soil.size() + fresh.size() - 1);
    }
    counts.appended = fresh.size();
    return fresh;
}

ImportCounts append_soil_records(AppState& state, Json records, const RecordKeys* compared) {
    ImportCounts counts;
    const std::vector<std::size_t> fresh = fresh_soil_records(state, records, counts, compared);
    if (fresh.empty()) return counts;
    // A bad table can then be reverted from the restore window, after the program was closed too.
    if (!state.read_only) {
        if (SaveResult kept = add_backup(state, kBeforeImport); !kept) {
            counts.reason = "导入前未能备份当前数据：" + kept.reason + "。未导入任何记录。";
            counts.appended = 0;
            return counts;
        }
    }
    RecordTable* appended = state.bank.records_to_append();
    for (std::size_t r : fresh) {
        appended->push_back(records[r]);
        records[r] = Json();  // its compact row is kept: the two forms are never held whole
    }
    return counts;
}

namespace {

// The first seven export columns are copied as they stand; those after them hold soil values and
// are treated as numbers.
constexpr std::size_t kLocationColumns = 7;

// The columns after the soil values: the plot's area, farmer, telephone and position, written
// as the record holds them (a telephone number as its text).
bool is_plot_detail(std::string_view column) {
    const auto& extra = extra_record_keys();
    return std::find(extra.begin(), extra.end(), column) != extra.end();
}

bool is_text_detail(std::string_view column) { return column == "户主" || column == "联系电话"; }

std::optional<double> soil_number(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return read_number(v.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

SoilExportRows::SoilExportRows(const AppState& state, const std::vector<std::size_t>* positions)
    : records_(state.bank.records() ? *state.bank.records() : RecordTable()) {
    if (positions) {
        for (std::size_t i : *positions)
            if (i < records_.size()) positions_.push_back(i);
    } else {
        positions_.resize(records_.size());
        for (std::size_t i = 0; i < positions_.size(); ++i) positions_[i] = i;
    }
    for (const auto& c : export_columns()) {
        const auto id = records_.key_id(c);
        if (is_plot_detail(c)) {
            // Mostly no record holds the key at all, or the first one does.
            auto held = [&](std::size_t i) {
                if (!records_.is_object(i)) return false;
                auto v = records_.value(i, *id);
                return v && !v->is_null() && !(v->is_string() && v->get_ref<const std::string&>().empty());
            };
            if (!id || std::none_of(positions_.begin(), positions_.end(), held)) continue;
        }
        columns_.push_back(c);
        ids_.push_back(id);
    }
}

TableRow SoilExportRows::operator[](std::size_t r) const {
    const auto& columns = columns_;
    if (r == 0) return TableRow(columns.begin(), columns.end());
    const std::size_t i = positions_[r - 1];
    TableRow row(columns.size(), Json(""));
    if (!records_.is_object(i)) return row;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!ids_[c]) continue;
        auto v = records_.value(i, *ids_[c]);
        if (!v) continue;
        if (c < kLocationColumns) {
            row[c] = std::move(*v);
        } else if (is_plot_detail(columns[c])) {
            if (is_text_detail(columns[c]) && !v->is_string() && !v->is_null())
                row[c] = value_text(*v, kFieldText);
            else if (auto d = !is_text_detail(columns[c]) ? soil_number(*v) : std::nullopt)
                row[c] = *d;
            else if (!v->is_null())
                row[c] = std::move(*v);
        } else if (auto d = soil_number(*v)) {
            row[c] = *d;
        } else if (v->is_string() && SoilValue::of_json(*v).has_result()) {
            // A detection limit ("<0.1", "未检出") as written: a re-import reads it back.
            row[c] = std::move(*v);
        }
        // Any other text is no result and is left out.
    }
    return row;
}

std::vector<TableRow> 耕地参数表(const AppState& state,
                               const std::vector<std::size_t>* positions) {
    const SoilExportRows rows(state, positions);
    std::vector<TableRow> table;
    table.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) table.push_back(rows[r]);
    return table;
}

void store_soil_values_as_numbers(AppState& state) {
    std::vector<std::string> soil;
    for (const auto& c : export_columns())
        if (!location_level(c) && !is_plot_detail(c)) soil.push_back(c);
    state.bank.soil_values_as_numbers(soil);
}

SaveResult write_soil_workbook(const SoilExportRows& rows, const std::filesystem::path& file,
                               const ExportProgress& progress) {
    // The lambda holds rows by reference, and each row is made only when the writer asks for it.
    return write_soil_workbook(
        rows.size(), [&rows](std::size_t r) { return rows[r]; }, file, progress);
}

}  // namespace sendrilo
