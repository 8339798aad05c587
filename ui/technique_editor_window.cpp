#include "ui/technique_editor_window.h"

#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/theme.h"

namespace sendrilo {

namespace {

QComboBox* make_combo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setAlignment(Qt::AlignCenter);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    // Fonts grow with the width: a minimum from the text would let the window widen itself.
    combo->setMinimumWidth(1);
    return combo;
}

}  // namespace

TechniqueEditorWidget::TechniqueEditorWidget(AppState& state) : logic_{state, form_, "", ""} {
    add_widgets();
    init_technique_editor(logic_);
    // The window is opened to write: typing goes to the text, not to the crop name.
    技术内容->setFocus();
}

void TechniqueEditorWidget::add_widgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    frameTask = new QFrame(this);
    auto* grid = new QGridLayout(frameTask);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    crop_caption = new QLabel(QStringLiteral("作物名称"), frameTask);
    fertilizer_caption = new QLabel(QStringLiteral("肥料形态"), frameTask);
    crop = make_combo(frameTask);
    fertilizer = make_combo(frameTask);
    fertilizer->setEditable(false);  // the known forms only
    grid->addWidget(crop_caption, 0, 0, Qt::AlignCenter);
    grid->addWidget(fertilizer_caption, 0, 1, Qt::AlignCenter);
    grid->addWidget(crop, 1, 0, Qt::AlignCenter);
    grid->addWidget(fertilizer, 1, 1, Qt::AlignCenter);
    frameTask->installEventFilter(this);
    layout->addWidget(frameTask, 1);

    // On the window's own colour, not the theme's label colour.
    fertilizer_label = new QLabel(this);
    fertilizer_label->setAlignment(Qt::AlignCenter);
    fertilizer_label->setMinimumWidth(1);
    fertilizer_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fertilizer_label->setStyleSheet(QStringLiteral("background-color: transparent;"));
    layout->addWidget(fertilizer_label);

    技术内容 = new QPlainTextEdit(this);
    技术内容->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    技术内容->setStyleSheet(font_declaration(make_font(QStringLiteral("宋体"), 16)) +
                            QStringLiteral(" background-color: wheat;"));
    技术内容->installEventFilter(this);
    layout->addWidget(技术内容, 3);

    form_.add("crop", crop);
    form_.add("fertilizer", fertilizer);
    form_.add("fertilizer_label", fertilizer_label);
    form_.add(kTechniqueTextField, 技术内容);

    connect(crop, &QComboBox::activated, this, [this] { crop_select(logic_); });
    connect(fertilizer, &QComboBox::activated, this, [this] { fertilizer_select(logic_); });
    connect(crop->lineEdit(), &QLineEdit::editingFinished, this, [this] { confirm(); });
    // Text from an input method, a paste or a drop comes without a key release of its own.
    connect(技术内容, &QPlainTextEdit::textChanged, this, [this] {
        if (!form_.busy()) save_skill_crop(logic_);
    });
}

void TechniqueEditorWidget::confirm() {
    if (form_.text("crop") != logic_.shown_crop || form_.text("fertilizer") != logic_.shown_form)
        show_skill_text(logic_);
}

void TechniqueEditorWidget::frame_resize(int width) {
    const QFont font = make_font(QStringLiteral("宋体"), skill_font_size(width));
    Theme::set_own_font(crop, font);
    Theme::set_own_font(fertilizer, font);
    fertilizer_label->setFont(font);
    fertilizer_label->setStyleSheet(font_declaration(font) +
                                    QStringLiteral(" background-color: transparent;"));
    show_skill_text(logic_);
}

bool TechniqueEditorWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frameTask && event->type() == QEvent::Resize) {
        frame_resize(static_cast<QResizeEvent*>(event)->size().width());
    } else if (watched == 技术内容 && event->type() == QEvent::KeyRelease) {
        save_skill_crop(logic_);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace sendrilo
