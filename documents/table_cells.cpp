#include "documents/table_cells.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <fstream>

#include "documents/soil_table.h"

namespace sendrilo {

std::string read_table_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw TableError("所选路径是文件夹");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TableError("文件无法打开");
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size < 0) throw TableError("文件无法读取");
    if (static_cast<std::uintmax_t>(size) > kMaxTableBytes) throw TableError("文件过大，拒绝读取");
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), size);
    if (in.gcount() != size) throw TableError("文件无法读取");
    return bytes;
}

std::string column_letters(std::size_t column) {
    std::string out;
    for (std::size_t c = column + 1; c > 0; c = (c - 1) / 26)
        out.insert(out.begin(), static_cast<char>('A' + (c - 1) % 26));
    return out;
}

void check_cell_text(std::string_view text, std::size_t row, std::size_t column,
                     std::size_t max_chars) {
    if (text.size() <= max_chars) return;
    std::size_t chars = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    if (chars <= max_chars) return;
    throw TableError("第 " + std::to_string(row + 1) + " 行 " + column_letters(column) +
                     " 列（第 " + std::to_string(column + 1) + " 列）的文字超过 " +
                     std::to_string(max_chars) + " 个字符，不像化验数据，文件未导入");
}

CellTextBudget::CellTextBudget(std::size_t file_bytes)
    : file_bytes_(file_bytes),
      limit_(std::min<std::size_t>(std::size_t{512} << 20,
                                   std::max<std::size_t>(std::size_t{64} << 20, 32 * file_bytes))) {}

void CellTextBudget::take(const Json& value) {
    if (!value.is_string()) return;
    used_ += value.get_ref<const std::string&>().size();
    if (used_ <= limit_) return;
    auto mb = [](std::size_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); };
    throw TableError("表格中的文字共超过 " + mb(limit_) + " MB，而文件只有 " + mb(file_bytes_) +
                     " MB：同一段文字被大量单元格重复引用，不像化验数据，文件未导入");
}

std::string gb18030_to_utf8(std::string_view text) {
    iconv_t cd = ::iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw TableError("文件不是 UTF-8 编码");
    std::string out(text.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* dst = out.data();
    std::size_t out_left = out.size();
    bool ok = true;
    while (in_left > 0) {
        if (::iconv(cd, &in, &in_left, &dst, &out_left) != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) {
            std::size_t used = out.size() - out_left;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            out_left = out.size() - used;
            continue;
        }
        ok = false;
        break;
    }
    ::iconv_close(cd);
    if (!ok) throw TableError("文件的编码无法识别（既不是 UTF-8，也不是 GB18030/GBK）");
    out.resize(out.size() - out_left);
    return out;
}

namespace {

long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool take_int(std::string_view& s, std::size_t digits, int& out) {
    if (s.size() < digits) return false;
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    s.remove_prefix(digits);
    return true;
}

bool take_time(std::string_view& s, double& fraction) {
    int h = 0, mi = 0, sec = 0;
    if (!take_int(s, 2, h) || s.empty() || s[0] != ':') return false;
    s.remove_prefix(1);
    if (!take_int(s, 2, mi)) return false;
    double frac_sec = 0.0;
    if (!s.empty() && s[0] == ':') {
        s.remove_prefix(1);
        if (!take_int(s, 2, sec)) return false;
        if (!s.empty() && s[0] == '.') {
            std::size_t k = 1;
            while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
            std::from_chars(s.data(), s.data() + k, frac_sec);
            s.remove_prefix(k);
        }
    }
    if (h > 24 || mi > 59 || sec > 60) return false;
    fraction = (h * 3600.0 + mi * 60.0 + sec + frac_sec) / 86400.0;
    return true;
}

}  // namespace

std::optional<double> iso_date_serial(std::string_view s, bool date1904) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.back() == 'Z') s.remove_suffix(1);
    double fraction = 0.0;
    if (s.size() >= 3 && s[2] == ':') {
        if (!take_time(s, fraction) || !s.empty()) return std::nullopt;
        return fraction;
    }
    int y = 0, m = 0, d = 0;
    if (!take_int(s, 4, y) || s.empty() || s[0] != '-') return std::nullopt;
    s.remove_prefix(1);
    if (!take_int(s, 2, m) || s.empty() || s[0] != '-') return std::nullopt;
    s.remove_prefix(1);
    if (!take_int(s, 2, d)) return std::nullopt;
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    if (!s.empty()) {
        if (s[0] != 'T' && s[0] != ' ') return std::nullopt;
        s.remove_prefix(1);
        if (!take_time(s, fraction) || !s.empty()) return std::nullopt;
    }
    long long days = days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    double serial;
    if (date1904) {
        serial = static_cast<double>(days - days_from_civil(1904, 1, 1));
    } else {
        serial = static_cast<double>(days - days_from_civil(1899, 12, 30));
        // The 1900 system counts a 29 February 1900 that never was.
        if (serial < 61) serial -= 1;
    }
    return serial + fraction;
}

