/*
 * Collects the choices for a run of advice cards, shows how the first page will look, and writes
 * the PDF with its optional companions. The widgets hold the choices: office_settings() and
 * request() read them afresh, so the preview and the real run work from the same reading. A
 * changed scope, page layout, office text or missing-value box leads to update_preview(), which
 * also enables the write button once a card comes out. write() then asks for a folder, stores the
 * office details and hands an open PDF writer with the other targets to write_household_cards().
 */
#include "ui/cards_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>

#include "core/databank/output_folder.h"
#include "documents/formula_docx.h"
#include "print/card_pdf.h"
#include "ui/qt_text.h"

namespace sendrilo {

namespace {
// In device-independent pixels; update_preview() multiplies it by the screen's ratio.
constexpr int kPreviewWidth = 300;
}

CardsDialog::CardsDialog(AppState& state, Dialogs& dialogs, std::vector<LocationScope> scopes,
                         std::size_t preselected,
                         std::function<FormulaRequest(const SoilRecord&)> request_for,
                         QWidget* parent)
    : QDialog(parent),
      state_(state),
      dialogs_(dialogs),
      scopes_(std::move(scopes)),
      request_for_(std::move(request_for)) {
    setWindowTitle("施肥建议卡");
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    outer->addLayout(left, 1);

    left->addWidget(new QLabel("为哪些农户生成建议卡（没有化验的农户参照同屯、同村的化验地块）："));
    scope_ = new QButtonGroup(this);
    for (std::size_t i = 0; i < scopes_.size(); ++i) {
        auto* choice = new QRadioButton(q(scopes_[i].label));
        choice->setChecked(i == preselected);
        // The button's id is its index in scopes_, which request() uses to look the scope up. With
        // a preselected index past the end no button is checked, and the request then has no
        // positions.
        scope_->addButton(choice, static_cast<int>(i));
        left->addWidget(choice);
    }
    connect(scope_, &QButtonGroup::idClicked, this, [this] { update_preview(); });

    // A reading problem is kept in office_problem_ and repeated under the preview until a save
    // succeeds.
    const CardOffice saved = load_card_office(state_.back_path, &office_problem_);
    auto* form = new QFormLayout;
    per_page_ = new QComboBox;
    per_page_->addItems({"每页 4 张", "每页 2 张", "每页 1 张"});
    form->addRow("版面：", per_page_);
    office_ = new QLineEdit(q(saved.名称));
    form->addRow("单位名称：", office_);
    phone_ = new QLineEdit(q(saved.电话));
    form->addRow("单位电话：", phone_);
    date_ = new QLineEdit(q(saved.日期));
    date_->setPlaceholderText("空：当天日期");
    form->addRow("日期：", date_);
    left->addLayout(form);
    connect(per_page_, &QComboBox::currentIndexChanged, this, [this] { update_preview(); });
    // The preview follows the typing, once it pauses.
    auto* retype = new QTimer(this);
    // Restarting on each change means that ten letters typed 100 ms apart cause one redraw, 300 ms
    // after the last.
    retype->setSingleShot(true);
    retype->setInterval(300);
    connect(retype, &QTimer::timeout, this, [this] { update_preview(); });
    for (QLineEdit* e : {office_, phone_, date_})
        connect(e, &QLineEdit::textChanged, retype, qOverload<>(&QTimer::start));

    docx_ = new QCheckBox("另写一份 .docx（建议卡.docx）");
    sms_ = new QCheckBox("另写短信文件（短信.csv：联系电话,短信内容）");
    missing_as_zero_ = new QCheckBox("化验值不全的地块：缺少的按 0（极缺）计算（否则不生成，列出原因）");
    left->addWidget(docx_);
    left->addWidget(sms_);
    left->addWidget(missing_as_zero_);
    // This box changes which plots get a card, so it redraws the page; the .docx and short message
    // boxes do not affect the preview.
    connect(missing_as_zero_, &QCheckBox::toggled, this, [this] { update_preview(); });
    left->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    write_ = new QPushButton("生成建议卡…");
    // Without this, Return in one of the office fields would press the button and open the folder
    // chooser.
    write_->setAutoDefault(false);
    connect(write_, &QPushButton::clicked, this, [this] { write(); });
    auto* close = new QPushButton("关闭");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(write_);
    buttons->addWidget(close);
    left->addLayout(buttons);

    auto* right = new QVBoxLayout;
    preview_ = new QLabel;
    preview_->setFixedWidth(kPreviewWidth);
    preview_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    preview_->setFrameShape(QFrame::Box);
    preview_note_ = new QLabel;
    preview_note_->setWordWrap(true);
    preview_note_->setFixedWidth(kPreviewWidth);
    right->addWidget(new QLabel("第一页预览："));
    right->addWidget(preview_);
    right->addWidget(preview_note_);
    right->addStretch(1);
    outer->addLayout(right);
    // Has to come last: it reads the widgets made above and sets the state of write_.
    update_preview();
}

// Trimmed, so that write() does not take a stray blank at either end for a changed setting.
CardOffice CardsDialog::office_settings() const {
    return CardOffice{office_->text().trimmed().toStdString(),
                      phone_->text().trimmed().toStdString(),
                      date_->text().trimmed().toStdString()};
}

CardRequest CardsDialog::request() const {
    CardRequest r;
    const int scope = scope_->checkedId();
    if (scope >= 0) r.positions = scopes_[static_cast<std::size_t>(scope)].positions;
    r.request_for = request_for_;
    r.blend = saved_blend_advice(state_.bank.content());
    r.bank_date = card_bank_date(state_);
    r.count_missing_as_zero = missing_as_zero_->isChecked();
    return r;
}

// Runs the same request as write(), but its callback answers false once the page is full. With two
// cards to a page, the outcomes card, refusal, card answer true, true, false and leave refused at
// 1. Refusals after the first page are therefore not counted here.
void CardsDialog::update_preview() {
    const int per_page = per_page_->currentIndex() == 0 ? 4 : per_page_->currentIndex() == 1 ? 2 : 1;
    const CardOffice office = dated(office_settings(), std::time(nullptr));
    std::vector<PreparedCard> cards;
    std::size_t refused = 0;
    try {
        household_cards(state_.bank.content(), request(), [&](const CardOutcome& o) {
            if (o.refusal) ++refused;
            if (o.card) cards.push_back(prepare_card(*o.card, office));
            return cards.size() < static_cast<std::size_t>(per_page);
        });
    } catch (const std::exception& e) {
        preview_note_->setText(q(std::string("无法预览：") + e.what()));
        return;
    }
    // Sharp on a scaled screen: drawn at twice the device pixels, then shrunk to them.
    const double dpr = devicePixelRatioF();
    // At a ratio of 1.5 this is 450: the page is drawn 900 wide, shrunk to 450 and shown 300 wide,
    // because the pixmap is told its ratio.
    const int pixels = static_cast<int>(kPreviewWidth * dpr);
    const QImage page = card_page_image(cards, per_page, office, pixels * 2);
    QPixmap pixmap = QPixmap::fromImage(page.scaledToWidth(pixels, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    preview_->setPixmap(pixmap);
    std::string note = cards.empty() ? "所选范围内没有可生成建议卡的农户。"
                       : refused     ? "前面有农户未能生成建议卡，生成后列出原因。"
                                     : "";
    if (!office_problem_.empty()) note += (note.empty() ? "" : "\n") + office_problem_;
    preview_note_->setText(q(note));
    write_->setEnabled(!cards.empty());
}

// Reads the request before any dialog opens. An empty scope or a folder not chosen ends the run
// before anything is stored or written.
void CardsDialog::write() {
    const CardRequest req = request();
    if (req.positions.empty()) return;
    auto folder = dialogs_.choose_folder("选择保存施肥建议卡的文件夹", output_folder_start(state_));
    if (!folder || folder->empty()) return;
    remember_output_folder(state_, *folder);
    CardOffice office = office_settings();
    std::string unread;
    CardOffice kept = load_card_office(state_.back_path, &unread);
    std::string not_kept;
    // The settings are written when a field differs, and also when the stored ones did not read,
    // since a comparison with unread values proves nothing. A failed save does not stop the cards;
    // its reason is added to the summary.
    if (!unread.empty() || kept.名称 != office.名称 || kept.电话 != office.电话 || kept.日期 != office.日期) {
        const SaveResult saved = save_card_office(state_.back_path, office);
        if (saved) office_problem_.clear();
        else not_kept = "\n单位名称和电话未能记住（下次须重新填写）：" + saved.reason;
    }
    // Dated after the save, so that what is stored is the date field as typed and not the date
    // worked out for this run.
    office = dated(office, std::time(nullptr));

    const int per_page = per_page_->currentIndex() == 0 ? 4 : per_page_->currentIndex() == 1 ? 2 : 1;
    const std::filesystem::path pdf = *folder / utf8_path("建议卡.pdf");
    CardPdfWriter writer(pdf, per_page, office);
    // Checked before the progress dialog and the other targets are set up, so a PDF that cannot be
    // opened ends the run here.
    if (!writer.error().empty()) {
        dialogs_.error("施肥建议卡", pdf.string() + " 无法写入：" + writer.error());
        return;
    }
    CardTargets targets;
    targets.pdf = &writer;
    targets.per_page = per_page;
    targets.office = office;
    if (docx_->isChecked()) targets.docx = *folder / utf8_path("建议卡.docx");
    if (sms_->isChecked()) targets.sms = *folder / utf8_path("短信.csv");

    QProgressDialog progress("正在生成施肥建议卡……", "取消", 0,
                             static_cast<int>(req.positions.size()), this);
    progress.setWindowTitle("施肥建议卡");
    // For a modal progress dialog setValue() also processes events, which is how a click on 取消 is
    // noticed during the run.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const CardsResult result = write_household_cards(
        state_.bank.content(), req, targets, [&](std::size_t done, std::size_t) {
            progress.setValue(static_cast<int>(done));
            return !progress.wasCanceled();
        });
    progress.reset();
    summary_ = cards_result_text(result, targets) + not_kept;
    // The PDF is announced and opened if the run was not cancelled, made at least one card and
    // reported no PDF failure. Otherwise the summary alone is shown.
    const bool written = !result.tally.cancelled && result.tally.cards > 0 && result.pdf_failure.empty();
    if (written) summary_ += "\n已写入 " + pdf.string();
    dialogs_.information("施肥建议卡", summary_);
    if (written) dialogs_.open_with_desktop(pdf);
}

}  // namespace sendrilo
