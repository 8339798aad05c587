#include "core/model/record_table.h"

#include <algorithm>
#include <cstring>

#include "core/model/number_text.h"

namespace sendrilo {

RecordTable::RecordTable() : keys_(std::make_shared<Keys>()) {}

RecordTable::RecordTable(const RecordTable& other)
    : keys_(other.keys_), chunks_(other.chunks_), size_(other.size_) {
    for (const auto& c : chunks_) c->shared.store(true, std::memory_order_relaxed);
}

RecordTable& RecordTable::operator=(const RecordTable& other) {
    if (this != &other) {
        keys_ = other.keys_;
        chunks_ = other.chunks_;
        size_ = other.size_;
        for (const auto& c : chunks_) c->shared.store(true, std::memory_order_relaxed);
    }
    return *this;
}

std::vector<RecordTable::RowPtr>& RecordTable::own_chunk(std::size_t c) {
    if (chunks_[c]->shared.load(std::memory_order_relaxed)) {
        auto copy = std::make_shared<Chunk>();
        copy->rows = chunks_[c]->rows;
        chunks_[c] = std::move(copy);
    }
    return chunks_[c]->rows;
}

void RecordTable::append(RowPtr row) {
    if (chunks_.empty() || chunks_.back()->rows.size() == kChunk) {
        chunks_.push_back(std::make_shared<Chunk>());
        chunks_.back()->rows.reserve(kChunk);
    }
    own_chunk(chunks_.size() - 1).push_back(std::move(row));
    ++size_;
}

std::vector<RecordTable::RowPtr> RecordTable::all_rows() const {
    std::vector<RowPtr> rows;
    rows.reserve(size_);
    for (const auto& c : chunks_) rows.insert(rows.end(), c->rows.begin(), c->rows.end());
    return rows;
}

void RecordTable::set_rows(std::vector<RowPtr> rows) {
    clear();
    chunks_.reserve((rows.size() + kChunk - 1) / kChunk);
    for (auto& r : rows) append(std::move(r));
}

std::uint32_t RecordTable::add_key(std::string_view key) {
    if (auto it = keys_->ids.find(std::string(key)); it != keys_->ids.end()) return it->second;
    // Copies share the key list; a copy that adds a key takes its own, longer list, so the
    // numbers the others' rows hold keep their names.
    std::shared_ptr<Keys> keys = keys_.use_count() == 1
                                     ? std::const_pointer_cast<Keys>(keys_)
                                     : std::make_shared<Keys>(*keys_);
    const auto id = static_cast<std::uint32_t>(keys->names.size());
    keys->names.emplace_back(key);
    keys->ids.emplace(std::string(key), id);
    keys_ = std::move(keys);
    return id;
}

std::optional<std::uint32_t> RecordTable::key_id(std::string_view key) const {
    auto it = keys_->ids.find(std::string(key));
    if (it == keys_->ids.end()) return std::nullopt;
    return it->second;
}

const RecordTable::Cell* RecordTable::find(const Row& row, std::uint32_t key) const {
    if (!row.object) return nullptr;
    for (const auto& cell : row.cells)
        if (cell.key == key) return &cell;
    return nullptr;
}

Json RecordTable::cell_json(const Row& row, const Cell& cell) const {
    switch (cell.tag) {
        case Tag::Null:
            return Json(nullptr);
        case Tag::False:
            return Json(false);
        case Tag::True:
            return Json(true);
        case Tag::Int:
            return Json(cell.i);
        case Tag::Uint:
            return Json(cell.u);
        case Tag::Float:
            return Json(cell.f);
        case Tag::Text:
            return Json(row.texts.substr(cell.s.at, cell.s.len));
        case Tag::Nested:
            return row.nested[cell.s.at];
    }
    return Json();
}

Json RecordTable::operator[](std::size_t i) const {
    const Row& row = this->row(i);
    if (!row.object) return cell_json(row, row.cells.front());
    Json record = Json::object();
    auto& members = record.get_ref<Json::object_t&>();
    members.reserve(row.cells.size());
    for (const auto& cell : row.cells)
        members.emplace_back(keys_->names[cell.key], cell_json(row, cell));
    return record;
}

bool RecordTable::is_object(std::size_t i) const {
    return row(i).object;
}

std::optional<Json> RecordTable::value(std::size_t i, std::uint32_t key) const {
    const Row& row = this->row(i);
    if (const Cell* cell = find(row, key)) return cell_json(row, *cell);
    return std::nullopt;
}

std::optional<Json> RecordTable::value(std::size_t i, std::string_view key) const {
    auto id = key_id(key);
    if (!id) return std::nullopt;
    return value(i, *id);
}

std::optional<std::string_view> RecordTable::text(std::size_t i, std::uint32_t key) const {
    const Row& row = this->row(i);
    const Cell* cell = find(row, key);
    if (!cell || cell->tag != Tag::Text) return std::nullopt;
    return std::string_view(row.texts).substr(cell->s.at, cell->s.len);
}

void RecordTable::dump(std::string& out, std::size_t i, bool utf8) const {
    const Row& row = this->row(i);
    auto put = [&](const Cell& cell) {
        switch (cell.tag) {
            case Tag::Text:
                json_dump_string(out, std::string_view(row.texts).substr(cell.s.at, cell.s.len), utf8);
                break;
            case Tag::Nested:
                json_dump_append(out, row.nested[cell.s.at], utf8);
                break;
            case Tag::Float:  // no JSON value made for each of a million numbers
                json_dump_number(out, cell.f);
                break;
            case Tag::Int:
                append_number_text(out, static_cast<long long>(cell.i));
                break;
            case Tag::Uint:
                append_number_text(out, static_cast<unsigned long long>(cell.u));
                break;
            default:
                json_dump_append(out, cell_json(row, cell), utf8);
        }
    };
    if (!row.object) {
        put(row.cells.front());
        return;
    }
    out += '{';
    bool first = true;
    for (const auto& cell : row.cells) {
        if (!first) out += ", ";
        first = false;
        json_dump_string(out, keys_->names[cell.key], utf8);
        out += ": ";
        put(cell);
    }
    out += '}';
}

std::shared_ptr<const RecordTable::Row> RecordTable::row_of(const Json& record) {
    Loader loader(*this);
    auto put = [&loader](const Json& v) {
        switch (v.type()) {
            case Json::value_t::null:
                loader.null();
                break;
            case Json::value_t::boolean:
                loader.boolean(v.get<bool>());
                break;
            case Json::value_t::number_integer:
                loader.integer(v.get<std::int64_t>());
                break;
            case Json::value_t::number_unsigned:
                loader.unsigned_integer(v.get<std::uint64_t>());
                break;
            case Json::value_t::number_float:
                loader.floating(v.get<double>());
                break;
            case Json::value_t::string:
                loader.text(v.get_ref<const std::string&>());
                break;
            default:
                loader.nested(v);
        }
    };
    loader.begin_row(!record.is_object());
    if (record.is_object()) {
        for (auto it = record.begin(); it != record.end(); ++it) {
            loader.key(it.key());
            put(it.value());
        }
    } else {
        put(record);
    }
    return loader.take_row();
}

RecordTable RecordTable::of_json(const Json& array) {
    RecordTable table;
    if (!array.is_array()) return table;
    table.chunks_.reserve((array.size() + kChunk - 1) / kChunk);
    for (const auto& record : array) table.append(table.row_of(record));
    return table;
}

Json RecordTable::to_json() const {
    Json array = Json::array();
    auto& elements = array.get_ref<Json::array_t&>();
    elements.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) elements.push_back((*this)[i]);
    return array;
}

