// The command "cards": a fertilisation card for every chosen household, as a PDF (several to an
// A4 page), a .docx and a CSV of short messages.

#include "cli/command.h"

#include <ctime>

#include "commands/household_cards.h"
#include "core/model/formula_kind.h"
#include "core/model/number_text.h"
#include "documents/formula_docx.h"

#ifdef SENDRILO_CARDS_PDF
#include <QGuiApplication>

#include "print/card_pdf.h"
#endif

namespace sendrilo::cli {

namespace {

namespace fs = std::filesystem;

#ifdef SENDRILO_CARDS_PDF
// Qt's notes about the desktop (no runtime folder, no display) mean nothing to a command that
// only draws into a file.
void quiet_qt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Lets only critical and fatal messages through to stderr, by way of put_err so control
    // characters in them are shown escaped; the other Qt message types are dropped without a
    // trace.
    if (type == QtCriticalMsg || type == QtFatalMsg) put_err(message.toStdString() + "\n");
}
#endif

// declare binds the options to the fields below, check turns the texts into values and refuses bad
// ones, and run relies on both: it reads where_, which stays empty until check has filled it.
class CardsCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        auto* cmd = app.add_subcommand("cards", "一户一卡：为选定的农户生成测土配方施肥建议卡");
        cmd->add_flag("--all", all_, "所有记录（农户和化验地块）");
        // One text per --where, so the option is repeated for a second level and never swallows
        // the arguments that follow it.
        cmd->add_option("--where", where_texts_, "按地点筛选：级别=文本")->allow_extra_args(false);
        cmd->add_option("--per-page", per_page_, "每页张数：1、2 或 4（默认 4）");
        cmd->add_option("--out", out_, "PDF 文件（默认 建议卡.pdf）");
        cmd->add_flag("--docx", docx_, "另写一份同名的 .docx");
        cmd->add_option("--sms", sms_, "另写短信文件（CSV：联系电话,短信内容）");
        cmd->add_option("--yield", yield_, "目标产量（公斤/亩）");
        cmd->add_option("--office", office_, "建议卡上的单位名称（记住供下次使用）");
        cmd->add_option("--phone", phone_, "建议卡上的单位电话（记住供下次使用）");
        cmd->add_option("--date", date_, "建议卡上的日期（默认今天）");
        cmd->add_flag("--allow-missing", allow_missing_, "缺少化验值的地块按 0（极缺）计算，而不跳过");
        return cmd;
    }

    void check() override {
        // The two sides are equal both when --all and --where are given together and when neither
        // is given, so one comparison refuses both cases.
        if (all_ == !where_texts_.empty())
            throw UsageError("cards 需要 --all 或 --where 级别=文本（二者选一）");
        for (const auto& w : where_texts_) where_.push_back(parse_assignment("--where", w));
        // Besides fixing the layouts, this keeps per_page_ above zero for the page division at the
        // end of run.
        if (per_page_ != 1 && per_page_ != 2 && per_page_ != 4)
            throw UsageError("--per-page 只能是 1、2 或 4，收到的是 " + std::to_string(per_page_));
        // An empty text stands for an option that was not given; run reads the same text again and
        // relies on this test having passed.
        if (!yield_.empty() && !read_number(yield_))
            throw UsageError("--yield 需要数字，收到的是“" + yield_ + "”");
        const fs::path out(out_);
        // The comparison is exact, so "卡.PDF" is refused as well as a name without an extension.
        if (out.extension() != ".pdf")
            throw UsageError("--out 需要以 .pdf 结尾的文件名，收到的是“" + out_ + "”");
#ifndef SENDRILO_CARDS_PDF
        throw UsageError("此版本的命令行未带 PDF 绘制（未用 Qt 编译），不能生成建议卡");
#endif
    }

    int run(AppState& state, CliDialogs&) override {
        std::string unread;
        CardOffice office = load_card_office(state.back_path, &unread);
        // A name given with --office replaces the stored one anyway, so the warning appears only
        // when the name would have come from the stored office.
        if (!unread.empty() && office_.empty()) put_err("提醒：" + unread + "\n");
        const bool remember = !office_.empty() || !phone_.empty();
        if (!office_.empty()) office.名称 = office_;
        if (!phone_.empty()) office.电话 = phone_;
        if (remember) {
            // The stored office is loaded first and only the given parts are replaced, so --phone
            // alone keeps the remembered name. A failed save is a warning: the cards are still
            // made with the new values.
            SaveResult saved = save_card_office(state.back_path, office);
            if (!saved) put_err("提醒：单位名称和电话未能记住：" + saved.reason + "\n");
        }
        // Set after the save, so a date given for one run is not part of the office that was just
        // remembered.
        if (!date_.empty()) office.日期 = date_;
        office = dated(office, std::time(nullptr));

        CardRequest request;
        // With --all the list where_ is empty, and an empty filter selects the whole table.
        request.positions = select_records(state, where_);
        if (request.positions.empty()) {
            put_err(all_ ? "数据库中没有记录。\n" : "没有符合条件的记录。\n");
            return kExitFailure;
        }
        auto fresh = fresh_requests(state, FormulaKind::精准);
        const std::optional<double> yield = yield_.empty() ? std::nullopt : read_number(yield_);
        // Both captures are copies, so the function stays usable wherever the request is passed.
        // Only the target yield is replaced; the rest of the request stays as fresh made it.
        request.request_for = [fresh, yield](const SoilRecord& record) {
            FormulaRequest r = fresh(record);
            if (yield) r.目标产量 = yield;
            return r;
        };
        request.blend = saved_blend_advice(state.bank.content());
        request.count_missing_as_zero = allow_missing_;
        request.bank_date = card_bank_date(state);

        CardTargets targets;
        targets.per_page = per_page_;
        targets.office = office;
        const fs::path pdf = utf8_path(out_);
        // replace_extension changes the path it is called on, so it works on a copy: 建议卡.pdf stays
        // the PDF's name and 建议卡.docx is derived from it.
        if (docx_) targets.docx = fs::path(pdf).replace_extension(".docx");
        if (!sms_.empty()) targets.sms = utf8_path(sms_);

#ifdef SENDRILO_CARDS_PDF
        // The fonts need a GUI application; no display is needed to draw into a file.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Installed before the application object exists, so that messages from its start-up are
        // filtered too.
        qInstallMessageHandler(quiet_qt);
        // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both
        // need storage that outlasts it.
        static int argc = 1;
        static char name[] = "sendrilo-cli";
        static char* argv[] = {name, nullptr};
        QGuiApplication gui(argc, argv);
        // Created after gui and therefore destroyed before it. Its error is looked at before any
        // card is computed, so an unwritable file ends the run early.
        CardPdfWriter writer(pdf, per_page_, office);
        if (!writer.error().empty()) {
            put_err("错误：" + pdf.string() + " 无法写入：" + writer.error() + "\n");
            return kExitFailure;
        }
        // A plain pointer to a local: writer has to outlive the use of targets, which it does as
        // both end with run.
        targets.pdf = &writer;
#endif
        Progress progress("建议卡", request.positions.size());
        const CardsResult result = write_household_cards(
            state.bank.content(), request, targets, [&](std::size_t done, std::size_t) {
                progress.update(done);
                return true;
            });
        progress.finish();
        std::string text = cards_result_text(result, targets);
        // The page count rounds up: 9 cards at 4 a page give (9 + 3) / 4 = 3 pages, and 8 cards
        // give 11 / 4 = 2.
        if (result.tally.cards > 0 && result.pdf_failure.empty())
            text += "\n已写入 " + pdf.string() + "（" +
                    number_text(static_cast<long long>(
                        (result.tally.cards + static_cast<std::size_t>(per_page_) - 1) /
                        static_cast<std::size_t>(per_page_))) +
                    " 页，每页 " + std::to_string(per_page_) + " 张）";
        put_out(text + "\n");
        // Success needs at least one card, no refused entry and an ok result; a run that wrote
        // some cards but refused others still ends with the failure status.
        return result.ok() && result.refused.empty() && result.tally.cards > 0 ? 0 : kExitFailure;
    }

  private:
    bool all_ = false;
    std::vector<std::string> where_texts_;
    std::vector<Assignment> where_;
    int per_page_ = 4;
    std::string out_ = "建议卡.pdf";
    bool docx_ = false;
    std::string sms_;
    // Kept as text so that "not given" differs from a number; run converts it.
    std::string yield_;
    std::string office_, phone_, date_;
    bool allow_missing_ = false;
};

}  // namespace

std::unique_ptr<Command> cards_command() {
    return std::make_unique<CardsCommand>();
}

}  // namespace sendrilo::cli
