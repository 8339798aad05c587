// The command-line program end to end: the built binary over a data folder in a temporary
// folder, seeded from the shipped data bank.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_running.h"
#include "core/databank/data_lock.h"
#include "core/databank/startup.h"
#include "core/formula/batch_formula.h"
#include "core/presenters/fertilizer_panel.h"
#include "core/presenters/formula.h"
#include "core/presenters/work_form.h"
#include "core/presenters/work_window_open.h"
#include "documents/formula_docx.h"
#include "documents/soil_table.h"
#include "tests/test_doubles.h"

namespace fs = std::filesystem;
using namespace sendrilo;
using namespace sendrilo::testing;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class CliProgram : public CliFolder {
  protected:
    std::set<std::string> files_in(const fs::path& dir) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }
};

const std::string kPrecise = "花生施肥精准配方及施用方法";

TEST_F(CliProgram, BatchOverVillageWritesOneDocumentPerPlotAndNumbersRepeatedNames) {
    // A second test of the first plot, under the same location: its document must not replace
    // the first one.
    Json b = seed_bank();
    Json again = b["土壤养分"][0];
    again["氮"] = 42.0;
    b["土壤养分"].push_back(again);
    bank(b);
    const std::string before = slurp(data / "data_bank_施肥.txt");

    Outcome r = run({"formula", "--where", "村=东山村", "--out", (root / "docs").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress line when stderr is no terminal
    const std::string one = kPrecise + "(山东省临沂市莒南县大店镇东山村一组1号地)";
    const std::string two = kPrecise + "(山东省临沂市莒南县大店镇东山村二组2号地)";
    std::set<std::string> expected{one + ".docx", two + ".docx", one + "-17.docx"};
    EXPECT_EQ(files_in(root / "docs"), expected);
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{(root / "docs" / (one + ".docx")).string(),
                                        (root / "docs" / (two + ".docx")).string(),
                                        (root / "docs" / (one + "-17.docx")).string()}));
    for (const auto& name : expected)
        EXPECT_EQ(slurp(root / "docs" / name).substr(0, 2), "PK") << name;

    // A formula run never saves: no snapshot, no record position, the data bank as it was.
    EXPECT_EQ(slurp(data / "data_bank_施肥.txt"), before);
    EXPECT_FALSE(fs::exists(data / "data_bank_施肥备份.txt"));
    EXPECT_FALSE(fs::exists(data / "当前记录位置备份.txt"));
}

// What the work window gives for the same record and the same user actions.
struct EngineCase {
    std::vector<std::string> args;
    long long record;
    int kind;
    void (*actions)(WorkWindow&);
    bool without_critical_values = false;  // a data bank whose "临界养分" lacks the crop
};

void pick(WorkWindow& w, const char* field, const std::string& name) {
    w.form.set_text(field, name);
    if (const PanelSlot* slot = panel_slot(field))
        panel_pick(w, *slot);
    else if (std::string_view(field) == "肥料形态")
        choose_fertilizer_form(w);
    else if (std::string_view(field) == "养分含量")
        choose_content_type(w);
}

// A work window opened on `record` of the data folder.
struct OpenWindow {
    AppState state;
    MemoryForm form;
    ScriptedDialogs dialogs;
    CapturingDocumentSink sink;
    WorkWindow w{state, form, dialogs, sink};
    OpenWindow(const fs::path& root, const fs::path& data, long long record) {
        start_up(state, {root, root, {}, data, {}});
        state.current_record_index = record - 1;
        work_window_open(w);
    }
};

// The document of a work window opened on `record` after `actions` and a formula button.
FormulaDocument window_formula(const fs::path& root, const fs::path& data, long long record,
                               int kind, const std::function<void(WorkWindow&)>& actions) {
    OpenWindow o(root, data, record);
    actions(o.w);
    if (kind == 0)
        精准配方(o.w);
    else
        快捷配方(o.w);
    EXPECT_EQ(o.sink.documents.size(), 1u);
    return o.sink.documents.empty() ? FormulaDocument{} : o.sink.documents[0];
}

