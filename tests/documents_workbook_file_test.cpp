// Every workbook is reported written only when all of it reached the disk: under a small or full
// system temp folder, a target folder running out of room, and a write of the library that fails
// part-way. Otherwise the reason is said in Chinese and the old file is untouched.

#include "documents/workbook_file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "core/formula/soil_overview.h"
#include "documents/overview_workbook.h"
#include "documents/soil_table.h"
#include "documents/summary_workbook.h"
#include "engine_fixture.h"
#include "small_disk.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace sendrilo;
using namespace sendrilo::testing;

// A failing disk under the workbook writers. The library writes its files through stdio and
// never looks at a result; a failed write(2) loses what the stream had buffered. The streamed
// workbook writes with write(2) and pwrite(2) itself. While armed, the bytes handed to stdio for
// files and to those two calls are counted, and those in [lose_from, lose_from + kBuffer) are
// lost.
namespace {
// Width of the stretch of bytes that a lost write swallows: with lose_from at 0, the bytes 0 to
// 4095 go missing.
constexpr long kBuffer = 4096;
bool armed = false;
// `written` is one running offset across the files and calls since the last reset, not a position
// in one file. A `lose_from` of -1 means count but lose nothing. Both must be set before arming,
// or offsets carry over from an earlier run.
long written = 0, lose_from = -1;

template <typename F>
F real(const char* name) {
    // RTLD_NEXT finds the definition after this program's own. Calling the plain name instead
    // would land in the replacements below and recurse without end.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

size_t real_fwrite(const void* data, size_t size, size_t n, FILE* f) {
    static auto next = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    return next(data, size, n, f);
}

// Writes what of `bytes` lies outside the lost window; false when something was lost.
bool emit(const char* bytes, long n, FILE* f) {
    // Test output on stdout and stderr is neither counted nor lost, so a printed message can't
    // shift the offsets.
    if (!armed || f == stdout || f == stderr) return real_fwrite(bytes, 1, n, f) == size_t(n);
    const long from = written, to = written + n;
    written = to;
    // Overlap of this call with the window. With lose_from 100 and a call covering 50 to 150, the
    // overlap is 100 to 150: the first 50 bytes are written and the rest dropped.
    const long lost_from = std::max(from, lose_from), lost_to = std::min(to, lose_from + kBuffer);
    // The test for a negative lose_from must stay, since a window starting at -1 would otherwise
    // overlap the first bytes written.
    if (lose_from < 0 || lost_from >= lost_to) return real_fwrite(bytes, 1, n, f) == size_t(n);
    real_fwrite(bytes, 1, lost_from - from, f);
    // What follows the hole is still written, so the file ends up shorter with its later bytes
    // moved up, much as when one stdio buffer is lost and the next gets through.
    real_fwrite(bytes + (lost_to - from), 1, to - lost_to, f);
    errno = EIO;
    return false;
}
}  // namespace

extern "C" {
// Unlike emit, a call that touches the window fails as a whole and writes nothing. Its bytes are
// counted all the same, so a repeated call would be placed further on.
ssize_t write(int fd, const void* data, size_t n) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (!armed || fd <= STDERR_FILENO) return next(fd, data, n);
    const long from = written, to = written + long(n);
    written = to;
    // Both ranges are half-open. With lose_from 4096, a call covering 0 to 4096 passes, while one
    // covering 4095 to 4097 fails.
    if (lose_from < 0 || to <= lose_from || from >= lose_from + kBuffer) return next(fd, data, n);
    errno = EIO;
    return -1;
}
// The count follows the order of the calls; the file position `at` plays no part in where the loss
// falls.
ssize_t pwrite(int fd, const void* data, size_t n, off_t at) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (!armed || fd <= STDERR_FILENO) return next(fd, data, n, at);
    const long from = written, to = written + long(n);
    written = to;
    if (lose_from < 0 || to <= lose_from || from >= lose_from + kBuffer)
        return next(fd, data, n, at);
    errno = EIO;
    return -1;
}
size_t fwrite(const void* data, size_t size, size_t n, FILE* f) {
    // A partly lost call reports 0 items, even though the bytes outside the window went through.
    return emit(static_cast<const char*>(data), long(size * n), f) ? n : 0;
}
int fputs(const char* s, FILE* f) { return emit(s, long(std::strlen(s)), f) ? 1 : EOF; }
int fputc(int c, FILE* f) {
    const char ch = static_cast<char>(c);
    // The cast to unsigned char keeps a written 0xFF byte distinct from EOF.
    return emit(&ch, 1, f) ? static_cast<unsigned char>(ch) : EOF;
}
// With fortified headers, glibc turns fprintf into this call, so replacing fprintf alone would
// miss those writes. The text is formatted into memory first because emit needs its length before
// it can place it against the window.
int __fprintf_chk(FILE* f, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = nullptr;
    const int n = ::vasprintf(&text, format, args);
    va_end(args);
    // After a failed vasprintf the pointer is undefined, so it must not be freed here.
    if (n < 0) return n;
    const bool ok = emit(text, n, f);
    std::free(text);
    return ok ? n : -1;
}
}

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each part of a workbook as the XML it means (blanks between tags dropped); the creation time
// is left out, since it differs from run to run.
std::map<std::string, std::string> parts_of(const fs::path& file) {
    std::map<std::string, std::string> parts;
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!z) return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (name == "docProps/core.xml") continue;
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        std::string bytes;
        char buf[65536];
        // An entry that can't be opened leaves `bytes` empty. That fails to parse and is recorded
        // as unreadable, so the part shows up in the comparison instead of vanishing.
        for (zip_int64_t n; f && (n = zip_fread(f, buf, sizeof buf)) > 0;)
            bytes.append(buf, static_cast<std::size_t>(n));
        if (f) zip_fclose(f);
        pugi::xml_document doc;
        if (auto res = doc.load_buffer(bytes.data(), bytes.size()); !res) {
            parts[name] = "unreadable " + std::string(res.description()) + " at " + bytes.substr(res.offset > 40 ? res.offset - 40 : 0, 80);
            continue;
        }
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw);
        parts[name] = out.str();
    }
    zip_close(z);
    return parts;
}

