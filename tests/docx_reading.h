#pragma once
// Test helpers: read parts of a .docx package and the text of its runs.

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace docx_reading {

// Every entry name of the package.
inline std::vector<std::string> entry_names(const std::string& bytes) {
    std::vector<std::string> names;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!za) {
        if (src) zip_source_free(src);
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names.emplace_back(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
    zip_discard(za);
    return names;
}

// One part's bytes; nothing when it is missing.
inline std::optional<std::string> part(const std::string& bytes, const std::string& name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!za) {
        if (src) zip_source_free(src);
        return std::nullopt;
    }
    std::optional<std::string> out;
    zip_stat_t st;
    if (zip_stat(za, name.c_str(), 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(za, name.c_str(), 0)) {
            std::string data(st.size, '\0');
            if (zip_fread(f, data.data(), st.size) == static_cast<zip_int64_t>(st.size))
                out = std::move(data);
            zip_fclose(f);
        }
    }
    zip_discard(za);
    return out;
}

inline std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parses a part; an empty document (and a test failure by the caller) when it does not parse.
inline bool parse(pugi::xml_document& doc, const std::string& bytes, const std::string& name) {
    auto data = part(bytes, name);
    return data && doc.load_buffer(data->data(), data->size());
}

// A run's visible text: w:t as is, w:tab as "\t", w:br as "\n".
inline std::string run_text(pugi::xml_node run) {
    std::string text;
    for (auto child : run.children()) {
        std::string name = child.name();
        if (name == "w:t")
            text += child.text().get();
        else if (name == "w:tab")
            text += "\t";
        else if (name == "w:br")
            text += "\n";
    }
    return text;
}

inline std::string paragraph_text(pugi::xml_node p) {
    std::string text;
    for (auto r : p.children("w:r")) text += run_text(r);
    return text;
}

inline std::vector<pugi::xml_node> children(pugi::xml_node parent, const char* name) {
    std::vector<pugi::xml_node> out;
    for (auto n : parent.children(name)) out.push_back(n);
    return out;
}

}  // namespace docx_reading