void RecordTable::set(std::size_t i, std::string_view key, const Json& value) {
    Json record = (*this)[i];
    record[std::string(key)] = value;
    auto row = row_of(record);
    own_chunk(i >> kChunkShift)[i & (kChunk - 1)] = std::move(row);
}

void RecordTable::replace(std::size_t i, const Json& record) {
    auto row = row_of(record);
    own_chunk(i >> kChunkShift)[i & (kChunk - 1)] = std::move(row);
}

void RecordTable::insert(std::size_t i, const Json& record) {
    auto row = row_of(record);
    std::vector<RowPtr> rows = all_rows();
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), std::move(row));
    set_rows(std::move(rows));
}

void RecordTable::push_back(const Json& record) {
    append(row_of(record));
}

void RecordTable::erase(std::size_t i) {
    std::vector<RowPtr> rows = all_rows();
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    set_rows(std::move(rows));
}

void RecordTable::keep_only(const std::vector<bool>& keep) {
    std::vector<RowPtr> rows;
    rows.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i)
        if (i < keep.size() && keep[i]) rows.push_back(row_ptr(i));
    set_rows(std::move(rows));
}

bool RecordTable::operator==(const RecordTable& other) const {
    if (size_ != other.size_) return false;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        if (chunks_[c] == other.chunks_[c]) continue;  // shared: the same rows
        for (std::size_t i = c * kChunk; i < std::min(size_, (c + 1) * kChunk); ++i)
            if (row_ptr(i) != other.row_ptr(i) && (*this)[i] != other[i]) return false;
    }
    return true;
}

