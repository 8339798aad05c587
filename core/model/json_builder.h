#pragma once
// Inside the JSON reader: the SAX handler that builds a document, shared by the readers of
// json_file.cpp and of the data bank (bank_content.cpp). Not for other callers.

#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/json_file.h"

namespace sendrilo::json_detail {

// The reader hands each number over as its text (its own conversion of long numbers reads past
// its buffer on texts such as "NaNE88"); this turns the text into the handler's event. JSON
// numbers only, and with `special` also NaN, Infinity and -Infinity, which the data bank's
// files may hold; anything else (NaNE88, Infinity.5) is refused. A magnitude below the
// smallest double reads as 0; one beyond the largest is refused.
template <class Handler>
bool number_event(Handler& h, const char* s, std::size_t n, bool special) {
    const std::string_view t(s, n);
    const bool minus = !t.empty() && t[0] == '-';
    const std::string_view body = t.substr(minus ? 1 : 0);
    if (body.empty()) return false;
    if (body[0] < '0' || body[0] > '9') {
        const double inf = std::numeric_limits<double>::infinity();
        if (!special) return false;
        if (body == "NaN") return h.Double(std::numeric_limits<double>::quiet_NaN());
        if (body == "Infinity" || body == "Inf") return h.Double(minus ? -inf : inf);
        return false;
    }
    const char* end = s + n;
    if (t.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t i = 0;
        if (auto [p, ec] = std::from_chars(s, end, i); ec == std::errc() && p == end)
            return h.Int64(i);
        std::uint64_t u = 0;
        if (auto [p, ec] = std::from_chars(s, end, u); !minus && ec == std::errc() && p == end)
            return h.Uint64(u);
    }
    double d = 0;
    auto [p, ec] = std::from_chars(s, end, d);
    if (p != end) return false;
    if (ec == std::errc::result_out_of_range) {
        // Tiny or huge: the place of the first significant digit and the exponent tell.
        const std::size_t e = body.find_first_of("eE");
        const std::string_view mantissa = body.substr(0, e);
        long long exponent = 0;
        if (e != std::string_view::npos) {
            const std::string_view x = body.substr(e + 1);
            const bool negative = !x.empty() && x[0] == '-';
            for (char c : x.substr(!x.empty() && (x[0] == '-' || x[0] == '+') ? 1 : 0))
                exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
            if (negative) exponent = -exponent;
        }
        const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
        const std::size_t first = mantissa.find_first_of("123456789");
        if (first == std::string_view::npos) return h.Double(minus ? -0.0 : 0.0);
        const long long place = first < point ? static_cast<long long>(point - first) - 1
                                              : -static_cast<long long>(first - point);
        if (place + exponent >= 0) return false;
        d = minus ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
        return false;
    }
    return h.Double(d);
}

// Builds the ordered document from RapidJSON's SAX events with an explicit stack, so deep
// nesting cannot overflow the call stack. Members wait in one scratch list until their container
// closes, so each container is allocated once at its final size: growing 20,000 records member by
// member would leave a third of the memory as slack.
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
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        return number_event(*this, s, len, true);
    }
    bool String(const char* s, rapidjson::SizeType len, bool) {
        return put(Json(std::string(s, len)));
    }
    bool StartObject() { return open(true); }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        items_.emplace_back(std::string(s, len), Json());
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(false); }
    bool EndArray(rapidjson::SizeType) { return close(); }

  private:
    struct Frame {
        bool object;
        std::size_t first;  // its first item in items_
    };
    std::vector<Frame> frames_;
    std::vector<std::pair<std::string, Json>> items_;

    bool put(Json&& v) {
        if (frames_.empty())
            root = std::move(v);
        else if (frames_.back().object)
            items_.back().second = std::move(v);  // the key came just before
        else
            items_.emplace_back(std::string(), std::move(v));
        return true;
    }
    bool open(bool object) {
        frames_.push_back({object, items_.size()});
        return true;
    }
    bool close() {
        Frame f = frames_.back();
        frames_.pop_back();
        auto first = items_.begin() + static_cast<std::ptrdiff_t>(f.first);
        Json v;
        if (f.object) {
            v = Json::object();
            auto& members = v.get_ref<Json::object_t&>();
            members.reserve(items_.size() - f.first);
            for (auto it = first; it != items_.end(); ++it) {
                // A repeated key keeps its first place and takes the last value.
                auto [at, added] = members.emplace(it->first, std::move(it->second));
                if (!added) at->second = std::move(it->second);
            }
        } else {
            v = Json::array();
            auto& elements = v.get_ref<Json::array_t&>();
            elements.reserve(items_.size() - f.first);
            for (auto it = first; it != items_.end(); ++it)
                elements.push_back(std::move(it->second));
        }
        items_.erase(first, items_.end());
        return put(std::move(v));
    }
};

// Every handler read with these flags turns numbers from their text (number_event).
inline constexpr unsigned kParseFlags = rapidjson::kParseNanAndInfFlag |
                                        rapidjson::kParseNumbersAsStringsFlag |
                                        rapidjson::kParseIterativeFlag;

// In Chinese: the reason reaches the user's message boxes and the command line.
std::string parse_error_text(const rapidjson::ParseResult& r);

// One pass of the reader over a file into `handler`, read in small pieces; false, and `error`
// saying why, when the file cannot be read or does not parse.
template <class Handler>
bool parse_file(const std::filesystem::path& path, Handler& handler, std::string* error) {
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        if (error) *error = "文件无法打开";
        return false;
    }
    std::vector<char> buffer(1 << 16);
    rapidjson::FileReadStream fs(fp, buffer.data(), buffer.size());
    rapidjson::Reader reader;
    rapidjson::ParseResult ok = reader.Parse<kParseFlags>(fs, handler);
    const bool read_error = std::ferror(fp) != 0;
    std::fclose(fp);
    if (read_error) {
        if (error) *error = "文件读取出错";
        return false;
    }
    if (!ok) {
        if (error) *error = parse_error_text(ok);
        return false;
    }
    return true;
}

}  // namespace sendrilo::json_detail
