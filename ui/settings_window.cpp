#include "ui/settings_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/formula/fertilizer_price.h"
#include "ui/qt_text.h"
#include "ui/technique_editor_window.h"
#include "ui/theme.h"

namespace sendrilo {

namespace {

QFont field_font() {
    return make_font(QStringLiteral("宋体"), 16);
}

bool is_need_field(const std::string& name) {
    if (name == "收获物") return true;
    for (const auto& n : need_fields())
        if (name == n.field) return true;
    return false;
}

bool is_coefficient_field(const std::string& name) {
    for (const auto& k : coefficient_keys())
        if (name == k) return true;
    return false;
}

}  // namespace

SettingsWindowWidget::SettingsWindowWidget(WindowLifecycle& lifecycle)
    : lifecycle_(lifecycle), logic_{lifecycle.context().state, form_, lifecycle.context().dialogs} {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor("wheat"));
    setPalette(palette);
    setAutoFillBackground(true);
    const AppState& state = lifecycle.context().state;
    build_content(state.current_crop, state.current_fertilizer_form);
    // Where no resize comes before the window is shown, the fields are filled all the same.
    configure_label_resize();
    // Ctrl+Z / Ctrl+Y take the data bank's steps here too; the needs and the fertiliser shown
    // follow.
    lifecycle.bank_sync().add_actions(nullptr, *this);
    connect(&lifecycle.bank_sync(), &BankSync::refresh, this,
            [this] { reshow_needs_and_fertilizer(logic_); });
}

QLabel* SettingsWindowWidget::caption(const std::string& name) const {
    auto it = captions_.find(name);
    return it == captions_.end() ? nullptr : it->second;
}