// "" when both hold the same parts; else the first part that differs, around the difference.
std::string difference(const std::map<std::string, std::string>& a,
                       const std::map<std::string, std::string>& b) {
    for (const auto& [name, xml] : a) {
        auto other = b.find(name);
        if (other == b.end()) return name + " missing";
        if (other->second == xml) continue;
        std::size_t at = 0;
        while (at < xml.size() && at < other->second.size() && xml[at] == other->second[at]) ++at;
        // Shows up to 80 bytes before the mismatch: one at 200 prints from 120, one at 30 from the
        // start. `from` never passes the end of either text, so substr can't throw.
        const std::size_t from = at > 80 ? at - 80 : 0;
        return name + ": " + xml.substr(from, 160) + "\n  vs " + other->second.substr(from, 160);
    }
    // By now the parts of `a` have all been found equal in `b`, so unequal sizes mean that `b`
    // holds extra ones.
    return a.size() == b.size() ? "" : "a part more";
}

// The three workbooks the program writes, each from a small fixture with texts and numbers.
struct Writer {
    const char* name;
    std::function<SaveResult(const fs::path&)> write;
};

std::vector<Writer> writers() {
    // One header row plus the 40 below makes 41 rows, a number the cell count in a later test
    // relies on.
    TableRows table(1);
    for (const auto& column : export_columns()) table[0].push_back(column);
    for (int r = 0; r < 40; ++r) {
        TableRow row;
        // The first seven columns get text and the others numbers: row 2, column 8 holds 2 * 0.25
        // + 8 = 8.5.
        for (std::size_t c = 0; c < export_columns().size(); ++c)
            row.push_back(c < 7 ? Json("张庄村第" + std::to_string(r) + "组")
                                : Json(r * 0.25 + static_cast<double>(c)));
        table.push_back(row);
    }
    FormulaSummary summary;
    summary.columns = {{"氮肥", "㎏/亩", true}, {"有机肥", "㎏/亩", false}};
    for (int r = 0; r < 30; ++r) {
        SummaryPlot p;
        p.record = r + 1;
        p.location = {Json("山东"), Json("临沂"), Json("沂南"), Json("岸堤"), Json("张庄"),
                      Json("一组"), Json(std::to_string(r))};
        p.目标产量 = 450.0;
        p.pH = 6.5;
        p.有机质 = "微量";
        p.amounts = {SummaryAmount{"尿素", 12.5 + r}, SummaryAmount{"", 2000.0}};
        p.cost_per_mu = 30.0 + r;
        summary.plots.push_back(p);
    }
    // The figures agree with the plots above: 12.5 + r for r from 0 to 29 runs from 12.5 to 41.5
    // with mean 27.0, and 27.0 * 2.6 is 70.2.
    summary.uses = {{"尿素", "㎏/亩", 30, 12.5, 27.0, 41.5, 2.6, 70.2}};
    Engine e;
    std::vector<std::size_t> positions(e.state.bank.records()->size());
    // Selects the whole bank by listing each record's index.
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    const auto overview = 土壤概况统计(e.state.bank.content(), "花生", positions);
    // The lambdas capture by value because they outlive the locals of this function.
    return {
        {"耕地参数表", [table](const fs::path& f) { return write_soil_workbook(table, f); }},
        {"配方汇总", [summary](const fs::path& f) { return write_summary_workbook(summary, f); }},
        {"土壤概况",
         [overview](const fs::path& f) { return write_overview_workbook(overview, "概况", f); }},
    };
}