Json table_of(const FormulaDocument& doc) {
    Json table = Json::array();
    for (const auto& row : doc.data_list) table.push_back(Json(row));
    return table;
}

// `--pick 氮肥=尿素` sets the slot's fertiliser in the request; the window's pick goes through the
// combo box. Every slot and every entry of its list gives the same plan both ways, in both kinds.
TEST_F(CliProgram, PickAgreesWithTheWindowsPickInEverySlot) {
    for (long long record : {1, 3}) {
        OpenWindow shown(root, data, record);
        for (const PanelSlot& slot : fertilizer_panel()) {
            if (!slot.nutrient) continue;
            for (const std::string& name : shown.form.choices(slot.combo)) {
                const std::string pick_text = std::string(slot.combo) + "=" + name;
                for (int kind : {0, 1}) {
                    SCOPED_TRACE(pick_text + (kind ? " quick" : " precise"));
                    Outcome r = run({"formula", "--json", "--record", std::to_string(record),
                                     "--kind", kind ? "quick" : "precise", "--pick", pick_text});
                    ASSERT_EQ(r.status, 0) << r.err;
                    auto got = json_lines(r.out);
                    ASSERT_EQ(got.size(), 1u);
                    const FormulaDocument doc =
                        window_formula(root, data, record, kind, [&](WorkWindow& v) {
                            pick(v, slot.combo, name);
                        });
                    EXPECT_EQ(json_dump(got[0]["肥料配方"]), json_dump(table_of(doc)));
                }
            }
        }
    }
}