void SettingsWindowWidget::build_content(const std::string& crop, const std::string& form) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Path frame: the data folder, its scroll bar and "新路径".
    path_frame = new QFrame(this);
    auto* path_grid = new QGridLayout(path_frame);
    path_grid->setContentsMargins(0, 2, 0, 2);
    path_grid->setHorizontalSpacing(0);
    path_grid->setVerticalSpacing(0);
    path_scroll = new QScrollArea(path_frame);
    path_scroll->setFrameShape(QFrame::NoFrame);
    path_scroll->setWidgetResizable(true);
    path_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    path_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    path_scroll->viewport()->setAutoFillBackground(false);
    data_path_entry = new QLineEdit(path_scroll);
    data_path_entry->setAlignment(Qt::AlignCenter);
    data_path_entry->setTextMargins(2, 2, 2, 2);
    Theme::set_own_font(data_path_entry, field_font());
    path_scroll->setWidget(data_path_entry);
    form_.add(sendrilo::data_path_entry, data_path_entry);
    connect(data_path_entry, &QLineEdit::textChanged, this, [this] { fit_path_entry(); });
    auto* path_box = new QWidget(path_frame);
    auto* path_box_layout = new QVBoxLayout(path_box);
    path_box_layout->setContentsMargins(10, 0, 10, 0);
    path_box_layout->addWidget(path_scroll);
    path_grid->addWidget(path_box, 0, 0, 2, 1);
    新路径 = new QPushButton(q("新路径(&N)"), path_frame);
    auto* button_box = new QWidget(path_frame);
    auto* button_box_layout = new QVBoxLayout(button_box);
    button_box_layout->setContentsMargins(10, 0, 10, 0);
    button_box_layout->addWidget(新路径);
    // Every fertiliser's price in one table, beside the one-at-a-time field "单价"; in the row of
    // the data folder, so that the window needs no more height.
    price_table_button = new QToolButton(path_frame);
    price_table_button->setText(q("单价表\n(&P)…"));
    price_table_button->setToolTip(q("全部肥料的单价，在表中逐个填写"));
    price_table_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    path_grid->addWidget(price_table_button, 0, 1, 2, 1);
    path_grid->addWidget(button_box, 0, 2, 2, 1, Qt::AlignTop);
    connect(price_table_button, &QToolButton::clicked, this, [this] { open_price_table(); });
    path_grid->setColumnStretch(0, 1);
    connect(新路径, &QPushButton::clicked, this, [this] { path_change_button(); });
    layout->addWidget(path_frame);

    // Coefficient frame: captions above their fields, eight columns of equal weight.
    coefficient_frame = new QFrame(this);
    auto* grid = new QGridLayout(coefficient_frame);
    grid->setContentsMargins(5, 10, 5, 10);
    grid->setSpacing(2);
    for (int c = 0; c < 8; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 8);
    }
    for (int r : {1, 3, 4, 6, 8}) grid->setRowStretch(r, 1);
    for (const auto& f : settings_fields()) {
        auto* label = new QLabel(q(f.caption), coefficient_frame);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, f.row - 1, f.column, 1, f.column_span);
        captions_[f.name] = label;

        QWidget* widget = nullptr;
        if (f.widget == SettingsWidget::Combo) {
            auto* combo = new QComboBox(coefficient_frame);
            combo->setEditable(true);
            combo->setCompleter(nullptr);  // a name that starts another must stay as typed
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->lineEdit()->setAlignment(Qt::AlignCenter);
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(4);
            // Its longest entry is read whole: the font shrinks where the box is narrow.
            combo->installEventFilter(this);
            auto refit = [combo] { Theme::set_own_font(combo, font_to_fit(*combo, field_font())); };
            connect(combo->model(), &QAbstractItemModel::rowsInserted, combo, refit);
            connect(combo->model(), &QAbstractItemModel::modelReset, combo, refit);
            widget = combo;
        } else {
            auto* entry = new QLineEdit(coefficient_frame);
            entry->setAlignment(Qt::AlignCenter);
            entry->installEventFilter(this);
            const std::string name = f.name;
            // Typing through an input method or pasting brings no key release of its own.
            connect(entry, &QLineEdit::textEdited, this, [this, name] {
                if (is_need_field(name)) need_input(logic_, name);
                if (is_coefficient_field(name)) coefficient_input(logic_, name);
            });
            connect(entry, &QLineEdit::returnPressed, this,
                    [this, name] { number_field_left(logic_, name); });
            // A value such as 0.0006 is read whole: the font shrinks where the field is small.
            connect(entry, &QLineEdit::textChanged, entry,
                    [entry] { Theme::set_own_font(entry, font_to_fit(*entry, field_font())); });
            widget = entry;
        }
        widget->setObjectName(q(f.name));
        widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        widget->setMinimumWidth(8);
        Theme::set_own_font(widget, field_font());
        grid->addWidget(widget, f.row, f.column, 1, f.column_span);
        form_.add(f.name, widget);
    }
    收获物所需营养 = new QLabel(q(kNeedsCaption), coefficient_frame);
    收获物所需营养->setAlignment(Qt::AlignCenter);
    grid->addWidget(收获物所需营养, 4, 0, 1, 8);
    layout->addWidget(coefficient_frame, 1);

    auto* 肥料形态 = static_cast<QComboBox*>(field("肥料形态"));
    auto* 肥料名 = static_cast<QComboBox*>(field("肥料名"));
    auto* 酸碱性 = static_cast<QComboBox*>(field("酸碱性"));
    auto* 养分含量类型 = static_cast<QComboBox*>(field("养分含量类型"));
    auto* 肥料养分 = static_cast<QLineEdit*>(field("肥料养分"));
    connect(肥料形态, &QComboBox::activated, this, [this] { switch_to_form(logic_); });
    connect(养分含量类型, &QComboBox::activated, this, [this] { switch_to_content_type(logic_); });
    connect(酸碱性, &QComboBox::activated, this, [this] { choose_acidity(logic_); });
    connect(肥料名, &QComboBox::activated, this, [this] { choose_fertilizer_name(logic_); });
    connect(肥料名->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { add_fertilizer(logic_); });
    connect(肥料养分, &QLineEdit::returnPressed, this, [this] { save_fertilizer_content(logic_); });
    auto* 单价 = static_cast<QLineEdit*>(field("单价"));
    connect(单价, &QLineEdit::returnPressed, this, [this] { store_price(logic_); });
    // The price's unit follows the catalogue shown: kilograms or litres.
    connect(养分含量类型->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& type) {
        caption("单价")->setText(q(price_label(type.toStdString())));
    });
    // Every resize of the window reaches 耕层厚度.
    field("耕层厚度")->installEventFilter(this);

    sendrilo::build_content(logic_, crop, form);
}

