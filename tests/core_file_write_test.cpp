#include "core/databank/file_write.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "temp_folder.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

std::string content(const fs::path& p) {
    return read_file(p).value_or("<none>");
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace

// A batch touches no target until commit(): then each is replaced whole and no temporary file
// is left; a batch dropped without commit() leaves the folder as it was.
TEST(FileBatch, TargetsChangeOnlyAtCommit) {
    const sendrilo::testing::TempFolder home;
    const fs::path old_file = home.path() / "a.docx";
    std::ofstream(old_file) << "old";
    {
        FileBatch dropped;
        ASSERT_TRUE(dropped.add(old_file, "never"));
        ASSERT_TRUE(dropped.add(home.path() / "b.docx", "never"));
    }
    EXPECT_EQ(names_in(home.path()), (std::set<std::string>{"a.docx"}));
    EXPECT_EQ(content(old_file), "old");

    FileBatch batch;
    ASSERT_TRUE(batch.add(old_file, "new a"));
    ASSERT_TRUE(batch.add(home.path() / "b.docx", "new b"));
    EXPECT_FALSE(batch.add(home.path() / "missing" / "c.docx", "x"));
    EXPECT_EQ(batch.pending(), 2u);
    EXPECT_EQ(content(old_file), "old");
    EXPECT_TRUE(batch.commit().empty());
    EXPECT_EQ(names_in(home.path()), (std::set<std::string>{"a.docx", "b.docx"}));
    EXPECT_EQ(content(old_file), "new a");
    EXPECT_EQ(content(home.path() / "b.docx"), "new b");
}

// What a killed batch or export left in an output folder is removed by the next run there, and
// nothing else: not another program's files, not the temporary files of a run still writing.
TEST(OutputFolderUse, RemovesOnlyTheProgramsOwnLeftoversWhenAlone) {
    const sendrilo::testing::TempFolder tmp;
    const std::set<std::string> ours{".张庄 1号地.docx.tmp-AbC123", ".耕地参数表.xlsx.tmp-x1y2z3",
                                     ".sendrilo.tmp-qwerty"};
    const std::set<std::string> others{".notes.txt.tmp-abcdef", "张庄.docx", ".a.docx.tmp-abc",
                                       ".docx.tmp-abcdef", ".a.docx.tmp-ab_def"};
    auto fill = [&] {
        for (const auto& name : ours) std::ofstream(tmp / name) << "x";
        for (const auto& name : others) std::ofstream(tmp / name) << "x";
        fs::create_directories(tmp / ".b.docx.tmp-abcdef");
    };
    fill();
    {
        const OutputFolderUse writing(tmp.path());
        EXPECT_EQ(writing.removed().size(), ours.size());
        std::set<std::string> left = others;
        left.insert(".b.docx.tmp-abcdef");
        EXPECT_EQ(names_in(tmp.path()), left);
        // Another run meanwhile leaves this one's files alone.
        fill();
        const OutputFolderUse second(tmp.path());
        EXPECT_TRUE(second.removed().empty());
    }
    EXPECT_EQ(OutputFolderUse(tmp.path()).removed().size(), ours.size());
}
