#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "commands/soil_export.h"
#include "commands/soil_records.h"
#include "documents/soil_table.h"
#include "core/databank/startup.h"
#include "engine_fixture.h"
#include "temp_folder.h"

namespace sendrilo {
namespace {

namespace fs = std::filesystem;

struct ExportCase {
    const char* name;
    bool choose_folder;
    bool folder_exists;
    bool open_succeeds;
    bool workbook_written;
    std::size_t errors;  // "打开文件错误" boxes
};

TEST(ExportCommand, SavesFirstThenWritesAndOpensTheWorkbook) {
    const std::vector<ExportCase> cases{
        {"written and opened", true, true, true, true, 0},
        {"folder chooser cancelled", false, true, true, false, 0},
        {"opening fails", true, true, false, true, 1},
        {"folder cannot be written", true, false, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempFolder tmp;
        const fs::path& dir = tmp.path();
        fs::create_directories(dir / "data");
        testing::Engine e;
        e.state.back_path = dir / "data";
        e.state.bank_path = dir / "data" / "data_bank_施肥.txt";
        e.state.record_path = dir / "data" / "当前记录位置备份.txt";
        e.bank()["土壤养分"][0]["钾"] = "<0.1";
        e.bank()["土壤养分"][0]["氮"] = "60";
        fs::path folder = c.folder_exists ? dir : dir / "没有";
        e.dialogs.folders.push_back(c.choose_folder ? std::optional(folder) : std::nullopt);
        e.dialogs.open_succeeds = c.open_succeeds;

        export_records(e.w.state, e.w.dialogs);

        // The data bank is saved before the folder is asked for, with the converted values.
        auto saved = json_parse(*read_file(e.state.bank_path));
        ASSERT_TRUE(saved);
        EXPECT_EQ((*saved)["土壤养分"][0]["氮"], 60.0);
        EXPECT_EQ((*saved)["土壤养分"][0]["钾"], "<0.1");
        fs::path file = folder / kExportFileName;
        EXPECT_EQ(fs::exists(file), c.workbook_written);
        if (c.workbook_written) {
            Sheet sheet = read_xlsx_sheet(file);
            EXPECT_EQ(sheet.rows.size(), e.bank()["土壤养分"].size() + 1);
        }
        std::size_t errors = 0;
        for (const auto& m : e.dialogs.messages) errors += m.title == "打开文件错误";
        EXPECT_EQ(errors, c.errors);
        // A written workbook is reported with its count.
        EXPECT_EQ(e.dialogs.messages.size(), c.errors + (c.workbook_written ? 1u : 0u));
        if (c.workbook_written) {
            EXPECT_EQ(e.dialogs.messages[0].text,
                      "已导出 " + std::to_string(e.bank()["土壤养分"].size()) + " 条记录到“" +
                          file.string() + "”。");
        }
        EXPECT_EQ(e.dialogs.opened.size(), c.workbook_written ? 1u : 0u);
    }
}

// A data bank that cannot be saved (a read-only data folder) does not stop the export, which
// writes elsewhere; the result says so, and what the workbook could not hold.
TEST(ExportCommand, AnUnsavedDataBankAndReplacedCharactersAreSaidBesideTheExport) {
    const testing::TempFolder tmp;
    const fs::path& dir = tmp.path();
    testing::Engine e;
    e.state.back_path = dir;
    e.state.bank_path = dir / "没有" / "data_bank_施肥.txt";
    e.state.record_path = dir / "当前记录位置备份.txt";
    e.bank()["土壤养分"][0]["村"] = "张\xEF\xBF\xBE庄";
    e.bank()["土壤养分"][1]["屯"] = "李\x01";
    e.dialogs.folders.push_back(dir);
    export_records(e.w.state, e.w.dialogs);
    ASSERT_EQ(e.dialogs.messages.size(), 1u);
    EXPECT_EQ(e.dialogs.messages[0].kind, "warning");
    const std::string& text = e.dialogs.messages[0].text;
    EXPECT_NE(text.find("已导出 "), std::string::npos) << text;
    EXPECT_NE(text.find("\n“耕地参数表”第 2 行“村”列等 2 个单元格含有工作簿无法保存的字符"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n数据库未能保存（"), std::string::npos) << text;
    ASSERT_TRUE(fs::exists(dir / kExportFileName));
    EXPECT_EQ(read_xlsx_sheet(dir / kExportFileName).rows.size(), e.bank()["土壤养分"].size() + 1);

    // Cancelled in the progress dialog: an earlier workbook stays, nothing else is left.
    e.state.bank_path = dir / "data_bank_施肥.txt";
    e.dialogs.messages.clear();
    e.dialogs.opened.clear();
    e.dialogs.folders.push_back(dir);
    std::ofstream(dir / kExportFileName) << "旧文件";
    std::size_t calls = 0;
    export_records(e.w.state, e.w.dialogs, [&](std::size_t done, std::size_t total) {
        ++calls;
        EXPECT_LE(done, total);
        return false;
    });
    EXPECT_EQ(calls, 1u);
    EXPECT_TRUE(e.dialogs.messages.empty());
    EXPECT_TRUE(e.dialogs.opened.empty());
    EXPECT_EQ(*read_file(dir / kExportFileName), "旧文件");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 4u);  // data bank, backup history, record position, old workbook
}

TEST(ExportCommand, ExportWithoutDialogs) {
    const testing::TempFolder tmp;
    const fs::path& dir = tmp.path();
    testing::Engine e;
    e.state.back_path = dir;
    e.state.bank_path = dir / "data_bank_施肥.txt";
    e.state.record_path = dir / "当前记录位置备份.txt";
    ASSERT_TRUE(export_soil_table(e.state, dir));
    EXPECT_TRUE(fs::exists(dir / kExportFileName));
    EXPECT_TRUE(fs::exists(e.state.bank_path));
    EXPECT_FALSE(export_soil_table(e.state, dir / "没有"));
}

// A detection limit is exported as written, so that a re-import reads it back; a text that is
// no result is left out.
TEST(ExportCommand, DetectionLimitsAreWrittenAsTheirText) {
    testing::Engine e;
    e.bank()["土壤养分"][0]["磷"] = "<0.05";
    e.bank()["土壤养分"][0]["钾"] = "abc";
    const auto table = 耕地参数表(e.state);
    ASSERT_GE(table.size(), 2u);
    auto column = [&](const char* key) {
        for (std::size_t c = 0; c < table[0].size(); ++c)
            if (table[0][c] == Json(key)) return c;
        ADD_FAILURE() << key;
        return std::size_t{0};
    };
    EXPECT_EQ(table[1][column("磷")], Json("<0.05"));
    EXPECT_EQ(table[1][column("钾")], Json(""));
}

}  // namespace
}  // namespace sendrilo