// Hidden files are listed too, so a leftover temporary file raises the count. The order is
// unspecified.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

// Redirects TMPDIR for the lifetime of the object and puts the former value back on destruction,
// also when a failed assertion leaves the test early. An empty old_ makes it remove the variable.
struct TempFolderPointer {
    explicit TempFolderPointer(const fs::path& folder) {
        if (const char* old = ::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempFolderPointer() {
        if (old_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", old_.c_str(), 1);
    }
    std::string old_;
};

}  // namespace

TEST(WorkbookFile, AFullSystemTempFolderDoesNotCutTheWorkbookShort) {
    SmallDisk tmp(64 << 10);
    if (!tmp.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    tmp.fill_leaving(0);
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const TempFolder clean, out;
        // The reference copy is written before TMPDIR is redirected, so it doesn't depend on the
        // full disk.
        ASSERT_TRUE(w.write(clean / "a.xlsx"));
        const TempFolderPointer pointer(tmp.path());
        const SaveResult r = w.write(out / "a.xlsx");
        ASSERT_TRUE(r) << r.reason;
        EXPECT_EQ(difference(parts_of(out / "a.xlsx"), parts_of(clean / "a.xlsx")), "");
        EXPECT_EQ(files_in(out.path()).size(), 1u);
    }
}

TEST(WorkbookFile, ATargetFolderRunningOutOfRoomKeepsTheOldWorkbook) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const TempFolder clean;
        ASSERT_TRUE(w.write(clean / "a.xlsx"));
        const auto whole = parts_of(clean / "a.xlsx");
        const std::size_t size = fs::file_size(clean / "a.xlsx");
        // From no room at all to room for the workbook but hardly for the library's parts.
        for (std::size_t left : {std::size_t{0}, size / 2, size, size + 8192, 3 * size}) {
            SCOPED_TRACE(left);
            // A fresh disk for each size, so that no earlier attempt affects the room left.
            SmallDisk disk(512 << 10);
            if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
            const fs::path file = disk / "a.xlsx";
            // The old file must exist before the disk is filled. The temporary stream closes at
            // the end of the statement, which puts the text on disk.
            std::ofstream(file) << "old";
            disk.fill_leaving(left);
            const SaveResult r = w.write(file);
            // Which sizes suffice is left open. What is checked is that success means a whole
            // workbook and failure an untouched old one.
            if (r) {
                EXPECT_EQ(difference(parts_of(file), whole), "");
            } else {
                EXPECT_NE(r.reason.find(file.string() + " 未保存"), std::string::npos) << r.reason;
                EXPECT_EQ(slurp(file), "old");
            }
            EXPECT_EQ(files_in(disk.path()).size(), 2u);  // the workbook and the filler
        }
    }
}

