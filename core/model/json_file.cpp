#include "core/model/json_file.h"

#include <rapidjson/memorystream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/model/json_builder.h"
#include "core/model/number_text.h"
#include "core/model/utf8.h"

namespace sendrilo {

namespace json_detail {

std::string parse_error_text(const rapidjson::ParseResult& r) {
    const std::string where = "第 " + std::to_string(r.Offset()) + " 个字节处";
    switch (r.Code()) {
        case rapidjson::kParseErrorDocumentEmpty:
            return "内容为空";
        case rapidjson::kParseErrorDocumentRootNotSingular:
            return where + "之后还有多余的内容";
        case rapidjson::kParseErrorStringInvalidEncoding:
            return where + "不是 UTF-8 文字";
        default:
            return "JSON 格式错误（" + where + "），可能不完整或已损坏";
    }
}

}  // namespace json_detail

using json_detail::Builder;
using json_detail::kParseFlags;
using json_detail::parse_error_text;

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u(std::string& out, unsigned code) {
    out += "\\u";
    out += kHex[(code >> 12) & 0xF];
    out += kHex[(code >> 8) & 0xF];
    out += kHex[(code >> 4) & 0xF];
    out += kHex[code & 0xF];
}

// One pass of the reader over UTF-8 text into `handler`; the error text when it fails.
template <class Handler>
rapidjson::ParseResult parse_text(std::string_view text, Handler& handler, std::string* error) {
    rapidjson::Reader reader;
    rapidjson::MemoryStream ms(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
    rapidjson::ParseResult ok = reader.Parse<kParseFlags>(is, handler);
    if (!ok && error) *error = parse_error_text(ok);
    return ok;
}

}  // namespace

std::optional<Json> json_parse(std::string_view text, std::string* error) {
    Builder builder;
    if (!parse_text(text, builder, error)) return std::nullopt;
    return std::move(builder.root);
}

namespace {

// Counts values, nesting and text on the way into the Builder, and takes JSON numbers only;
// returning false stops the parser.
class LimitedBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LimitedBuilder> {
  public:
    explicit LimitedBuilder(const JsonLimits& limits) : limits_(limits) {}
    Builder builder;
    JsonLimitHit hit = JsonLimitHit::none;
    std::string number;  // the refused number's text

    bool Null() { return count() && builder.Null(); }
    bool Bool(bool b) { return count() && builder.Bool(b); }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        if (!count()) return false;
        if (json_detail::number_event(builder, s, len, false)) return true;
        hit = JsonLimitHit::number;
        number.assign(s, std::min<std::size_t>(len, 40));
        return false;
    }
    bool String(const char* s, rapidjson::SizeType len, bool copy) {
        return count() && short_text(s, len) && builder.String(s, len, copy);
    }
    bool Key(const char* s, rapidjson::SizeType len, bool copy) {
        return short_text(s, len) && builder.Key(s, len, copy);
    }
    bool StartObject() { return enter() && builder.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        --depth_;
        return builder.EndObject(n);
    }
    bool StartArray() { return enter() && builder.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth_;
        return builder.EndArray(n);
    }

  private:
    JsonLimits limits_;
    std::size_t values_ = 0, depth_ = 0;
    bool count() {
        if (++values_ <= limits_.values) return true;
        hit = JsonLimitHit::values;
        return false;
    }
    bool enter() {
        if (!count()) return false;
        if (++depth_ <= limits_.depth) return true;
        hit = JsonLimitHit::depth;
        return false;
    }
    bool short_text(const char* s, std::size_t len) {
        if (len <= limits_.text_chars) return true;
        std::size_t chars = 0;  // code points: bytes that do not continue a character
        for (std::size_t i = 0; i < len; ++i)
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++chars;
        if (chars <= limits_.text_chars) return true;
        hit = JsonLimitHit::text;
        return false;
    }
};

}  // namespace