TEST_F(CliProgram, JsonAgreesWithTheWorkWindow) {
    const EngineCase cases[] = {
        {{"--record", "1"}, 1, 0, [](WorkWindow&) {}},
        {{"--record", "5", "--kind", "quick", "--yield", "500"},
         5,
         1,
         [](WorkWindow& w) { w.form.set_text("目标产量", "500"); }},
        {{"--record", "9", "--form", "液态肥", "--pick", "氮肥=尿素硝铵溶液"},
         9,
         0,
         [](WorkWindow& w) {
             pick(w, "肥料形态", "液态肥");
             pick(w, "氮肥", "尿素硝铵溶液");
         }},
        {{"--record", "2", "--pick", "特种肥料=ARC菌剂", "--spacing", "0.45,0.10", "--set",
          "有效氮=30", "--pick", "磷肥=过磷酸钙"},
         2,
         0,
         [](WorkWindow& w) {
             pick(w, "特种肥料", "ARC菌剂");
             w.form.set_text("行穴距", "0.45,0.10");
             w.form.set_text("有效氮", "30");
             pick(w, "磷肥", "过磷酸钙");
         }},
        // The record is shown whether or not the crop has critical values; the command line
        // runs the batch, so window, batch and command line agree.
        {{"--record", "2"}, 2, 0, [](WorkWindow&) {}, true},
    };
    for (const auto& c : cases) {
        if (c.without_critical_values) {
            Json b = seed_bank();
            b["临界养分"].erase("花生");
            bank(b);
        }
        std::vector<std::string> args{"formula", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        auto got = json_lines(r.out);
        ASSERT_EQ(got.size(), 1u);

        const FormulaDocument doc = window_formula(root, data, c.record, c.kind, c.actions);
        const Json table = table_of(doc);
        Json expected = {{"记录", c.record},           {"地点", doc.地点},
                         {"标题", formula_title(doc)}, {"目标产量", doc.目标产量},
                         {"肥料配方", table},          {"注意事项", doc.注意事项},
                         {"施肥方法", doc.施肥方法},   {"文件", nullptr}};
        EXPECT_EQ(json_dump(got[0]), json_dump(expected)) << c.args[1];
    }
}

TEST_F(CliProgram, EachRecordOfABatchStartsAsItsOwnRun) {
    // 特种肥料 toggles: a choice list carried over from the record before would drop ARC菌剂 again.
    Outcome batch =
        run({"formula", "--where", "乡=大店镇", "--json", "--pick", "特种肥料=ARC菌剂"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    auto lines_of_batch = lines(batch.out);
    ASSERT_EQ(lines_of_batch.size(), 4u);
    for (int n = 1; n <= 4; ++n) {
        Outcome one =
            run({"formula", "--record", std::to_string(n), "--json", "--pick", "特种肥料=ARC菌剂"});
        EXPECT_EQ(lines_of_batch[n - 1] + "\n", one.out) << n;
    }
}

TEST_F(CliProgram, JsonLineFormAndTheDefaultYield) {
    Outcome r = run({"formula", "--record", "3", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Readable UTF-8, the separators of the data bank file, floats with their ".0".
    EXPECT_EQ(r.out.rfind("{\"记录\": 3, \"地点\": \"山东省临沂市莒南县大店镇西岭村一组1号地\", "
                          "\"标题\": \"" +
                              kPrecise + "\", \"目标产量\": 450.0, \"肥料配方\": [[",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\"文件\": null}\n"), std::string::npos);
}

TEST_F(CliProgram, StoppedFormulaDoesNotStopTheBatch) {
    // Without urea phosphate the alkaline plots (pH 8.0 and above) cannot be planned.
    Json b = seed_bank();
    b["肥料养分"]["百分比(%)"].erase("磷酸脲");
    bank(b);
    Outcome r =
        run({"formula", "--where", "县=正阳县", "--json", "--out", (root / "docs").string()});
    EXPECT_EQ(r.status, 1);
    auto got = json_lines(r.out);
    ASSERT_EQ(got.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i]["记录"], 9 + static_cast<int>(i));
        bool alkaline = i == 0 || i == 2;  // pH 8.3 and 8.4
        EXPECT_EQ(got[i].contains("提醒"), alkaline) << got[i].dump();
        if (alkaline) {
            EXPECT_EQ(got[i].size(), 2u);
            EXPECT_EQ(got[i]["提醒"]["标题"], "施肥配方计算终止！");
            EXPECT_NE(got[i]["提醒"]["内容"].get<std::string>().find("磷酸脲"), std::string::npos);
        } else {
            EXPECT_TRUE(fs::exists(got[i]["文件"].get<std::string>()));
        }
    }
    EXPECT_EQ(files_in(root / "docs").size(), 2u);
}

// A document that cannot be put under its name is not reported written: its line has no file,
// the error names it and the run fails; the other plots keep their documents and lines.
TEST_F(CliProgram, ADocumentNotWrittenIsNotReportedAsWritten) {
    const std::string one = kPrecise + "(山东省临沂市莒南县大店镇东山村一组1号地).docx";
    const std::string two = kPrecise + "(山东省临沂市莒南县大店镇东山村二组2号地).docx";
    fs::create_directories(root / "docs" / two);
    Outcome r =
        run({"formula", "--where", "村=东山村", "--json", "--out", (root / "docs").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("该路径是一个文件夹，" + (root / "docs" / two).string() + " 未保存"),
              std::string::npos)
        << r.err;
    auto got = json_lines(r.out);
    ASSERT_EQ(got.size(), 2u) << r.out;
    EXPECT_EQ(got[0]["文件"], (root / "docs" / one).string());
    EXPECT_EQ(got[1]["文件"], nullptr);
    EXPECT_TRUE(fs::is_regular_file(root / "docs" / one));
    EXPECT_TRUE(fs::is_directory(root / "docs" / two));
}

// A plot without soil values stops (exit status 1) unless --allow-missing counts them as 0;
// then its text and document name them, and a plot without a location gets its number.
TEST_F(CliProgram, PlotsMissingSoilValuesNeedLeave) {
    Json b = seed_bank();
    for (const char* level : {"省", "市", "县", "乡", "村", "屯", "地块"}) b["土壤养分"][1][level] = "";
    b["土壤养分"][1].erase("磷");
    b["土壤养分"][1]["钾"] = 0;
    bank(b);
    Outcome skipped = run({"formula", "--record", "2"});
    EXPECT_EQ(skipped.status, 1);
    EXPECT_EQ(skipped.out, "");
    EXPECT_NE(skipped.err.find("记录 2：提醒：缺少化验值：有效磷、有效钾"), std::string::npos)
        << skipped.err;

    Outcome counted = run({"formula", "--record", "2", "--allow-missing"});
    EXPECT_EQ(counted.status, 0) << counted.err;
    EXPECT_NE(counted.out.find("\n注：以下化验值缺失，按 0 计算：有效磷、有效钾\n"), std::string::npos)
        << counted.out;
    Outcome written =
        run({"formula", "--record", "2", "--allow-missing", "--out", (root / "docs").string()});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(files_in(root / "docs"),
              (std::set<std::string>{kPrecise + "(第2条记录).docx"}));
    // The plots that have their values are not asked about.
    EXPECT_EQ(run({"formula", "--record", "1"}).status, 0);
}

// Texts from an imported table reach the terminal as text: no escape sequence, bell or other
// control character acts on it, in either form.
TEST_F(CliProgram, RecordsNeverPrintControlCharacters) {
    Json b = seed_bank();
    b["土壤养分"] = Json::array({Json{{"省", "\x1b[2J\x1b]0;假标题\x07山东"},
                                       {"市", "临\xC2\x9B" "31m沂\x7f"},
                                       {"县", "莒南\t县"}, {"氮", 60.0}, {"pH", 6.5}}});
    bank(b);
    for (const char* form : {"table", "json"}) {
        SCOPED_TRACE(form);
        Outcome r = std::string(form) == "json" ? run({"records", "--json"}) : run({"records"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (unsigned char c : r.out)
            EXPECT_TRUE(c >= 0x20 || c == '\t' || c == '\n') << static_cast<int>(c);
        EXPECT_EQ(r.out.find("\x7f"), std::string::npos);
        EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
        EXPECT_NE(r.out.find("\\u001b[2J"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("山东"), std::string::npos) << r.out;
    }
    // Nor where another command shows such a text: a formula's location, a questionable cell
    // of a file being imported.
    const fs::path table = root / "化验.csv";
    std::ofstream(table) << "省,地块,氮\n山东,1,\x1b[31m高\n";
    for (const Outcome& r : {run({"formula", "--record", "1", "--allow-missing"}),
                             run({"import", "--dry-run", table.string()})}) {
        for (unsigned char c : r.out + r.err)
            EXPECT_TRUE(c >= 0x20 || c == '\t' || c == '\n') << static_cast<int>(c) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("\\u001b["), std::string::npos) << r.out << r.err;
    }
}

TEST_F(CliProgram, RecordsListAndFilter) {
    Outcome table = run({"records", "--where", "市=临沂", "--where", "屯=二组"});
    ASSERT_EQ(table.status, 0) << table.err;
    auto rows = lines(table.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].rfind("记录\t省\t市\t县\t乡\t村\t屯\t地块\t氮\t", 0), 0u);
    EXPECT_EQ(rows[1].rfind("2\t山东省\t临沂市\t莒南县\t大店镇\t东山村\t二组\t2号地\t123.7\t", 0),
              0u)
        << rows[1];
    EXPECT_EQ(rows[2].rfind("4\t", 0), 0u);

    Outcome json = run({"records", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    auto got = json_lines(json.out);
    const Json seed = seed_bank()["土壤养分"];
    ASSERT_EQ(got.size(), seed.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        Json expected = {{"记录", i + 1}};
        for (auto it = seed[i].begin(); it != seed[i].end(); ++it) expected[it.key()] = it.value();
        EXPECT_EQ(json_dump(got[i]), json_dump(expected));
    }
}

TEST_F(CliProgram, ImportExportRoundTrip) {
    Outcome exported = run({"export", (root / "out").string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_TRUE(fs::exists(root / "out" / "耕地参数表.xlsx"));
    // The export saves first, with its snapshot.
    EXPECT_EQ(lines(run({"backups"}).out).size(), 1u);

    // A second data folder without records takes them all back; a second import skips them all.
    Json empty = seed_bank();
    empty["土壤养分"] = Json::array();
    const fs::path other = root / "other";
    bank(empty, other);
    const std::string missing = (root / "missing.xlsx").string();
    Outcome first = run({"import", (root / "out" / "耕地参数表.xlsx").string(), missing}, other);
    EXPECT_EQ(first.status, 1);  // one of the files gave nothing
    EXPECT_NE(first.out.find("已导入 16 条记录（跳过 0 条）"), std::string::npos) << first.out;
    EXPECT_NE(first.err.find(missing + "：未导入任何记录"), std::string::npos) << first.err;
    Outcome second = run({"import", (root / "out" / "耕地参数表.xlsx").string()}, other);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("没有追加任何记录（追加 0 条，跳过 16 条）"), std::string::npos);
    EXPECT_EQ(slurp(other / "当前记录位置备份.txt"), "[15]");

    auto mine = json_lines(run({"records", "--json"}).out);
    auto theirs = json_lines(run({"records", "--json"}, other).out);
    ASSERT_EQ(mine.size(), theirs.size());
    for (std::size_t i = 0; i < mine.size(); ++i)
        for (const auto& key : export_columns()) EXPECT_EQ(mine[i][key], theirs[i][key]) << key;
}

// A county table: --dry-run shows the mapping and stores nothing; --map corrects it; success is
// told only after the save, and a failed save says so and leaves the data bank as it was.
TEST_F(CliProgram, ImportDryRunMapAndFailedSave) {
    const std::string table = (fs::path(SENDRILO_TEST_DATA) / "soil_county.xlsx").string();
    const std::string before = slurp(data / "data_bank_施肥.txt");
    Outcome dry = run({"import", table, "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("将追加 2 条记录"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("速效钾(mg/kg) → 钾"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("全氮 不是碱解氮，未导入"), std::string::npos) << dry.out;
    EXPECT_EQ(slurp(data / "data_bank_施肥.txt"), before);

    EXPECT_EQ(run({"import", table, "--map", "钾"}).status, 2);
    Outcome mapped = run({"import", table, "--dry-run", "--map", "缓效钾=钾", "--map", "组=-"});
    EXPECT_NE(mapped.out.find("缓效钾(mg/kg) → 钾"), std::string::npos) << mapped.out;
    EXPECT_NE(mapped.out.find("组：选择了不导入"), std::string::npos) << mapped.out;

    // The history file cannot be written: the snapshot before the import fails, so nothing is
    // imported and the data bank stays as it was.
    fs::create_directories(data / "data_bank_施肥备份.txt");
    Outcome failed = run({"import", table});
    EXPECT_NE(failed.status, 0);
    EXPECT_EQ(failed.out.find("已导入"), std::string::npos) << failed.out;
    EXPECT_NE(failed.err.find("导入前未能备份当前数据"), std::string::npos) << failed.err;
    EXPECT_EQ(slurp(data / "data_bank_施肥.txt"), before);

    // Only the record position cannot be written: the records are saved, and that is said.
    fs::remove_all(data / "data_bank_施肥备份.txt");
    fs::remove(data / "当前记录位置备份.txt");  // written by the refused import, which changed nothing
    fs::create_directories(data / "当前记录位置备份.txt");
    Outcome done = run({"import", table});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(done.out.find(table + "：已导入 2 条记录（跳过 0 条）\n") == 0) << done.out;
    EXPECT_NE(done.err.find("记录已导入并保存，但当前记录位置未能保存"), std::string::npos)
        << done.err;
    EXPECT_EQ(done.err.find("未能保存，没有导入"), std::string::npos) << done.err;
    EXPECT_NE(slurp(data / "data_bank_施肥.txt"), before);
}

TEST_F(CliProgram, WritersStartedTogetherLoseNothing) {
    // Six imports into one data folder at once: each must find the others' records saved.
    const int kRuns = 6;
    std::string script;
    for (int i = 0; i < kRuns; ++i) {
        Json records = Json::array();
        for (int j = 0; j < 3; ++j)
            records.push_back(Json{{"省", "并发"}, {"地块", std::to_string(i) + "-" + std::to_string(j)}});
        const fs::path file = root / ("import" + std::to_string(i) + ".txt");
        spit(file, json_dump(records));
        const std::string n = std::to_string(i);
        script += "(HOME=" + quoted(root.string()) + " " + quoted(SENDRILO_CLI) + " --data-dir " +
                  quoted(data.string()) + " import " + quoted(file.string()) + " >" +
                  quoted((root / ("out" + n)).string()) + " 2>&1; echo $? >" +
                  quoted((root / ("status" + n)).string()) + ") & ";
    }
    script += "wait";
    ASSERT_EQ(std::system(("cd " + quoted(root.string()) + " && " + script).c_str()), 0);
    for (int i = 0; i < kRuns; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(slurp(root / ("status" + n)), "0\n") << slurp(root / ("out" + n));
        EXPECT_NE(slurp(root / ("out" + n)).find("已导入 3 条记录"), std::string::npos);
    }
    auto records = json_lines(run({"records", "--json"}).out);
    EXPECT_EQ(records.size(), 16u + 3u * kRuns);
    // Each import keeps the data before it, then saves with a snapshot.
    EXPECT_EQ(lines(run({"backups"}).out).size(), static_cast<std::size_t>(2 * kRuns));
}

TEST_F(CliProgram, BusyDataFolderWaitsThenExitsWithStatusThree) {
    const std::string before = slurp(data / "data_bank_施肥.txt");
    spit(root / "extra.txt", R"([{"省": "等待", "地块": "1"}])");
    {
        auto held = DataFolderLock::try_lock(data, "测试");
        ASSERT_TRUE(held.lock);
        Outcome waited = run({"--wait", "0.3", "import", (root / "extra.txt").string()});
        EXPECT_EQ(waited.status, 3);
        EXPECT_NE(waited.err.find("正由另一个程序使用（进程 " + std::to_string(getpid()) + "（测试）"),
                  std::string::npos)
            << waited.err;
        EXPECT_NE(waited.err.find("等待 0.3 秒"), std::string::npos) << waited.err;
        EXPECT_EQ(slurp(data / "data_bank_施肥.txt"), before);
        // Reading needs no lock.
        EXPECT_EQ(run({"records"}).status, 0);
    }
    // Released (or left behind by a process that ended): the next writer goes ahead.
    Outcome after = run({"--wait", "0", "import", (root / "extra.txt").string()});
    EXPECT_EQ(after.status, 0) << after.err;
}

TEST_F(CliProgram, BackupAndRestoreRoundTrip) {
    EXPECT_EQ(run({"backups"}).out, "");
    ASSERT_EQ(run({"backup"}).status, 0);
    auto stamps = lines(run({"backups"}).out);
    ASSERT_EQ(stamps.size(), 1u);

    // Import more records (saved with a snapshot), then bring the first snapshot back.
    Json extra = Json::array({seed_bank()["土壤养分"][0]});
    extra[0]["地块"] = "新地块";
    spit(root / "extra.txt", json_dump(extra));
    ASSERT_EQ(run({"import", (root / "extra.txt").string()}).status, 0);
    EXPECT_EQ(json_lines(run({"records", "--json"}).out).size(), 17u);
    // The data before the import, then the imported data.
    EXPECT_EQ(lines(run({"backups"}).out).size(), 3u);

    Outcome restored = run({"restore", stamps[0]});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find("（16 条记录）"), std::string::npos) << restored.out;
    EXPECT_EQ(json_lines(run({"records", "--json"}).out).size(), 16u);
    // The data replaced, then the restored state, saved.
    stamps = lines(run({"backups"}).out);
    ASSERT_EQ(stamps.size(), 5u);
    EXPECT_TRUE(stamps[1].ends_with(" 导入前的数据")) << stamps[1];
    EXPECT_TRUE(stamps[3].ends_with(" 还原前的数据")) << stamps[3];
    // Restoring the data replaced undoes the restore.
    EXPECT_EQ(run({"restore", stamps[3]}).status, 0);
    EXPECT_EQ(json_lines(run({"records", "--json"}).out).size(), 17u);

    const std::string bank_before = slurp(data / "data_bank_施肥.txt");
    Outcome unknown = run({"restore", "2000-01-01T00:00:00"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("2000-01-01T00:00:00"), std::string::npos);
    EXPECT_EQ(slurp(data / "data_bank_施肥.txt"), bank_before);
    EXPECT_EQ(lines(run({"backups"}).out).size(), 7u);

    // A snapshot the disk lost part of is listed marked, said, and not restored.
    std::string history = slurp(data / "data_bank_施肥备份.txt");
    const auto at = history.find("\"" + stamps[0] + "\"");
    ASSERT_NE(at, std::string::npos);
    history.replace(at + 500, 200, std::string(200, '\0'));
    spit(data / "data_bank_施肥备份.txt", history);
    const Outcome listed = run({"backups"});
    ASSERT_EQ(lines(listed.out).size(), 7u);
    EXPECT_EQ(lines(listed.out)[0], stamps[0] + "  （已损坏，不能还原）");
    EXPECT_NE(listed.err.find("1 个备份已损坏"), std::string::npos) << listed.err;
    EXPECT_EQ(run({"restore", stamps[0]}).status, 1);
    EXPECT_EQ(slurp(data / "data_bank_施肥.txt"), bank_before);
}

TEST_F(CliProgram, UsageErrorsExitWithTwoAndSayWhy) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"formula", "--record", "0"}, "记录号 0 不存在"},
        {{"formula", "--record", "17"}, "共有 16 条记录"},
        {{"formula", "--record", "abc"}, "--record"},
        {{"formula"}, "--all"},
        {{"formula", "--all", "--record", "1"}, "--all"},
        {{"formula", "--where", "国=中国"}, "未知的地点级别“国”"},
        {{"formula", "--where", "村"}, "级别=文本"},
        {{"records", "--where", "组=一组"}, "未知的地点级别“组”"},
        {{"formula", "--all", "--pick", "钾钙肥=硫酸钾"}, "未知的字段“钾钙肥”"},
        {{"formula", "--all", "--set", "产量=500"}, "未知的字段“产量”"},
        {{"formula", "--all", "--set", "当前记录=3"}, "未知的字段“当前记录”"},
        {{"formula", "--all", "--set", "有效硅=3"}, "未知的字段“有效硅”"},  // not shown for 花生
        {{"formula", "--all", "--form", "气态肥"}, "固态肥、液态肥"},
        {{"formula", "--all", "--pick", "村=东山村"}, "--where"},
        {{"formula", "--all", "--pick", "有效氮=30"}, "--set"},
        {{"formula", "--all", "--pick", "氮肥=金坷垃"}, "“氮肥”的下拉列表中没有“金坷垃”"},
        {{"formula", "--all", "--form", "液态肥", "--pick", "氮肥=碳酸氢铵"}, "没有“碳酸氢铵”"},
        {{"formula", "--all", "--pick", "目标产量=475"}, "没有“475”"},
        {{"formula", "--all", "--pick", "特种肥料=氮肥"}, "特种肥料"},
        {{"formula", "--all", "--kind", "fast"}, "precise"},
        {{"formula", "--all", "--bogus"}, "用法错误"},
        {{"frobnicate"}, "用法错误"},
        {{}, "用法错误"},
        {{"restore"}, "用法错误"},
    };
    const std::string before = slurp(data / "data_bank_施肥.txt");
    for (const auto& [args, why] : cases) {
        Outcome r = run(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown << r.err;
        EXPECT_NE(r.err.find(why), std::string::npos) << shown << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
    EXPECT_EQ(slurp(data / "data_bank_施肥.txt"), before);
}

// --set names every field of the work window but the record counter, and --pick every one with a
// drop-down, as the window shows them.
TEST_F(CliProgram, OptionsNameEveryFieldOfTheWorkWindow) {
    std::vector<std::string> args{"formula", "--record", "1"};
    for (const WorkField& f : work_form_fields("花生")) {
        if (f.name == "当前记录") continue;
        if (f.widget == FieldWidget::Combo && !location_level(f.name) && !f.choices.empty()) {
            args.insert(args.end(), {"--pick", f.name + "=" + f.choices.back()});
        } else {
            args.insert(args.end(), {"--set", f.name + "=" + f.initial});
        }
    }
    Outcome r = run(args);
    EXPECT_NE(r.status, 2) << r.err;
    EXPECT_EQ(r.err.find("用法错误"), std::string::npos) << r.err;
}

}  // namespace
