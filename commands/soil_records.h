#pragma once
// The soil records of the data bank to and from tables: what an import appends, and the rows an
// export writes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/databank/app_state.h"
#include "documents/soil_table.h"

namespace sendrilo {

struct ImportCounts {
    std::size_t read = 0;      // records in the file
    std::size_t appended = 0;  // records added to "土壤养分"
    std::size_t skipped = 0;   // records already there (or earlier in the same file)
    std::string reason;        // why nothing could be appended, "" otherwise
};
// Appends the records that "土壤养分" does not hold yet (equal maps count as the same record,
// key order aside); the data bank is changed only when any was appended. Creates "土壤养分" when missing;
// refuses, with a reason, when it is there but not a list.
// `compared`: the keys a table gives, the only ones compared (see soil_records_equal).
ImportCounts append_soil_records(AppState& state, Json records,
                                 const RecordKeys* compared = nullptr);
// The positions of the records that append_soil_records would append, with the counts.
std::vector<std::size_t> fresh_soil_records(const AppState& state, const Json& records,
                                            ImportCounts& counts,
                                            const RecordKeys* compared = nullptr);

// The export table: the column row, then one row per record (per position given, in that
// order). Soil values that read as numbers
// are floating-point numbers in the table; other soil values are "" there. The columns after
// the soil values (面积, 户主, 联系电话, 经度, 纬度) are there when any record given holds one,
// so that a re-import keeps them and a table without them reads back as it was.
std::vector<TableRow> 耕地参数表(const AppState& state,
                               const std::vector<std::size_t>* positions = nullptr);
// The same table made a row at a time from the records as they are now (a copy of the bank's
// record table shares its rows): a large export never holds the table twice.
class SoilExportRows {
  public:
    explicit SoilExportRows(const AppState& state,
                            const std::vector<std::size_t>* positions = nullptr);
    std::size_t size() const { return positions_.size() + 1; }
    TableRow operator[](std::size_t r) const;

  private:
    RecordTable records_;
    std::vector<std::string> columns_;
    std::vector<std::optional<std::uint32_t>> ids_;
    std::vector<std::size_t> positions_;
};
// Stores the soil values of the export columns that read as numbers as those numbers, as the
// table shows them, and marks the data bank changed: an export saves the bank it shows.
void store_soil_values_as_numbers(AppState& state);
SaveResult write_soil_workbook(const SoilExportRows& rows, const std::filesystem::path& file,
                               const ExportProgress& progress = {});

}  // namespace sendrilo
