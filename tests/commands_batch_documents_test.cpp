#include "commands/batch_documents.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "core/formula/formula_summary.h"
#include "docx_reading.h"
#include "small_disk.h"
#include "temp_folder.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

const FormulaDocumentInfo kInfo{"花生Sendrilo", "V3.0", "2026年1月5日8时3分9秒"};

FormulaDocument document_for(const std::string& place, double kg) {
    FormulaDocument d;
    d.地点 = place;
    d.目标产量 = 300;
    d.作物名称 = "花生";
    d.data_list = {{"肥料类型", "肥料品种、有效成分及用量"}, {"氮肥", "尿素 " + std::to_string(kg)}};
    d.注意事项 = "不要混合。";
    return d;
}

// Four plots as 批量配方 hands them on: plots 0 and 2 have the same document (so even its text
// part is kept compressed, until plot 3 differs), plot 1 stopped.
struct Batch {
    std::vector<std::optional<FormulaDocument>> documents{
        document_for("山东省临沂市沂南县界湖镇李湾村一组1号地", 10),
        std::nullopt,
        document_for("山东省临沂市沂南县界湖镇李湾村一组1号地", 10),
        document_for("山东省临沂市沂南县界湖镇张庄二组5号地", 30),
    };
    DataBank bank;
    std::vector<std::string> seen_files;

    Batch() {
        Json records = Json::array();
        for (std::size_t i = 0; i < documents.size(); ++i)
            records.push_back(Json{{"地块", std::to_string(i + 1) + "号地"}, {"pH", 6.5}});
        bank = DataBank(Json{{"土壤养分", records}});
    }

    BatchDocumentsResult run(const BatchTargets& targets) {
        return write_batch_documents(
            bank, targets,
            [&](const BatchOutput& output) {
                BatchSummary summary;
                summary.matched = documents.size();
                for (std::size_t i = 0; i < documents.size(); ++i) {
                    BatchPlot plot;
                    plot.index = i;
                    if (!documents[i]) {
                        plot.title = "提示";
                        plot.reason = "缺少化验值：氮";
                    }
                    const std::string failure = output(plot, documents[i] ? &*documents[i] : nullptr);
                    if (documents[i]) {
                        plot.written = failure.empty();
                        plot.reason = failure;
                    }
                    summary.written += plot.written ? 1 : 0;
                    summary.plots.push_back(plot);
                }
                return summary;
            },
            [&](const BatchPlot&, const FormulaDocument*, const fs::path* file, const std::string&) {
                seen_files.push_back(file ? file->filename().string() : "");
            });
    }
};