void SettingsWindowWidget::open_price_table() {
    if (!prices_) {
        DesktopContext& context = lifecycle_.context();
        // A child: it closes with the settings window.
        prices_ = new PriceTableWindow(context.state, context.dialogs, lifecycle_.bank_sync(), this);
        prices_->setAttribute(Qt::WA_DeleteOnClose);
        prices_->setAttribute(Qt::WA_QuitOnClose, false);
        if (!windowIcon().isNull()) prices_->setWindowIcon(windowIcon());
        if (place_window(*prices_, QSize(520, 440), this))
            prices_->setWindowState(Qt::WindowMaximized);
    }
    prices_->show();
    prices_->raise();
    prices_->activateWindow();
}

void SettingsWindowWidget::fit_path_entry() {
    // The entry is as wide as its text, so the scroll bar can bring every part of a long path
    // into view; a short path is centred in the visible width.
    const int text_width =
        data_path_entry->fontMetrics().horizontalAdvance(data_path_entry->text());
    data_path_entry->setMinimumWidth(text_width + 24);
}

void SettingsWindowWidget::record_state() {
    if (isVisible() && !(windowState() & Qt::WindowMinimized))
        lifecycle_.record_window_state(*this);
}

void SettingsWindowWidget::configure_label_resize() {
    record_state();
    reshow_needs_and_fertilizer(logic_);
}

void SettingsWindowWidget::path_change_button() {
    lifecycle_.bank_sync().finish();
    if (sendrilo::path_change_button(logic_, lifecycle_.context().save))
        lifecycle_.show_new_data_folder(this);
}

void SettingsWindowWidget::changeEvent(QEvent* event) {
    // A maximise may be reported after the resize it causes.
    if (event->type() == QEvent::WindowStateChange) record_state();
    QWidget::changeEvent(event);
}

bool SettingsWindowWidget::eventFilter(QObject* watched, QEvent* event) {
    if (auto* entry = qobject_cast<QLineEdit*>(watched);
        entry && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        Theme::set_own_font(entry, font_to_fit(*entry, field_font()));
    if (auto* box = qobject_cast<QComboBox*>(watched);
        box && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        Theme::set_own_font(box, font_to_fit(*box, field_font()));
    } else if (event->type() == QEvent::Resize && watched == field("耕层厚度")) {
        configure_label_resize();
    } else if (event->type() == QEvent::FocusIn) {
        number_field_entered(logic_, watched->objectName().toStdString());
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window losing the focus to another one or to a list.
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        // Judged once the focus has arrived where it goes, so that a message box does not
        // open in the middle of the move.
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
            QTimer::singleShot(0, this, [this, name = watched->objectName().toStdString()] {
                number_field_left(logic_, name);
            });
    } else if (event->type() == QEvent::KeyRelease) {
        const std::string name = watched->objectName().toStdString();
        if (is_need_field(name))
            need_input(logic_, name);
        else if (is_coefficient_field(name))
            coefficient_input(logic_, name);
    }
    return QWidget::eventFilter(watched, event);
}

void install_settings_windows(WindowLifecycle& lifecycle) {
    lifecycle.create_settings_window = [&lifecycle]() -> QWidget* {
        return new SettingsWindowWidget(lifecycle);
    };
    lifecycle.create_technique_editor = [&lifecycle]() -> QWidget* {
        return new TechniqueEditorWidget(lifecycle.context().state);
    };
}

}  // namespace sendrilo