TEST(WorkbookFile, ALostWriteAnywhereIsNeverReportedWritten) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const TempFolder clean;
        // A counting run without loss, to learn how many bytes one write of this workbook
        // produces.
        written = 0, lose_from = -1, armed = true;
        const SaveResult first = w.write(clean / "a.xlsx");
        armed = false;
        ASSERT_TRUE(first) << first.reason;
        const long bytes = written;
        // More than 8192 bytes also keeps the step bytes / 97 below at 84 or more, so the loop
        // can't stall on a zero step.
        ASSERT_GT(bytes, 2 * kBuffer) << bytes;  // the streamed workbook is compressed small
        const auto whole = parts_of(clean / "a.xlsx");
        // About a hundred places spread over all of the library's writes, the first byte too.
        for (long at = 0; at < bytes; at += bytes / 97) {
            SCOPED_TRACE(at);
            const TempFolder out;
            const fs::path file = out / "a.xlsx";
            // Written before arming, so these bytes are neither counted nor lost.
            std::ofstream(file) << "old";
            written = 0, lose_from = at, armed = true;
            const SaveResult r = w.write(file);
            // Disarmed before the checks, so that nothing they write is counted or lost.
            armed = false;
            EXPECT_FALSE(r);
            if (!r) {
                EXPECT_NE(r.reason.find(file.string() + " 未保存"), std::string::npos) << r.reason;
                EXPECT_EQ(slurp(file), "old");
            }
            EXPECT_EQ(files_in(out.path()).size(), 1u);
        }
    }
}

TEST(WorkbookFile, AKilledWritesLeftoverGoesWithTheNextWrite) {
    const TempFolder tmp;
    // A hidden sibling named after the target, with a random-looking ending. Writing a.xlsx has to
    // remove it.
    std::ofstream(tmp / ".a.xlsx.tmp-Ab12Cd") << "half a workbook";
    ASSERT_TRUE(writers().front().write(tmp / "a.xlsx"));
    EXPECT_EQ(files_in(tmp.path()), std::vector<fs::path>{tmp / "a.xlsx"});
}

TEST(WorkbookFile, TheCheckFindsACellOrAClosingTagMissing) {
    const TempFolder tmp;
    const Writer w = writers().front();
    ASSERT_TRUE(w.write(tmp / "a.xlsx"));
    const std::size_t cells = 41 * export_columns().size();
    EXPECT_EQ(workbook_damage(tmp / "a.xlsx", {cells}), "");
    // Asking for one cell more than was written stands in for a workbook that lost a cell.
    EXPECT_NE(workbook_damage(tmp / "a.xlsx", {cells + 1}), "");
    EXPECT_NE(workbook_damage(tmp / "a.xlsx", {cells, 1}), "");  // a sheet that is not there
    // A zip keeps its directory at the end, so a copy cut after 2000 bytes has lost it.
    std::ofstream(tmp / "b.xlsx") << slurp(tmp / "a.xlsx").substr(0, 2000);
    EXPECT_NE(workbook_damage(tmp / "b.xlsx", {cells}), "");
}

TEST(WorkbookFile, CharactersXmlCannotHoldAreReplacedAndCounted) {
    const TempFolder tmp;
    // U+FFFE, U+FFFF and the control character 0x01 are not allowed in XML 1.0. The fourth text is
    // valid and must not be counted.
    TableRows table{{Json("张\xEF\xBF\xBE庄"), Json("李\xEF\xBF\xBF"), Json("王\x01村"), Json("好")}};
    WorkbookFile book(tmp / "a.xlsx", true);
    WorkbookSheet& sheet = book.add_sheet("表");
    for (std::size_t c = 0; c < table[0].size(); ++c)
        sheet.text(0, c, table[0][c].get<std::string>());
    EXPECT_EQ(book.replaced_texts(), 3u);
    // This local hides the byte counter of the same name.
    const SaveResult written = book.finish();
    ASSERT_TRUE(written);
    // The note names the first affected cell, counted from 1: row 0, column 0 appears as row 1,
    // column A. The wording from “含有” on is not compared.
    EXPECT_EQ(written.note.substr(0, written.note.find("含有")), "“表”第 1 行 A 列等 3 个单元格");
    const auto parts = parts_of(tmp / "a.xlsx");
    const std::string& xml = parts.at("xl/worksheets/sheet1.xml");
    // The two noncharacters become U+FFFD, while the control character becomes a space.
    EXPECT_NE(xml.find("张\xEF\xBF\xBD庄"), std::string::npos) << xml;
    EXPECT_NE(xml.find("李\xEF\xBF\xBD"), std::string::npos) << xml;
    EXPECT_NE(xml.find("王 村"), std::string::npos) << xml;
}
