#include "commands/desktop_documents.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/model/utf8.h"
#include "docx_reading.h"
#include "temp_folder.h"
#include "tests/test_doubles.h"

using namespace sendrilo;
using namespace docx_reading;

namespace {

FormulaDocument sample() {
    FormulaDocument d;
    d.地点 = "河北省石家庄市赵县城关镇东关村东队3号地";
    d.目标产量 = 500;
    d.作物名称 = "花生";
    d.data_list = {{"肥料类型", "肥料品种、有效成分及用量"}, {"钾肥", 0}};
    d.注意事项 = "不要混合。";
    return d;
}

}  // namespace

namespace {

// Records what the folder chooser was asked.
struct RecordingDialogs : ScriptedDialogs {
    std::vector<std::pair<std::string, std::filesystem::path>> folder_requests;
    std::optional<std::filesystem::path> choose_folder(
        const std::string& title, const std::filesystem::path& start) override {
        folder_requests.emplace_back(title, start);
        return ScriptedDialogs::choose_folder(title, start);
    }
};

struct SavingFlow : ::testing::Test {
    const sendrilo::testing::TempFolder home;
    AppState state;
    RecordingDialogs dialogs;
    DesktopFormulaDocumentSink sink{state, dialogs};
    std::filesystem::path out;

    void SetUp() override {
        state.home = home.path();
        out = home.path() / "配方";
        std::filesystem::create_directories(out);
        sink.clock = [] { return std::string("2026年1月5日8时3分9秒"); };
    }
    std::vector<std::string> files_in(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(reinterpret_cast<const char*>(e.path().filename().u8string().c_str()));
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST_F(SavingFlow, CancelEndsQuietly) {
    sink.data_to_docx(sample());
    ASSERT_EQ(dialogs.folder_requests.size(), 1u);
    EXPECT_EQ(dialogs.folder_requests[0].first, "选择保存施肥配方文件夹");
    EXPECT_EQ(dialogs.folder_requests[0].second, home.path());  // there is no Desktop folder
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.opened.empty());
    EXPECT_TRUE(files_in(out).empty());
}

// The chooser starts where it can: the last folder chosen with this data folder while it exists,
// else the Desktop when there is one, else the home folder.
TEST_F(SavingFlow, TheChooserStartsInTheLastFolderChosen) {
    state.back_path = home.path() / "data";
    std::filesystem::create_directories(state.back_path);
    auto start_of_next = [&] {
        sink.data_to_docx(sample());  // cancelled
        return dialogs.folder_requests.back().second;
    };
    EXPECT_EQ(start_of_next(), home.path());  // no Desktop folder
    std::filesystem::create_directories(home.path() / "Desktop");
    EXPECT_EQ(start_of_next(), home.path() / "Desktop");
    dialogs.folders.push_back(out);
    sink.data_to_docx(sample());
    EXPECT_EQ(start_of_next(), out);
    // Another data folder keeps its own.
    AppState other;
    other.home = state.home;
    other.back_path = home.path() / "other";
    std::filesystem::create_directories(other.back_path);
    DesktopFormulaDocumentSink other_sink{other, dialogs};
    other_sink.data_to_docx(sample());
    EXPECT_EQ(dialogs.folder_requests.back().second, home.path() / "Desktop");
    std::filesystem::remove_all(out);
    EXPECT_EQ(start_of_next(), home.path() / "Desktop");
}

TEST_F(SavingFlow, SavesUnderTitleAndLocationSaysSoThenOpens) {
    dialogs.folders.push_back(out);
    dialogs.actions.push_back(0);  // "打开"
    sink.data_to_docx(sample());
    const std::string name =
        "花生施肥精准配方及施用方法(河北省石家庄市赵县城关镇东关村东队3号地).docx";
    EXPECT_EQ(files_in(out), std::vector<std::string>{name});  // no temporary file left
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0], out / utf8_path(name));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, "report");
    EXPECT_EQ(dialogs.messages[0].text, "已写入 " + (out / utf8_path(name)).string());
    dialogs.messages.clear();
    auto bytes = file_bytes(dialogs.opened[0]);
    pugi::xml_document footer;
    ASSERT_TRUE(parse(footer, bytes, "word/footer1.xml"));
    EXPECT_EQ(paragraph_text(footer.child("w:ftr").child("w:p")),
              "\t输出时间：2026年1月5日8时3分9秒");

    // The same plot and kind again replaces the file; "打开文件夹" opens the folder.
    FormulaDocument again = sample();
    again.注意事项 = "第二次";
    dialogs.folders.push_back(out);
    dialogs.actions.push_back(1);
    sink.data_to_docx(again);
    EXPECT_EQ(files_in(out), std::vector<std::string>{name});
    EXPECT_EQ(dialogs.opened.back(), out);
    EXPECT_NE(file_bytes(out / utf8_path(name)).size(), 0u);
    pugi::xml_document doc;
    ASSERT_TRUE(parse(doc, file_bytes(out / utf8_path(name)), "word/document.xml"));
    EXPECT_NE(paragraph_text(children(doc.child("w:document").child("w:body"), "w:p").back())
                  .find("第二次"),
              std::string::npos);
}