// ---- Loader ----

void RecordTable::Loader::begin_row(bool scalar) {
    row_.cells.clear();
    row_.texts.clear();
    row_.nested.clear();
    row_.object = !scalar;
    position_ = 0;
    keys_.clear();
}

void RecordTable::Loader::key(std::string_view name) {
    // Records mostly list the same keys in the same order: try the one the record before had
    // at this place first.
    const auto& names = table_.keys_->names;
    if (position_ < previous_keys_.size()) {
        const std::string& guess = names[previous_keys_[position_]];
        if (guess.size() == name.size() && std::memcmp(guess.data(), name.data(), name.size()) == 0) {
            key_ = previous_keys_[position_];
            ++position_;
            return;
        }
    }
    key_ = table_.add_key(name);
    ++position_;
}

RecordTable::Cell& RecordTable::Loader::next_cell(Tag tag) {
    if (row_.object) {
        // A repeated key keeps its first place and takes the last value.
        for (auto& cell : row_.cells)
            if (cell.key == key_) {
                cell.tag = tag;
                return cell;
            }
        keys_.push_back(key_);
    }
    Cell cell{};
    cell.key = row_.object ? key_ : UINT32_MAX;
    cell.tag = tag;
    row_.cells.push_back(cell);
    return row_.cells.back();
}

void RecordTable::Loader::null() {
    next_cell(Tag::Null);
}

void RecordTable::Loader::boolean(bool b) {
    next_cell(b ? Tag::True : Tag::False);
}

void RecordTable::Loader::integer(std::int64_t i) {
    next_cell(Tag::Int).i = i;
}

void RecordTable::Loader::unsigned_integer(std::uint64_t u) {
    next_cell(Tag::Uint).u = u;
}

void RecordTable::Loader::floating(double d) {
    next_cell(Tag::Float).f = d;
}

void RecordTable::Loader::text(std::string_view s) {
    Cell& cell = next_cell(Tag::Text);
    cell.s.at = static_cast<std::uint32_t>(row_.texts.size());
    cell.s.len = static_cast<std::uint32_t>(s.size());
    row_.texts.append(s);
}

void RecordTable::Loader::nested(Json value) {
    Cell& cell = next_cell(Tag::Nested);
    cell.s.at = static_cast<std::uint32_t>(row_.nested.size());
    cell.s.len = 0;
    row_.nested.push_back(std::move(value));
}

void RecordTable::Loader::end_row() {
    table_.append(take_row());
}

std::shared_ptr<const RecordTable::Row> RecordTable::Loader::take_row() {
    if (!row_.object && row_.cells.empty()) next_cell(Tag::Null);
    // Made at its final size: a table of 100,000 rows keeps no slack.
    auto row = std::make_shared<Row>();
    row->cells.assign(row_.cells.begin(), row_.cells.end());
    row->texts.assign(row_.texts);
    row->nested = std::move(row_.nested);
    row->object = row_.object;
    previous_keys_.swap(keys_);
    return row;
}

}  // namespace sendrilo
