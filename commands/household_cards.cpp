/*
 * Turns the chosen households into advice cards on two threads. A maker thread runs
 * household_cards and passes each prepared card or refusal through a bounded queue, while the
 * calling thread draws them into the PDF sink, the .docx and the CSV text. The sink is finished
 * and the files are written after the maker has been joined, and only when nothing was cancelled.
 * The rest words the outcome for the user and loads, dates and saves the office's lines, which
 * live in one JSON file.
 */
#include "commands/household_cards.h"

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/databank/file_write.h"
#include "core/model/json_file.h"
#include "core/model/local_time.h"
#include "core/model/number_text.h"
#include "documents/cards_docx.h"

namespace sendrilo {

// The QR code is made from p.text itself, so the code and the stored text cannot differ.
PreparedCard prepare_card(const HouseholdCard& card, const CardOffice& office) {
    PreparedCard p;
    p.card = card;
    p.text = card_text(card, office);
    p.qr = qr_code(p.text);
    return p;
}

std::string sms_csv_row(const std::string& phone, const std::string& text) {
    // A field is quoted only when it holds a comma, a quote or a line break, and quotes inside it
    // are doubled: a,"b" becomes "a,""b""".
    auto field = [](const std::string& s) {
        if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
        std::string quoted = "\"";
        for (char c : s) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    };
    return field(phone) + "," + field(text) + "\r\n";
}

namespace {

// What the second thread hands over: a prepared card or a refusal, in the order asked for.
struct Item {
    std::optional<PreparedCard> card;
    std::optional<CardRefusal> refusal;
    std::string failure;  // the card could not be prepared
};

// A small queue between the thread that computes the cards and the one that draws them: it
// holds a few cards only, so memory stays flat however many are asked for.
class Handover {
  public:
    bool put(Item item) {
        std::unique_lock lock(m_);
        // Also wakes on stop_: otherwise a maker waiting at a full queue would sleep on after the
        // drawing loop has left, and the join would never return.
        space_.wait(lock, [&] { return q_.size() < kDepth || stop_; });
        if (stop_) return false;
        q_.push_back(std::move(item));
        ready_.notify_one();
        return true;
    }
    // Items still queued are handed out even after finish(). Nothing is returned only once the
    // queue is empty and done_ is set, which ends the drawing loop.
    std::optional<Item> take() {
        std::unique_lock lock(m_);
        ready_.wait(lock, [&] { return !q_.empty() || done_; });
        if (q_.empty()) return std::nullopt;
        Item item = std::move(q_.front());
        q_.pop_front();
        space_.notify_one();
        return item;
    }
    void finish() {
        std::lock_guard lock(m_);
        done_ = true;
        ready_.notify_all();
    }
    void stop() {
        std::lock_guard lock(m_);
        stop_ = true;
        space_.notify_all();
    }