TEST_F(SavingFlow, UnsafeLocationStaysInTheChosenFolder) {
    FormulaDocument d = sample();
    d.地点 = "../甲:乙/丙*";
    dialogs.folders.push_back(out);
    dialogs.actions.push_back(0);
    sink.data_to_docx(d);
    EXPECT_EQ(files_in(out),
              std::vector<std::string>{"花生施肥精准配方及施用方法(.._甲_乙_丙_).docx"});
    EXPECT_EQ(files_in(home.path()), std::vector<std::string>{"配方"});
    // The document itself keeps the location as it is.
    pugi::xml_document doc;
    ASSERT_TRUE(parse(doc, file_bytes(dialogs.opened.at(0)), "word/document.xml"));
    auto place = children(doc.child("w:document").child("w:body"), "w:p")[2];
    EXPECT_NE(paragraph_text(place).find("地点：../甲:乙/丙*"), std::string::npos);
}

TEST_F(SavingFlow, FailuresShowTheErrorBox) {
    // A folder whose parent is a file cannot be written, even by root.
    std::ofstream(home.path() / "plain.txt") << "x";
    dialogs.folders.push_back(home.path() / "plain.txt" / "sub");
    sink.data_to_docx(sample());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, "error");
    EXPECT_EQ(dialogs.messages[0].title, "错误");
    // The real reason, not a guess that the document is open somewhere.
    EXPECT_NE(dialogs.messages[0].text.find("未能保存"), std::string::npos);
    EXPECT_NE(dialogs.messages[0].text.find("路径中有一项不是文件夹"), std::string::npos);
    EXPECT_TRUE(dialogs.opened.empty());

    // Saved, but the desktop could not open it: the error box, and the file stays.
    dialogs.messages.clear();
    dialogs.open_succeeds = false;
    dialogs.folders.push_back(out);
    dialogs.actions.push_back(0);
    sink.data_to_docx(sample());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_NE(dialogs.messages[1].text.find("无法用关联程序打开"), std::string::npos);
    EXPECT_EQ(files_in(out).size(), 1u);

    // A folder standing where the file should go: nothing replaced, no temporary file left.
    dialogs.messages.clear();
    dialogs.open_succeeds = true;
    FormulaDocument d = sample();
    d.地点 = "占位";
    std::filesystem::create_directories(out / utf8_path(formula_file_name(d)) / "keep");
    dialogs.folders.push_back(out);
    sink.data_to_docx(d);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(out / utf8_path(formula_file_name(d)) / "keep"));
    EXPECT_EQ(files_in(out).size(), 2u);
}

TEST_F(SavingFlow, LongLocationIsShortenedToFitTheFileSystem) {
    FormulaDocument d = sample();
    std::string place;
    for (int i = 0; i < 30; ++i) place += "山东省临沂市";  // 180 characters, 540 bytes
    d.地点 = place;
    dialogs.folders.push_back(out);
    sink.data_to_docx(d);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, "report");
    auto names = files_in(out);  // no temporary file left either
    ASSERT_EQ(names.size(), 1u);
    const std::string& name = names[0];
    EXPECT_LE(name.size(), kMaxDocumentNameBytes);
    EXPECT_TRUE(name.starts_with("花生施肥精准配方及施用方法(山东省临沂市山东省")) << name;
    EXPECT_TRUE(name.ends_with("…).docx")) << name;
    EXPECT_TRUE(is_valid_utf8(name));
    // The document keeps the whole location.
    pugi::xml_document doc;
    ASSERT_TRUE(parse(doc, file_bytes(out / utf8_path(name)), "word/document.xml"));
    auto place_paragraph = children(doc.child("w:document").child("w:body"), "w:p")[2];
    EXPECT_NE(paragraph_text(place_paragraph).find(place), std::string::npos);

    // Cut on a character boundary whatever the location's length.
    for (std::size_t n = 60; n < 90; ++n) {
        d.地点 = std::string(n, 'a') + place;
        std::string cut = formula_file_name(d);
        EXPECT_LE(cut.size(), kMaxDocumentNameBytes);
        EXPECT_TRUE(is_valid_utf8(cut)) << n;
    }
}
