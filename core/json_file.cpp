#include "core/json_file.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cmath>
#include <vector>

#include "core/number_text.h"

namespace sendrilo {

namespace {

// Builds the ordered document from RapidJSON's SAX events with an explicit stack, so deep
// nesting cannot overflow the call stack.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
  public:
    Json root;

    bool Null() { return put(Json(nullptr)); }
    bool Bool(bool b) { return put(Json(b)); }
    bool Int(int i) { return put(Json(static_cast<std::int64_t>(i))); }
    bool Uint(unsigned u) { return put(Json(static_cast<std::int64_t>(u))); }
    bool Int64(std::int64_t i) { return put(Json(i)); }
    bool Uint64(std::uint64_t u) { return put(Json(u)); }
    bool Double(double d) { return put(Json(d)); }
    bool String(const char* s, rapidjson::SizeType len, bool) {
        return put(Json(std::string(s, len)));
    }
    bool StartObject() { return open(Json::object()); }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        keys_.back().assign(s, len);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Json::array()); }
    bool EndArray(rapidjson::SizeType) { return close(); }

  private:
    std::vector<Json> stack_;
    std::vector<std::string> keys_;

    bool put(Json&& v) {
        if (stack_.empty()) {
            root = std::move(v);
            return true;
        }
        Json& top = stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
        } else {
            // A repeated key keeps its first place and takes the last value.
            top[keys_.back()] = std::move(v);
        }
        return true;
    }
    bool open(Json&& v) {
        stack_.push_back(std::move(v));
        keys_.emplace_back();
        return true;
    }
    bool close() {
        Json v = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        return put(std::move(v));
    }
};

constexpr char kHex[] = "0123456789abcdef";

void append_u(std::string& out, unsigned code) {
    out += "\\u";
    out += kHex[(code >> 12) & 0xF];
    out += kHex[(code >> 8) & 0xF];
    out += kHex[(code >> 4) & 0xF];
    out += kHex[code & 0xF];
}

// Decodes one UTF-8 sequence; invalid bytes give U+FFFD and advance one byte.
unsigned decode_utf8(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    unsigned code = 0;
    if (c < 0x80) {
        ++i;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        code = c & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (cc & 0x3F);
    }
    static const unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMin[extra] || code > 0x10FFFF) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return code;
}

}  // namespace

std::optional<Json> json_parse(std::string_view text, std::string* error) {
    Builder builder;
    rapidjson::Reader reader;
    rapidjson::MemoryStream ms(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
    constexpr unsigned kFlags = rapidjson::kParseNanAndInfFlag |
                                rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;
    rapidjson::ParseResult ok = reader.Parse<kFlags>(is, builder);
    if (!ok) {
        if (error) {
            *error = std::string(rapidjson::GetParseError_En(ok.Code())) + " (offset " +
                     std::to_string(ok.Offset()) + ")";
        }
        return std::nullopt;
    }
    return std::move(builder.root);
}

void json_dump_string(std::string& out, std::string_view s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    if (c < 0x20)
                        append_u(out, c);
                    else
                        out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        unsigned code = decode_utf8(s, i);
        if (code >= 0x10000) {
            code -= 0x10000;
            append_u(out, 0xD800 + (code >> 10));
            append_u(out, 0xDC00 + (code & 0x3FF));
        } else {
            append_u(out, code);
        }
    }
    out += '"';
}

void json_dump_append(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            break;
        case Json::value_t::number_float: {
            double d = v.get<double>();
            if (std::isnan(d))
                out += "NaN";
            else if (std::isinf(d))
                out += d > 0 ? "Infinity" : "-Infinity";
            else
                out += number_text(d);
            break;
        }
        case Json::value_t::string:
            json_dump_string(out, v.get_ref<const std::string&>());
            break;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ", ";
                first = false;
                json_dump_append(out, e);
            }
            out += ']';
            break;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                json_dump_string(out, it.key());
                out += ": ";
                json_dump_append(out, it.value());
            }
            out += '}';
            break;
        }
        default:
            out += "null";
            break;
    }
}

std::string json_dump(const Json& value) {
    std::string out;
    json_dump_append(out, value);
    return out;
}

bool json_is_empty(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return true;
        case Json::value_t::boolean:
            return !v.get<bool>();
        case Json::value_t::number_integer:
            return v.get<std::int64_t>() == 0;
        case Json::value_t::number_unsigned:
            return v.get<std::uint64_t>() == 0;
        case Json::value_t::number_float:
            return v.get<double>() == 0.0;
        case Json::value_t::string:
            return v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return v.empty();
        default:
            return false;
    }
}

}  // namespace sendrilo