BatchTargets into(const fs::path& folder, bool with_summary) {
    BatchTargets targets;
    targets.folder = folder;
    if (with_summary) targets.summary_file = folder / kSummaryFileName;
    targets.info = kInfo;
    return targets;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace

// Each document under a name of its own, the summary workbook beside them, nothing else left in
// the folder; every part of a document written through the batch's shared compressed parts is
// what the document alone would hold.
TEST(BatchDocuments, EachPlotGetsItsOwnFileAndTheSummaryGoesBeside) {
    const sendrilo::testing::TempFolder home;
    Batch batch;
    const auto result = batch.run(into(home.path(), true));

    const std::string first = formula_file_name(*batch.documents[0]);
    const std::string clash = first.substr(0, first.size() - 5) + "-3.docx";
    const std::string other = formula_file_name(*batch.documents[3]);
    EXPECT_EQ(names_in(home.path()),
              (std::set<std::string>{first, clash, other, kSummaryFileName}));
    EXPECT_EQ(batch.seen_files, (std::vector<std::string>{first, "", clash, other}));
    EXPECT_EQ(result.summary.written, 3u);
    EXPECT_TRUE(result.not_kept.empty());
    ASSERT_TRUE(result.summary_written && *result.summary_written);
    EXPECT_NE(batch_documents_text(result).find("配方汇总：" + std::string(kSummaryFileName)),
              std::string::npos);

    for (const auto& [file, index] : {std::pair{first, 0}, {clash, 2}, {other, 3}}) {
        const std::string written = docx_reading::file_bytes(home.path() / file);
        const std::string alone =
            compose_formula_document(*batch.documents[static_cast<std::size_t>(index)], kInfo)
                .to_bytes();
        const auto names = docx_reading::entry_names(alone);
        EXPECT_EQ(docx_reading::entry_names(written), names) << file;
        for (const auto& name : names) {
            if (name == "docProps/core.xml") continue;  // holds the time of writing
            EXPECT_EQ(docx_reading::part(written, name), docx_reading::part(alone, name))
                << file << " " << name;
        }
    }
}

// What cannot be put in place is not reported written: a full disk fails the documents that do
// not fit, a name taken by a folder fails that plot alone; a failed sync of the disk fails every document and leaves no
// file of the batch behind.
TEST(BatchDocuments, ADocumentNotOnTheDiskIsReportedAsAFailure) {
    const sendrilo::testing::TempFolder home;
    {
        // A full disk: the documents are written while the next plots go on, and those that
        // did not fit come back with the batch.
        sendrilo::testing::SmallDisk disk(256 << 10);
        if (disk.mounted()) {
            disk.fill_leaving(0);
            Batch batch;
            const auto result = batch.run(into(disk.path(), false));
            EXPECT_EQ(result.summary.written, 0u);
            EXPECT_EQ(result.not_kept.size(), 3u);
            for (const auto& plot : result.summary.plots)
                EXPECT_TRUE(plot.reason.starts_with(plot.index == 1 ? "缺少化验值" : "文件未能写入："))
                    << plot.reason;
            EXPECT_EQ(names_in(disk.path()).size(), 1u);  // the filler
        }
    }
    {
        Batch batch;
        fs::create_directory(home.path() / formula_file_name(*batch.documents[3]));
        const auto result = batch.run(into(home.path(), false));
        EXPECT_EQ(result.summary.written, 2u);
        ASSERT_EQ(result.not_kept.size(), 1u);
        const BatchPlot& lost = result.summary.plots[3];
        EXPECT_FALSE(lost.written);
        EXPECT_TRUE(lost.reason.starts_with("文件未能写入：该路径是一个文件夹")) << lost.reason;
        EXPECT_NE(batch_documents_text(result).find("未生成配方：2个"), std::string::npos)
            << batch_documents_text(result);
        EXPECT_EQ(names_in(home.path()).size(), 3u);  // two documents and the folder
    }
    const sendrilo::testing::TempFolder empty;
    Batch batch;
    BatchTargets targets = into(empty.path(), true);
    targets.sync = [](int) {
        errno = EIO;
        return -1;
    };
    const auto result = batch.run(targets);
    EXPECT_EQ(result.summary.written, 0u);
    EXPECT_EQ(result.not_kept.size(), 3u);
    for (const auto& plot : result.summary.plots)
        EXPECT_TRUE(plot.reason.starts_with(plot.index == 1 ? "缺少化验值" : "文件未能写入：磁盘读写出错"))
            << plot.reason;
    EXPECT_NE(batch_documents_text(result).find("已生成配方：0个"), std::string::npos);
    // The summary workbook is a file of its own, written and synced by itself.
    EXPECT_EQ(names_in(empty.path()), (std::set<std::string>{kSummaryFileName}));
}

// Characters a document or workbook cannot hold are replaced and said: one line for the
// documents (the first named, the others counted) and one for the summary.
TEST(BatchDocuments, ReplacedCharactersAreSaidForTheDocumentsAndTheSummary) {
    const sendrilo::testing::TempFolder home;
    Batch batch;
    batch.documents[2]->地点 += "\xEF\xBF\xBE";
    batch.documents[2]->记录号 = 3;
    batch.documents[3]->施肥方法 = "\x01";
    batch.bank = DataBank(Json{{"土壤养分", Json::array({Json{{"地块", "1号地\xEF\xBF\xBF"}},
                                                          Json{{"地块", "2"}}, Json{{"地块", "3"}},
                                                          Json{{"地块", "4"}}})}});
    const auto result = batch.run(into(home.path(), true));
    ASSERT_EQ(result.summary.written, 3u);
    const auto notes = batch_replaced_notes(result);
    ASSERT_EQ(notes.size(), 2u) << batch_documents_text(result);
    EXPECT_TRUE(notes[0].starts_with("第 3 条记录的“地点”含有文档无法保存的字符")) << notes[0];
    EXPECT_TRUE(notes[0].ends_with("（共 2 份文档有这样的替换）")) << notes[0];
    EXPECT_TRUE(notes[1].starts_with("配方汇总：“配方汇总”第 2 行“地块”列含有工作簿无法保存的字符"))
        << notes[1];
    EXPECT_NE(batch_documents_text(result).find("\n" + notes[1]), std::string::npos);
}
