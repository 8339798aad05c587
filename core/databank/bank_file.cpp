#include "core/databank/bank_file.h"

#include "core/model/json_builder.h"

namespace sendrilo {

namespace {

// The document's events go to the builder, except the top-level records array, whose records
// go to the table's loader (a value nested in a record goes to a builder of its own).
class BankHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, BankHandler> {
  public:
    json_detail::Builder builder;
    RecordTable table;
    bool held = false;

    bool Null() {
        return scalar([](RecordTable::Loader& l) { l.null(); },
                      [](json_detail::Builder& b) { return b.Null(); });
    }
    bool Bool(bool v) {
        return scalar([v](RecordTable::Loader& l) { l.boolean(v); },
                      [v](json_detail::Builder& b) { return b.Bool(v); });
    }
    bool Int(int v) { return Int64(v); }
    bool Uint(unsigned v) { return Int64(static_cast<std::int64_t>(v)); }
    bool Int64(std::int64_t v) {
        return scalar([v](RecordTable::Loader& l) { l.integer(v); },
                      [v](json_detail::Builder& b) { return b.Int64(v); });
    }
    bool Uint64(std::uint64_t v) {
        return scalar([v](RecordTable::Loader& l) { l.unsigned_integer(v); },
                      [v](json_detail::Builder& b) { return b.Uint64(v); });
    }
    bool Double(double v) {
        return scalar([v](RecordTable::Loader& l) { l.floating(v); },
                      [v](json_detail::Builder& b) { return b.Double(v); });
    }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        return json_detail::number_event(*this, s, n, true);
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) {
        return scalar([s, n](RecordTable::Loader& l) { l.text(std::string_view(s, n)); },
                      [s, n, copy](json_detail::Builder& b) { return b.String(s, n, copy); });
    }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) {
        switch (mode_) {
            case Mode::Document:
                if (depth_ == 1) records_key_ = std::string_view(s, n) == kRecordsKey;
                return builder.Key(s, n, copy);
            case Mode::Record:
                loader_.key(std::string_view(s, n));
                return true;
            case Mode::Nested:
                return nested_->Key(s, n, copy);
            case Mode::Records:
                break;
        }
        return false;
    }
    bool StartObject() { return start(true); }
    bool StartArray() { return start(false); }
    bool EndObject(rapidjson::SizeType n) { return end(true, n); }
    bool EndArray(rapidjson::SizeType n) { return end(false, n); }

  private:
    enum class Mode { Document, Records, Record, Nested };
    Mode mode_ = Mode::Document;
    int depth_ = 0;  // of the document's containers
    bool records_key_ = false;
    RecordTable::Loader loader_{table};
    std::optional<json_detail::Builder> nested_;
    int nested_depth_ = 0;
    bool nested_is_row_ = false;  // the nested value is a record of its own, not a member

    template <class ToRow, class ToBuilder>
    bool scalar(ToRow to_row, ToBuilder to_builder) {
        switch (mode_) {
            case Mode::Document:
                // A later records member that is no array replaces the array.
                if (depth_ == 1 && records_key_) held = false;
                return to_builder(builder);
            case Mode::Records:
                loader_.begin_row(true);
                to_row(loader_);
                loader_.end_row();
                return true;
            case Mode::Record:
                to_row(loader_);
                return true;
            case Mode::Nested:
                return to_builder(*nested_);
        }
        return false;
    }

    bool start(bool object) {
        switch (mode_) {
            case Mode::Document:
                if (depth_ == 1 && records_key_) {
                    if (!object) {
                        // The array's place in the document; its records go to the table.
                        held = true;
                        table.clear();
                        mode_ = Mode::Records;
                        return builder.Null();
                    }
                    held = false;
                }
                ++depth_;
                return object ? builder.StartObject() : builder.StartArray();
            case Mode::Records:
                if (object) {
                    loader_.begin_row();
                    mode_ = Mode::Record;
                    return true;
                }
                loader_.begin_row(true);
                return open_nested(false, true);
            case Mode::Record:
                return open_nested(object, false);
            case Mode::Nested:
                ++nested_depth_;
                return object ? nested_->StartObject() : nested_->StartArray();
        }
        return false;
    }

    bool open_nested(bool object, bool row) {
        nested_.emplace();
        nested_depth_ = 1;
        nested_is_row_ = row;
        mode_ = Mode::Nested;
        return object ? nested_->StartObject() : nested_->StartArray();
    }

    bool end(bool object, rapidjson::SizeType n) {
        switch (mode_) {
            case Mode::Document:
                --depth_;
                return object ? builder.EndObject(n) : builder.EndArray(n);
            case Mode::Records:
                mode_ = Mode::Document;  // the records array closes
                return true;
            case Mode::Record:
                loader_.end_row();
                mode_ = Mode::Records;
                return true;
            case Mode::Nested: {
                const bool ok = object ? nested_->EndObject(n) : nested_->EndArray(n);
                if (--nested_depth_ > 0) return ok;
                loader_.nested(std::move(nested_->root));
                nested_.reset();
                if (nested_is_row_) {
                    loader_.end_row();
                    mode_ = Mode::Records;
                } else {
                    mode_ = Mode::Record;
                }
                return ok;
            }
        }
        return false;
    }
};

}  // namespace

std::optional<BankContent> read_bank_file(const std::filesystem::path& path, std::string* error) {
    BankHandler handler;
    if (!json_detail::parse_file(path, handler, error)) return std::nullopt;
    BankContent content;
    content.sections = std::move(handler.builder.root);
    if (handler.held && content.sections.is_object())
        content.records = std::move(handler.table);
    return content;
}

bool BankWriter::next(std::string& out, std::size_t records) {
    if (done_) return true;
    const Json& sections = content_->sections;
    if (!sections.is_object()) {
        json_dump_append(out, sections);
        return done_ = true;
    }
    if (member_ == 0 && !in_records_) out += '{';
    // The file form's separators, as json_dump writes them.
    while (member_ < sections.size()) {
        auto it = std::next(sections.begin(), static_cast<std::ptrdiff_t>(member_));
        const bool table = content_->records && it.key() == kRecordsKey;
        if (!in_records_) {
            if (member_ > 0) out += ", ";
            json_dump_string(out, it.key());
            out += ": ";
            if (!table) {
                json_dump_append(out, *it);
                ++member_;
                continue;
            }
            out += '[';
            in_records_ = true;
            record_ = 0;
        }
        const RecordTable& all = *content_->records;
        for (; record_ < all.size() && records > 0; ++record_, --records) {
            if (record_ > 0) out += ", ";
            all.dump(out, record_);
        }
        if (record_ < all.size()) return false;
        out += ']';
        in_records_ = false;
        ++member_;
    }
    out += '}';
    return done_ = true;
}

bool bank_dump_chunked(const BankContent& content, std::size_t chunk,
                       const std::function<bool(std::string_view)>& sink) {
    BankWriter writer(&content);
    std::string buf;
    buf.reserve(chunk + 4096);
    for (;;) {
        const bool done = writer.next(buf, 64);
        if (done || buf.size() >= chunk) {
            if (!buf.empty() && !sink(buf)) return false;
            buf.clear();
        }
        if (done) return true;
    }
}

std::string bank_dump(const BankContent& content) {
    std::string out;
    BankWriter writer(&content);
    while (!writer.next(out, SIZE_MAX)) {
    }
    return out;
}

}  // namespace sendrilo
