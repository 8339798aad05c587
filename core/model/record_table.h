#pragma once
// The soil records ("土壤养分") held compactly: each record is a row of cells (key number, tag,
// value), the key names are kept once for the whole table, and the texts of a row share one
// buffer. A record is read back exactly as it was stored (its keys in their order, integers and
// floats apart, texts verbatim, nested values as they were), so the file form does not change.
//
// Rows are shared between copies of a table and never change once made, and they are held in
// chunks of 1,024 that copies share too: copying a table (for undo, for a save on another thread)
// copies a pointer per chunk, and an edit replaces the one row it changes in a chunk of its own.

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/json_file.h"

namespace sendrilo {

inline const std::vector<std::string>& location_levels() {
    static const std::vector<std::string> levels{"省", "市", "县", "乡", "村", "屯", "地块"};
    return levels;
}
// The level (0 = 省 … 6 = 地块) a location key names; nothing for any other name.
inline std::optional<std::size_t> location_level(std::string_view name) {
    const auto& levels = location_levels();
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] == name) return i;
    return std::nullopt;
}

// The 26 keys of a soil record made by the program, in order.
inline const std::vector<std::string>& soil_record_keys() {
    static const std::vector<std::string> keys{
        "省", "市", "县", "乡", "村", "屯", "地块", "氮", "磷", "钾", "钙", "镁",     "硫",
        "硼", "钼", "铁", "锌", "铜", "锰", "氯",   "钴", "硅", "硒", "钠", "有机质", "pH"};
    return keys;
}

class RecordTable {
  public:
    RecordTable();
    RecordTable(const RecordTable& other);
    RecordTable& operator=(const RecordTable& other);
    RecordTable(RecordTable&&) noexcept = default;
    RecordTable& operator=(RecordTable&&) noexcept = default;
    // The elements of a JSON array as rows; anything else gives an empty table.
    static RecordTable of_json(const Json& array);
    Json to_json() const;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Record `i` in its JSON form.
    Json operator[](std::size_t i) const;
    bool is_object(std::size_t i) const;
    // Walks the records in their JSON form (each made afresh: for small tables and rare walks).
    class const_iterator {
      public:
        const_iterator(const RecordTable* table, std::size_t i) : table_(table), i_(i) {}
        Json operator*() const { return (*table_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

      private:
        const RecordTable* table_;
        std::size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    // Calls `f(key number, value)` for each value of record `i` in its order (none for a record
    // that is not an object).
    template <class F>
    void for_each(std::size_t i, F f) const {
        const Row& row = this->row(i);
        if (!row.object) return;
        for (const auto& cell : row.cells) f(cell.key, cell_json(row, cell));
    }
    std::size_t key_count() const { return keys_->names.size(); }

    // The number of a key name, for reading one key of many records; nothing when no record
    // holds it.
    std::optional<std::uint32_t> key_id(std::string_view key) const;
    // One value of record `i`; nothing when the record lacks it or is not an object.
    std::optional<Json> value(std::size_t i, std::string_view key) const;
    std::optional<Json> value(std::size_t i, std::uint32_t key) const;
    // A text value in place; nothing when absent or not a text.
    std::optional<std::string_view> text(std::size_t i, std::uint32_t key) const;
    // Appends record `i` in the file form.
    void dump(std::string& out, std::size_t i, bool utf8 = false) const;

    // Stores `value` under `key` in record `i`, which must be an object.
    void set(std::size_t i, std::string_view key, const Json& value);
    void replace(std::size_t i, const Json& record);
    void insert(std::size_t i, const Json& record);
    void push_back(const Json& record);
    void erase(std::size_t i);
    // Keeps the records for which `keep[i]` is true, in their order.
    void keep_only(const std::vector<bool>& keep);
    void clear() {
        chunks_.clear();
        size_ = 0;
    }

    // The same records with the same values (rows made by the same edit compare by pointer).
    bool operator==(const RecordTable& other) const;
    bool operator!=(const RecordTable& other) const { return !(*this == other); }

    // Builds rows from parser events (the data bank's reader): begin_row(), then key()/value
    // pairs, end_row(); a record that is not an object is one value() between begin_row(true)
    // and end_row().
    class Loader;

    enum class Tag : std::uint8_t { Null, False, True, Int, Uint, Float, Text, Nested };
    struct Cell {
        std::uint32_t key;
        Tag tag;
        union {
            double f;
            std::int64_t i;
            std::uint64_t u;
            struct {
                std::uint32_t at, len;
            } s;  // Text: bytes in the row's texts; Nested: index in the row's nested values
        };
    };
    struct Row {
        std::vector<Cell> cells;
        std::string texts;
        std::vector<Json> nested;
        bool object = true;
    };
    struct Keys {
        std::vector<std::string> names;
        std::unordered_map<std::string, std::uint32_t> ids;
    };

  private:
    using RowPtr = std::shared_ptr<const Row>;
    static constexpr std::size_t kChunkShift = 10, kChunk = std::size_t{1} << kChunkShift;
    struct Chunk {
        std::vector<RowPtr> rows;
        // Set once a second table holds the chunk: from then on it is copied before a change.
        std::atomic<bool> shared{false};
    };
    const RowPtr& row_ptr(std::size_t i) const { return chunks_[i >> kChunkShift]->rows[i & (kChunk - 1)]; }
    const Row& row(std::size_t i) const { return *row_ptr(i); }
    // The rows of chunk `c`, to change: the chunk made this table's own first.
    std::vector<RowPtr>& own_chunk(std::size_t c);
    void append(RowPtr row);
    // For the rare changes that move rows (insert, erase): all rows at once, then chunked again.
    std::vector<RowPtr> all_rows() const;
    void set_rows(std::vector<RowPtr> rows);

    std::uint32_t add_key(std::string_view key);
    std::shared_ptr<const Row> row_of(const Json& record);
    Json cell_json(const Row& row, const Cell& cell) const;
    const Cell* find(const Row& row, std::uint32_t key) const;

    std::shared_ptr<const Keys> keys_;
    std::vector<std::shared_ptr<Chunk>> chunks_;
    std::size_t size_ = 0;
};

class RecordTable::Loader {
  public:
    explicit Loader(RecordTable& table) : table_(table) {}
    void begin_row(bool scalar = false);
    void key(std::string_view name);
    void null();
    void boolean(bool b);
    void integer(std::int64_t i);
    void unsigned_integer(std::uint64_t u);
    void floating(double d);
    void text(std::string_view s);
    void nested(Json value);
    void end_row();
    // The row ended, handed back instead of added to the table.
    std::shared_ptr<const Row> take_row();

  private:
    Cell& next_cell(Tag tag);
    RecordTable& table_;
    Row row_;
    std::uint32_t key_ = 0;
    std::size_t position_ = 0;  // of the key in the row, to guess it from the row before
    std::vector<std::uint32_t> previous_keys_, keys_;
};

}  // namespace sendrilo
