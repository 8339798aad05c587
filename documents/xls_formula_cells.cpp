// The cells of an .xls worksheet that FreeXL leaves empty: formula cells (their cached result)
// and boolean cells. Read from the workbook stream's records; libgsf opens the compound file.

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

#include <cstdint>
#include <cstring>

#include "core/model/utf8.h"
#include "documents/soil_table.h"
#include "documents/table_cells.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace sendrilo {

namespace {

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kMergedCells = 0x00E5;
constexpr std::uint16_t kRow = 0x0208;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kColInfo = 0x007D;

template <class T>
struct GObjectRef {
    T* p = nullptr;
    ~GObjectRef() {
        if (p) g_object_unref(p);
    }
};

std::uint16_t u16(const unsigned char* b) {
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
std::uint32_t u32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::string error_text(unsigned code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        default: return "#ERROR!";
    }
}

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A BIFF8 STRING record: character count, flags, then 8-bit or UTF-16LE characters.
std::string biff_string(const unsigned char* b, std::size_t size) {
    if (size < 3) return {};
    std::size_t count = u16(b);
    bool wide = (b[2] & 0x01) != 0;
    std::size_t at = 3;
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (!wide) {
            if (at >= size) break;
            put_utf8(out, b[at++]);
            continue;
        }
        if (at + 2 > size) break;
        char32_t c = u16(b + at);
        at += 2;
        if (c >= 0xD800 && c < 0xDC00 && at + 2 <= size) {
            char32_t low = u16(b + at);
            if (low >= 0xDC00 && low < 0xE000) {
                at += 2;
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        put_utf8(out, c);
    }
    return out;
}

}  // namespace

XlsExtraCells read_xls_formula_cells(const std::filesystem::path& path) {
    return read_xls_sheet_extras(path, 0).cells;
}

XlsSheetExtras read_xls_sheet_extras(const std::filesystem::path& path, std::size_t sheet) {
    XlsSheetExtras extras;
    XlsExtraCells& cells = extras.cells;
    GError* error = nullptr;
    GObjectRef<GsfInput> file{gsf_input_stdio_new(path.c_str(), &error)};
    if (error) g_error_free(error), error = nullptr;
    if (!file.p) throw TableError("文件无法打开");
    GObjectRef<GsfInfile> ole{gsf_infile_msole_new(file.p, &error)};
    if (error) g_error_free(error), error = nullptr;
    if (!ole.p) throw TableError("文件不是有效的 xls 工作簿");
    GObjectRef<GsfInput> stream{gsf_infile_child_by_name(ole.p, "Workbook")};
    // Only BIFF8 (Excel 97 and later) is read here; older books keep what FreeXL gives.
    if (!stream.p) return extras;
    gsf_off_t size = gsf_input_size(stream.p);
    if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxTableBytes) return extras;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!gsf_input_read(stream.p, bytes.size(), reinterpret_cast<guint8*>(bytes.data())))
        throw TableError("工作簿无法读取");
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();

    // The sheet's substream starts where its BOUNDSHEET record says. The globals also give
    // the number formats and the cell styles, by which a number shows as a date.
    std::size_t pos = 0;
    std::optional<std::size_t> sheet_at;
    std::size_t seen = 0;
    std::map<unsigned, std::string> formats;
    std::vector<unsigned> xf_formats;
    while (pos + 4 <= n) {
        std::uint16_t id = u16(data + pos);
        std::size_t len = u16(data + pos + 2);
        if (pos + 4 + len > n) break;
        if (id == kBoundSheet && len >= 4 && seen++ == sheet) sheet_at = u32(data + pos + 4);
        if (id == kFormat && len >= 5) formats[u16(data + pos + 4)] = biff_string(data + pos + 6, len - 2);
        if (id == kXf && len >= 4) xf_formats.push_back(u16(data + pos + 6));
        if (id == kEof) break;
        pos += 4 + len;
    }
    std::vector<CellFormat> styles;
    for (unsigned f : xf_formats) {
        auto it = formats.find(f);
        styles.push_back(it != formats.end() ? cell_format(it->second) : builtin_cell_format(f));
    }
    auto note_date = [&](std::uint32_t row, std::uint32_t col, unsigned xf) {
        if (xf >= styles.size()) return;
        if (!styles[xf].date.empty())
            extras.date_formats[{row, col}] = styles[xf].date;
        else if (styles[xf].percent)
            extras.percent_cells.insert({row, col});
        else if (styles[xf].zeros)
            extras.padded_cells[{row, col}] = styles[xf];
    };
    if (!sheet_at || *sheet_at + 4 > n || u16(data + *sheet_at) != kBof) return extras;

    pos = *sheet_at;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> awaiting_string;
    bool first = true;
    while (pos + 4 <= n) {
        std::uint16_t id = u16(data + pos);
        std::size_t len = u16(data + pos + 2);
        const unsigned char* body = data + pos + 4;
        if (pos + 4 + len > n) break;
        pos += 4 + len;
        if (first) {
            first = false;
            continue;  // the sheet's own BOF
        }
        if (id == kEof) break;
        if (id == kFormula && len >= 20) {
            std::uint32_t row = u16(body), col = u16(body + 2);
            const unsigned char* result = body + 6;
            awaiting_string.reset();
            if (u16(result + 6) != 0xFFFF) {
                double d;
                std::memcpy(&d, result, sizeof d);
                cells[{row, col}] = d;
            } else if (result[0] == 0) {
                awaiting_string = {{row, col}};  // the text follows in a STRING record
            } else if (result[0] == 1) {
                cells[{row, col}] = result[2] ? 1.0 : 0.0;
            } else if (result[0] == 2) {
                cells[{row, col}] = error_text(result[2]);
            } else if (result[0] == 3) {
                cells[{row, col}] = "";
            }
        } else if (id == kString && awaiting_string) {
            cells[*awaiting_string] = biff_string(body, len);
            awaiting_string.reset();
        } else if (id == kMergedCells && len >= 2) {
            const std::size_t count = std::min<std::size_t>(u16(body), (len - 2) / 8);
            for (std::size_t k = 0; k < count; ++k) {
                const unsigned char* m = body + 2 + 8 * k;
                extras.merges.push_back({u16(m), u16(m + 4), u16(m + 2), u16(m + 6)});
            }
        } else if (id == kRow && len >= 16) {
            // Bit 5 of the options: the row is hidden (zero height).
            if (u16(body + 12) & 0x0020) extras.hidden_rows.push_back(u16(body));
        } else if (id == kColInfo && len >= 10) {
            // Bit 0 of the options: the columns are hidden.
            if (u16(body + 8) & 0x0001)
                for (std::uint32_t c = u16(body); c <= u16(body + 2) && c < 256 && extras.hidden_columns.size() < 256; ++c)
                    extras.hidden_columns.push_back(c);
        } else if ((id == kNumber || id == kRk) && len >= 6) {
            note_date(u16(body), u16(body + 2), u16(body + 4));
        } else if (id == kMulRk && len >= 6) {
            const std::uint32_t row = u16(body), first_col = u16(body + 2);
            for (std::size_t k = 0; 4 + 6 * k + 6 <= len; ++k)
                note_date(row, first_col + static_cast<std::uint32_t>(k), u16(body + 4 + 6 * k));
        } else if (id == kBoolErr && len >= 8) {
            std::uint32_t row = u16(body), col = u16(body + 2);
            if (body[7] == 0)
                cells[{row, col}] = body[6] ? 1.0 : 0.0;
            else
                cells[{row, col}] = error_text(body[6]);
        }
    }
    return extras;
}

}  // namespace sendrilo