  private:
    static constexpr std::size_t kDepth = 64;
    std::mutex m_;
    std::condition_variable ready_, space_;
    std::deque<Item> q_;
    bool done_ = false, stop_ = false;
};

}  // namespace

CardsResult write_household_cards(const BankContent& bank, const CardRequest& request,
                                  const CardTargets& targets, const CardProgress& progress) {
    CardsResult result;
    Handover handover;
    // Written by the maker thread without a lock, so it may be read only after maker.join().
    CardTally tally;
    std::thread maker([&] {
        tally = household_cards(bank, request, [&](const CardOutcome& o) {
            Item item;
            if (o.refusal) item.refusal = *o.refusal;
            if (o.card) {
                // An exception that leaves a thread's function ends the program, so a failed
                // preparation travels through the queue as text instead.
                try {
                    item.card = prepare_card(*o.card, targets.office);
                } catch (const std::exception& e) {
                    item.failure = e.what();
                }
            }
            return handover.put(std::move(item));
        });
        // Without this the drawing loop would wait for ever after the last card.
        handover.finish();
    });

    std::optional<CardsDocx> docx;
    if (targets.docx) docx.emplace(targets.office, targets.per_page);
    std::string sms;
    const std::size_t total = request.positions.size();
    std::size_t done = 0;
    bool cancelled = false;
    while (auto item = handover.take()) {
        // Asked before the item counts as done, so the first call gets 0. On false the maker is
        // stopped before the loop ends: a blocked put() then returns and the join below can
        // succeed.
        if (progress && !progress(done, total)) {
            cancelled = true;
            handover.stop();
            break;
        }
        ++done;
        if (item->refusal) {
            result.refused.push_back(*item->refusal);
            continue;
        }
        if (!item->card) {
            // Only the first reason is kept; the cards after it are still drawn.
            if (result.pdf_failure.empty()) result.pdf_failure = item->failure;
            continue;
        }
        const PreparedCard& card = *item->card;
        if (targets.pdf) targets.pdf->add(card);
        if (docx) docx->add(card.card, card.qr);
        if (targets.sms && !card.card.电话.empty()) {
            sms += sms_csv_row(card.card.电话, card_sms(card.card, targets.office));
            ++result.sms_rows;
        }
    }
    maker.join();
    result.tally = tally;
    result.tally.cancelled = cancelled || tally.cancelled;
    // Leaves before the sink's finish() and before either file is written, so a cancelled run puts
    // no .docx and no CSV in place.
    if (result.tally.cancelled) return result;
    if (progress) progress(total, total);

    if (targets.pdf) {
        // The sink is finished even after a failed preparation, but its own message does not
        // replace the earlier reason.
        std::string failure = targets.pdf->finish();
        if (result.pdf_failure.empty()) result.pdf_failure = failure;
    }
    if (docx) {
        SaveResult saved = write_file_atomic(*targets.docx, docx->bytes());
        if (!saved) result.docx_failure = saved.reason;
        result.docx_replaced = docx->replaced_cards();
        result.docx_first_replaced = docx->first_replaced();
    }
    if (targets.sms) {
        // With a byte order mark: spreadsheet programs then read the text as UTF-8.
        SaveResult saved = write_file_atomic(*targets.sms, "\xEF\xBB\xBF" +
                                                               sms_csv_row("联系电话", "短信内容") +
                                                               sms);
        if (!saved) result.sms_failure = saved.reason;
    }
    return result;
}

std::string cards_result_text(const CardsResult& result, const CardTargets& targets) {
    auto n = [](std::size_t v) { return number_text(static_cast<long long>(v)); };
    const CardTally& t = result.tally;
    std::string text = "选定农户：" + n(t.asked) + "户\n已生成建议卡：" + n(t.cards) + "张（其中参照同屯或同村化验结果：" +
                       n(t.referenced) + "张）\n未生成建议卡：" + n(result.refused.size()) + "户";
    if (t.cancelled) return text + "\n已取消，没有写入任何文件。";
    // With 35 refusals the first 30 are listed and the closing line speaks of the other 5.
    const std::size_t shown_max = 30;
    for (std::size_t i = 0; i < result.refused.size() && i < shown_max; ++i) {
        const auto& r = result.refused[i];
        text += "\n第" + n(r.index + 1) + "条（" + r.地点 + (r.户主.empty() ? "" : " " + r.户主) +
                "）：" + r.reason;
    }
    if (result.refused.size() > shown_max)
        text += "\n……另有" + n(result.refused.size() - shown_max) + "户未生成建议卡。";
    if (targets.pdf)
        text += result.pdf_failure.empty() ? std::string() : "\nPDF 未写入：" + result.pdf_failure;
    if (targets.docx)
        text += result.docx_failure.empty() ? "\n已写入 " + targets.docx->string()
                                            : "\n.docx 未写入：" + result.docx_failure;
    if (targets.docx && result.docx_failure.empty() && result.docx_replaced > 0)
        text += "\n第 " + n(result.docx_first_replaced + 1) + " 条记录的建议卡" +
                (result.docx_replaced > 1 ? "等 " + n(result.docx_replaced) + " 张" : std::string()) +
                "含有文档无法保存的字符（控制字符或 U+FFFE、U+FFFF），.docx 中已替换为空格或“�”";
    if (targets.sms)
        text += result.sms_failure.empty()
                    ? "\n已写入短信 " + n(result.sms_rows) + " 条：" + targets.sms->string()
                    : "\n短信文件未写入：" + result.sms_failure;
    return text;
}

namespace {
constexpr char kOfficeFile[] = "建议卡设置.txt";
}

CardOffice load_card_office(const std::filesystem::path& data_folder, std::string* problem) {
    CardOffice office{"县农技站", "", ""};
    auto bytes = read_file(data_folder / kOfficeFile);
    // A file that cannot be read gives the defaults without setting `problem`; content that is not
    // a JSON object sets it.
    if (!bytes) return office;
    {
        const std::optional<Json> parsed = json_parse(*bytes);
        if (!parsed || !parsed->is_object()) {
            // Edited by hand into something else: the cards must not carry another office silently.
            if (problem)
                *problem = std::string(kOfficeFile) + " 无法读取（应为本程序写入的格式），建议卡上暂用“" +
                           office.名称 + "”，请重新填写单位名称和电话";
            return office;
        }
        const Json& j = *parsed;
        // A key that is absent or not a string leaves the default in place, so a partly filled
        // file still loads.
        auto text = [&](const char* key, std::string& out) {
            auto it = j.find(key);
            if (it != j.end() && it->is_string()) out = it->get<std::string>();
        };
        text("单位", office.名称);
        text("电话", office.电话);
        text("日期", office.日期);
    }
    return office;
}

std::string card_bank_date(const AppState& state) {
    struct stat st {};
    // The file's modification time stands for the last save; when there is no file to ask, today
    // is used.
    const std::time_t when =
        ::stat(state.bank_path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    return local_time_text(when, "%Y%m%d");
}

CardOffice dated(CardOffice office, std::time_t now) {
    if (!office.日期.empty()) return office;
    // tm_year counts from 1900 and tm_mon from 0, so 126, 0 and 3 give 2026年1月3日, without leading
    // zeros.
    const std::tm tm = local_tm(now);
    office.日期 = std::to_string(tm.tm_year + 1900) + "年" + std::to_string(tm.tm_mon + 1) + "月" +
                  std::to_string(tm.tm_mday) + "日";
    return office;
}

// An empty date is stored as empty, so that dated() goes on filling in the current day after the
// next load.
SaveResult save_card_office(const std::filesystem::path& data_folder, const CardOffice& office) {
    Json j = Json::object();
    j["单位"] = office.名称;
    j["电话"] = office.电话;
    j["日期"] = office.日期;
    return write_file_atomic(data_folder / kOfficeFile, json_dump(j, true) + "\n");
}

}  // namespace sendrilo