std::string workbook_text(const std::string& s, bool* replaced) {
    return xml_safe_text(s, replaced, 32767);
}

void fill_merges(std::vector<SheetRow>& rows, const std::vector<CellRange>& merges) {
    if (merges.empty()) return;
    std::map<std::uint32_t, std::map<std::uint32_t, Json>> grid;
    std::map<std::uint32_t, std::map<std::uint32_t, std::string>> dates;
    std::set<std::pair<std::uint32_t, std::uint32_t>> percents;
    std::set<std::uint32_t> hidden;
    for (auto& r : rows) {
        auto& cells = grid[r.row];
        if (r.hidden) hidden.insert(r.row);
        for (auto& [c, v] : r.cells) cells[c] = std::move(v);
        for (auto& [c, t] : r.dates) dates[r.row][c] = std::move(t);
        for (auto c : r.percents) percents.insert({r.row, c});
    }
    std::size_t budget = kMaxTableCells;
    for (const CellRange& m : merges) {
        if (m.last_row < m.first_row || m.last_col < m.first_col) continue;
        auto row = grid.find(m.first_row);
        if (row == grid.end()) continue;
        auto cell = row->second.find(m.first_col);
        if (cell == row->second.end()) continue;
        const Json value = cell->second;
        std::optional<std::string> date;
        if (auto d = dates.find(m.first_row); d != dates.end())
            if (auto t = d->second.find(m.first_col); t != d->second.end()) date = t->second;
        const bool percent = percents.count({m.first_row, m.first_col}) > 0;
        const std::uint64_t area = std::uint64_t{m.last_row - m.first_row + 1} * (m.last_col - m.first_col + 1);
        if (area > budget) throw TableError("合并单元格过大");
        budget -= static_cast<std::size_t>(area);
        // Every cell of a merge carries its value, as a person reads the sheet.
        for (std::uint32_t r = m.first_row; r <= m.last_row; ++r)
            for (std::uint32_t c = m.first_col; c <= m.last_col; ++c) {
                grid[r][c] = value;
                if (date) dates[r][c] = *date;
                if (percent) percents.insert({r, c});
            }
    }
    rows.clear();
    for (auto& [r, cells] : grid) {
        SheetRow row;
        row.row = r;
        row.hidden = hidden.count(r) > 0;
        row.cells.reserve(cells.size());
        for (auto& [c, v] : cells) row.cells.emplace_back(c, std::move(v));
        if (auto d = dates.find(r); d != dates.end())
            for (auto& [c, t] : d->second) row.dates.emplace_back(c, std::move(t));
        for (auto it = percents.lower_bound({r, 0}); it != percents.end() && it->first == r; ++it)
            row.percents.push_back(it->second);
        if (!row.cells.empty()) rows.push_back(std::move(row));
    }
}

Sheet sheet_of_rows(std::vector<SheetRow> rows, const std::vector<CellRange>& merges, std::string name) {
    fill_merges(rows, merges);
    Sheet sheet;
    sheet.name = std::move(name);
    std::uint32_t min_col = std::numeric_limits<std::uint32_t>::max(), max_col = 0;
    for (const auto& r : rows)
        for (const auto& c : r.cells) {
            min_col = std::min(min_col, c.first);
            max_col = std::max(max_col, c.first);
        }
    if (rows.empty()) return sheet;
    for (auto& r : rows) shift_row_columns(r, min_col);
    sheet.width = max_col - min_col + 1;
    sheet.first_column = min_col;
    sheet.rows = std::move(rows);
    return sheet;
}

}  // namespace sendrilo
