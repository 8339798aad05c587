// The .xlsx reader. An input that starts like a zip file is read as the whole workbook; any
// other input becomes the worksheet of an otherwise sound workbook, so the mutations reach the
// sheet reader instead of dying at the archive's checksums.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/soil_columns.h"
#include "documents/soil_table.h"

namespace {

// The contents must outlive zip_close, which is when libzip reads them.
void add(zip_t* za, const char* name, std::string_view content) {
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    zip_int64_t index = zip_file_add(za, name, src, ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(src);
        return;
    }
    // Stored, not deflated: the fuzzer's time belongs to the reader.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
}

std::string workbook_around(const std::string& sheet) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    add(za, "_rels/.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    add(za, "xl/workbook.xml",
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheets><sheet name="a" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    add(za, "xl/_rels/workbook.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)");
    add(za, "xl/sharedStrings.xml",
        R"(<sst><si><t>省</t></si><si><r><t>氮</t></r><r><t>(mg/kg)</t></r><rPh><t>x</t></rPh></si></sst>)");
    add(za, "xl/worksheets/sheet1.xml", sheet);
    zip_close(za);
    std::string bytes;
    if (zip_source_open(out) == 0) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_source_read(out, buf, sizeof buf)) > 0)
            bytes.append(buf, static_cast<std::size_t>(n));
        zip_source_close(out);
    }
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string bytes = input.rfind("PK", 0) == 0 ? input : workbook_around(input);
    try {
        sendrilo::Sheet sheet = sendrilo::read_xlsx_bytes(bytes);
        std::vector<std::string> headers;
        if (!sheet.rows.empty())
            for (const auto& cell : sheet.rows[0].cells)
                headers.push_back(sendrilo::header_text(cell.second));
        sendrilo::guess_columns(headers);
    } catch (const sendrilo::TableError&) {
    }
    return 0;
}