std::optional<Json> json_parse_limited(std::string_view text, const JsonLimits& limits,
                                       JsonLimitHit* hit, std::string* error) {
    LimitedBuilder limited(limits);
    const rapidjson::ParseResult ok = parse_text(text, limited, error);
    if (hit) *hit = limited.hit;
    if (error && (limited.hit == JsonLimitHit::number || limited.hit == JsonLimitHit::text)) {
        // Named by its line, where a person finds it in the file.
        const auto at = static_cast<std::ptrdiff_t>(std::min(ok.Offset(), text.size()));
        const std::string line =
            "第 " + std::to_string(std::count(text.begin(), text.begin() + at, '\n') + 1) + " 行";
        *error = limited.hit == JsonLimitHit::number
                     ? line + "的“" + limited.number + "”不是 JSON 数字"
                     : line + "的文字超过 " + std::to_string(limits.text_chars) + " 个字";
    }
    if (!ok) return std::nullopt;
    return std::move(limited.builder.root);
}

std::optional<Json> json_parse_file(const std::filesystem::path& path, std::string* error) {
    Builder builder;
    if (!json_detail::parse_file(path, builder, error)) return std::nullopt;
    return std::move(builder.root);
}

void json_dump_string(std::string& out, std::string_view s, bool utf8) {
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
                    // Read on a terminal, DEL too is written as an escape.
                    if (c < 0x20 || (utf8 && c == 0x7F))
                        append_u(out, c);
                    else
                        out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t start = i;
        const auto point = next_code_point(s, i);
        unsigned code = point ? *point : 0xFFFD;  // an invalid byte becomes U+FFFD
        if (utf8 && point && *point >= 0x80 && *point <= 0x9F) {
            append_u(out, *point);  // C1 controls: some terminals act on them
        } else if (utf8) {
            if (point)
                out.append(s.substr(start, i - start));
            else
                out += "\xEF\xBF\xBD";
        } else if (code >= 0x10000) {
            code -= 0x10000;
            append_u(out, 0xD800 + (code >> 10));
            append_u(out, 0xDC00 + (code & 0x3FF));
        } else {
            append_u(out, code);
        }
    }
    out += '"';
}

void json_dump_number(std::string& out, double d) {
    if (std::isnan(d))
        out += "NaN";
    else if (std::isinf(d))
        out += d > 0 ? "Infinity" : "-Infinity";
    else
        append_number_text(out, d);
}

void json_dump_append(std::string& out, const Json& v, bool utf8) {
    switch (v.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            append_number_text(out, static_cast<long long>(v.get<std::int64_t>()));
            break;
        case Json::value_t::number_unsigned:
            append_number_text(out, static_cast<unsigned long long>(v.get<std::uint64_t>()));
            break;
        case Json::value_t::number_float:
            json_dump_number(out, v.get<double>());
            break;
        case Json::value_t::string:
            json_dump_string(out, v.get_ref<const std::string&>(), utf8);
            break;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ", ";
                first = false;
                json_dump_append(out, e, utf8);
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
                json_dump_string(out, it.key(), utf8);
                out += ": ";
                json_dump_append(out, it.value(), utf8);
            }
            out += '}';
            break;
        }
        default:
            out += "null";
            break;
    }
}

std::string json_dump(const Json& value, bool utf8) {
    std::string out;
    json_dump_append(out, value, utf8);
    return out;
}

namespace {

bool dump_chunked(const Json& v, std::string& buf, std::size_t chunk,
                  const std::function<bool(std::string_view)>& sink) {
    auto flush = [&] {
        if (buf.size() < chunk) return true;
        bool ok = sink(buf);
        buf.clear();
        return ok;
    };
    if (v.is_array()) {
        buf += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) buf += ", ";
            first = false;
            if (!dump_chunked(e, buf, chunk, sink) || !flush()) return false;
        }
        buf += ']';
    } else if (v.is_object()) {
        buf += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) buf += ", ";
            first = false;
            json_dump_string(buf, it.key());
            buf += ": ";
            if (!dump_chunked(it.value(), buf, chunk, sink) || !flush()) return false;
        }
        buf += '}';
    } else {
        json_dump_append(buf, v);
    }
    return true;
}

}  // namespace

bool json_dump_chunked(const Json& value, std::size_t chunk,
                       const std::function<bool(std::string_view)>& sink) {
    std::string buf;
    buf.reserve(chunk + 4096);
    if (!dump_chunked(value, buf, chunk, sink)) return false;
    return buf.empty() || sink(buf);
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
