#include "ui/work_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QVBoxLayout>

#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <set>

#include "commands/batch_documents.h"
#include "commands/cheapest_batch.h"
#include "commands/restore_commands.h"
#include "commands/soil_export.h"
#include "core/databank/output_folder.h"
#include "core/formula/batch_formula.h"
#include "core/formula/fertilizer_cost.h"
#include "core/formula/formula_summary.h"
#include "core/model/locations.h"
#include "core/presenters/batch_window.h"
#include "core/presenters/cheapest_comparison.h"
#include "core/presenters/critical_values.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/fertilizer_panel.h"
#include "core/presenters/formula.h"
#include "core/presenters/location_filter.h"
#include "core/presenters/navigation.h"
#include "core/presenters/record_display.h"
#include "core/presenters/record_entry.h"
#include "core/presenters/work_import.h"
#include "core/presenters/work_window_open.h"
#include "documents/formula_docx.h"
#include "documents/soil_table.h"
#include "ui/bank_sync.h"
#include "ui/batch_dialog.h"
#include "ui/blends_dialog.h"
#include "ui/cards_dialog.h"
#include "ui/cheapest_dialog.h"
#include "ui/import_preview.h"
#include "ui/keyboard_access.h"
#include "ui/plot_table_window.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_text.h"
#include "ui/restore_window.h"
#include "ui/soil_overview_window.h"
#include "ui/theme.h"
#include "ui/window_lifecycle.h"

namespace sendrilo {

namespace {

const QString kThresholdNotice = QStringLiteral("正在显示和修改临界值（对所有地块有效）");

bool is_settings_box(std::string_view name) {
    return name == "目标产量" || name == "行穴距" || name == "肥料形态" || name == "养分含量";
}

// A combo box that reports only a person's choice from its list: an entry clicked, or walked
// to with the arrow keys and taken with Return. Qt also reports the shown text as chosen when
// the line edit loses the focus to the opening list, and the wheel changes the entry under a
// passing pointer; neither is a choice. The arrow keys open the list instead of stepping
// through it unseen. Nothing completes what is typed: a text that is not in the list stands.
class ChoiceBox : public QComboBox {
  public:
    explicit ChoiceBox(std::function<void()> on_pick = {}) : on_pick_(std::move(on_pick)) {
        setEditable(true);
        setCompleter(nullptr);
        setInsertPolicy(QComboBox::NoInsert);
        connect(this, &QComboBox::activated, this, [this] {
            // While the list opens, the line edit loses the focus and Qt may report its text:
            // opening_ is true and the report is dropped. After a click in the list, hidePopup
            // runs and the report follows while list_open_ is still true, so on_pick_ runs. Text
            // typed and then left with the list closed finds list_open_ false.
            if (list_open_ && !opening_ && on_pick_) on_pick_();
        });
    }
    void set_on_pick(std::function<void()> fn) { on_pick_ = std::move(fn); }

    void showPopup() override {
        opening_ = true;
        QComboBox::showPopup();
        opening_ = false;
        list_open_ = true;
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        // The entry taken is reported right after the list closes.
        QTimer::singleShot(0, this, [this] { list_open_ = view()->isVisible(); });
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int k = e->key();
        const bool step = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp ||
                          k == Qt::Key_PageDown;
        // With Ctrl or Alt held, the key goes on to Qt's own handling.
        if (step && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            showPopup();
            e->accept();
            return;
        }
        QComboBox::keyPressEvent(e);
    }
    // An ignored wheel event passes on to the parent widget.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }

  private:
    std::function<void()> on_pick_;
    bool list_open_ = false;
    bool opening_ = false;
};

// The entry that matches `text` becomes current and the field shows `text`; callers block the
// box's signals.
void show_text(QComboBox* box, const QString& text) {
    // Text that is not in the list gives -1, and setting that index empties the field; the text is
    // therefore written after the index.
    const int item = box->findText(text);
    if (item != box->currentIndex()) box->setCurrentIndex(item);
    if (box->lineEdit()->text() != text) box->lineEdit()->setText(text);
}

}  // namespace

// context_ holds this widget as the window on which the presenters act, next to the state, the
// dialogs and the document sink.
WorkWindowWidget::WorkWindowWidget(AppState& state, Dialogs& dialogs,
                                   FormulaDocumentSink& documents, QWidget* parent)
    : QWidget(parent), state_(state), context_{state, *this, dialogs, documents} {
    build();
}

WorkWindowWidget::~WorkWindowWidget() {
    // A field that still has the focus has an undo step open in the bank, which outlives this
    // widget.
    if (!focused_field_.empty()) state_.bank.end_step();
    delete table_.data();
    // The child widgets are destroyed by the base class after fields_ and the other members are
    // gone; an event they send then must not reach eventFilter.
    for (auto& [name, w] : fields_) w->removeEventFilter(this);
    title_->removeEventFilter(this);
    // Deleted later, because the restore window may be inside its own signal while this widget is
    // being replaced.
    if (restore_) restore_->deleteLater();
}

void WorkWindowWidget::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    build_menu();
    outer->setMenuBar(menubar_);

    title_ = new QLabel(q(state_.current_crop + "Sendrilo"), this);
    Theme::use_style(title_, "title.TLabel");
    title_->setAlignment(Qt::AlignCenter);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->installEventFilter(this);
    // "省钱配方" stands at the right of the title, above the formula buttons: the settings row
    // and the menu bar have no room left on a narrow screen. The title stays centred.
    auto* title_row = new QGridLayout;
    title_row->setContentsMargins(0, 0, 0, 0);
    title_row->addWidget(title_, 0, 0);
    auto* cheapest = cheapest_ = new QPushButton("省钱配方(&C)");
    cheapest->setToolTip("按当前单价比较默认选择和最低成本的肥料选择");
    connect(cheapest, &QPushButton::clicked, this, [this] { open_cheapest(); });
    buttons_.push_back(cheapest);
    title_row->addWidget(cheapest, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(title_row);

    auto* settings = new QFrame(this);
    auto* settings_grid = new QGridLayout(settings);
    settings_grid->setContentsMargins(0, 0, 0, 0);
    settings_grid->setVerticalSpacing(1);
    build_settings_row(settings_grid);
    outer->addWidget(settings);

    auto* main = new QFrame(this);
    auto* main_grid = new QGridLayout(main);
    main_grid->setContentsMargins(5, 0, 5, 0);
    // At 1000 x 600 the fourteen rows need every pixel for their text.
    main_grid->setVerticalSpacing(1);
    build_main_grid(main_grid);
    outer->addWidget(main, 1);

    auto* nav = new QFrame(this);
    auto* nav_grid = new QGridLayout(nav);
    nav_grid->setContentsMargins(5, 10, 5, 10);
    build_navigation(nav_grid);
    outer->addWidget(nav);

    work_window_open(context_);
    set_fonts();
    // Tab goes through a plot's record first: the settings row's boxes, the soil values, the
    // locations; then the fertilisers, the formula buttons and the navigation. In the order
    // of the layout it took 54 presses to reach the village.
    std::vector<QWidget*> order;
    for (const char* n : {"目标产量", "行穴距", "肥料形态", "养分含量"}) order.push_back(widget(n));
    for (const auto& v : crop_soil_values(state_.current_crop)) order.push_back(widget(v.field));
    for (const auto& l : location_levels()) order.push_back(widget(l));
    for (const auto& p : fertilizer_panel()) {
        order.push_back(widget(p.combo));
        order.push_back(widget(p.content));
    }
    for (QPushButton* b : buttons_) {
        if (b->text() == QStringLiteral("后一个")) order.push_back(widget("当前记录"));
        order.push_back(b);
    }
    std::erase(order, nullptr);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
    // Every field and button keeps its text whole as the window is sized (eventFilter).
    for (const auto& [name, w] : fields_) w->installEventFilter(this);
    for (QPushButton* b : buttons_) b->installEventFilter(this);
}

void WorkWindowWidget::build_menu() {
    menubar_ = new QMenuBar(this);
    auto add = [this](const char* label, auto&& fn) {
        QAction* a = menubar_->addAction(QString::fromUtf8(label));
        connect(a, &QAction::triggered, this, fn);
    };
    add("导入数据(&I)", [this] { import_records(); });
    add("导出数据(&E)", [this] { export_records(); });
    add("备份数据(&B)", [this] { back_up_data(state_, context_.dialogs); });
    add("还原数据(&R)", [this] { open_restore(); });
    add("清空数据(&D)", [this] { sendrilo::clear_records(context_); });
    add("临界值(&T)", [this] {
        show_critical_values(context_);
        show_threshold_mode();
    });
    threshold_action_ = menubar_->actions().back();
    add("批量配方(&M)", [this] { 批量配方(); });
    add("土壤概况(&O)",
        [this] { open_soil_overview(*this, state_, context_.dialogs, form_locations(*this)); });
    add("设置(&S)", [this] {
        if (open_settings) open_settings();
    });
    add("退出(&X)", [this] {
        emit exit_requested();
        if (window() != this) window()->close();
    });
}

void WorkWindowWidget::build_settings_row(QGridLayout* grid) {
    const auto fields = work_form_fields(state_.current_crop);
    auto field_of = [&](const std::string& name) -> const WorkField& {
        for (const auto& s : fields)
            if (s.name == name) return s;
        return fields.front();
    };
    const char* labels[] = {"亩产(㎏)", "行穴距(m)", "肥料形态", "养分含量"};
    const char* names[] = {"目标产量", "行穴距", "肥料形态", "养分含量"};
    for (int c = 0; c < 8; ++c) grid->setColumnStretch(c, 1);
    for (int c = 0; c < 4; ++c) {
        auto* label = new QLabel(QString::fromUtf8(labels[c]));
        label->setAlignment(Qt::AlignCenter);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(label, 0, c);
        auto* box = new ChoiceBox;
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->lineEdit()->setAlignment(Qt::AlignCenter);
        box->setObjectName(QString::fromUtf8(names[c]));
        box->installEventFilter(this);
        fields_.emplace(names[c], box);
        const auto& field = field_of(names[c]);
        set_choices(names[c], field.choices);
        set_text(names[c], field.initial);
        grid->addWidget(box, 1, c);
    }
    static_cast<ChoiceBox*>(combo("肥料形态"))->set_on_pick([this] {
        choose_fertilizer_form(context_);
    });
    static_cast<ChoiceBox*>(combo("养分含量"))->set_on_pick([this] {
        choose_content_type(context_);
    });

    struct Btn {
        const char* text;
        void (*fn)(WorkWindow&);
    };
    const Btn btns[] = {{"精准配方(&P)", &精准配方},
                        {"快捷配方(&Q)", &快捷配方},
                        {"施肥方法(&F)", &施肥技术},
                        {"施肥原理(&N)", &open_nutrition_notes}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(btns[i].text));
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        auto fn = btns[i].fn;
        connect(b, &QPushButton::clicked, this, [this, fn] { fn(context_); });
        buttons_.push_back(b);
        grid->addWidget(b, 0, 4 + i, 2, 1);
    }
}

void WorkWindowWidget::open_cheapest() {
    CheapestDialog ask([this](FormulaKind kind) { return compare_cheapest(context_, kind); },
                       FormulaKind::精准, this);
    place_window(ask, QSize(900, 420), window());
    if (ask.exec() != QDialog::Accepted) return;
    adopt_cheapest(context_, ask.comparison());
}

void WorkWindowWidget::build_main_grid(QGridLayout* grid) {
    for (int c = 0; c < 8; ++c) grid->setColumnStretch(c, 1);
    for (int r : {1, 3, 5, 6, 9, 11, 13}) grid->setRowStretch(r, 1);

    auto label = [&](const QString& text, int row, int col, int span = 1) {
        auto* l = new QLabel(text);
        l->setAlignment(Qt::AlignCenter);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(l, row, col, 1, span);
    };
    auto place = [&](QWidget* w, int row, int col, int span = 1) {
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        w->setMinimumHeight(1);
        grid->addWidget(w, row, col, 1, span);
    };
    auto make_combo = [&](const std::string& name, std::function<void()> on_pick) {
        auto* box = new ChoiceBox(std::move(on_pick));
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(1);
        box->setModel(new QStringListModel(box));
        box->lineEdit()->setAlignment(Qt::AlignCenter);
        box->setObjectName(q(name));
        box->installEventFilter(this);
        fields_.emplace(name, box);
        return box;
    };
    auto make_line = [&](const std::string& name, const std::string& initial) {
        auto* e = new QLineEdit(q(initial));
        e->setAlignment(Qt::AlignCenter);
        e->setObjectName(q(name));
        fields_.emplace(name, e);
        return e;
    };

    // Fertiliser panel: row 0 labels, row 1 combos, row 3 content entries; rows 4-6 likewise.
    struct Cell {
        int row, col, span;
    };
    // Keyed by the panel's order.
    static const Cell cells[] = {{0, 0, 1}, {0, 1, 2}, {0, 3, 2}, {0, 5, 2}, {4, 3, 1},
                                 {4, 4, 1}, {0, 7, 1}, {4, 0, 1}, {4, 1, 1}, {4, 2, 1},
                                 {4, 5, 1}, {4, 6, 1}, {4, 7, 1}};
    static_assert(std::size(cells) == kFertilizerPanel.size());
    for (std::size_t i = 0; i < kFertilizerPanel.size(); ++i) {
        const PanelSlot& p = kFertilizerPanel[i];
        const Cell c = cells[i];
        label(QString::fromUtf8(p.combo), c.row, c.col, c.span);
        auto* box = make_combo(p.combo, [this, &p] { panel_pick(context_, p); });
        if (!p.list) {
            // Its list marks every 特种肥料 chosen, and its text shrinks to be seen whole.
            box->setModel(new QStandardItemModel(box));
            set_choices(p.combo, special_fertilizer_choices());
            connect(box->lineEdit(), &QLineEdit::textChanged, this, [this, box](const QString& shown) {
                const QStringList chosen = shown.split(QLatin1Char(','));
                for (int i = 0; i < box->count(); ++i)
                    box->setItemData(i, chosen.contains(box->itemText(i)) ? Qt::Checked : Qt::Unchecked,
                                     Qt::CheckStateRole);
                apply_own_style("特种肥料");
            });
        }
        place(box, c.row + 1, c.col, c.span);
        auto* content = make_line(p.content, "");
        place(content, c.row == 0 ? 3 : 6, c.col, c.span);
        connect(content, &QLineEdit::returnPressed, this, [this, &p] { panel_store(context_, p); });
    }

    auto* sep = new QFrame;
    sep->setFrameShape(QFrame::HLine);
    sep->setFrameShadow(QFrame::Sunken);
    sep->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(sep, 7, 0, 1, 8);
    grid->setRowMinimumHeight(7, 22);

    // Soil values.
    // The label names the value as laboratories do, with its unit in the symbols printed on
    // soil reports.
    auto unit_label = [](const SoilValueInfo& v) {
        std::string unit = v.unit;
        if (unit.empty()) return std::string(v.label);
        if (unit.starts_with("mg")) unit.replace(0, 2, "㎎");
        if (unit.ends_with("kg")) unit.replace(unit.size() - 2, 2, "㎏");
        return std::string(v.label) + "\n(" + unit + ")";
    };
    const auto soil = crop_soil_values(state_.current_crop);
    for (std::size_t i = 0; i < soil.size(); ++i) {
        label(q(unit_label(soil[i])), i < 8 ? 8 : 10, static_cast<int>(i % 8));
        auto* e = make_line(soil[i].field, "0.0");
        place(e, i < 8 ? 9 : 11, static_cast<int>(i % 8));
        wire_field(soil[i].field, e);
    }

    // Location.
    const auto& levels = location_levels();
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const int col = l == 0 ? 0 : static_cast<int>(l) + 1;
        const int span = l == 0 ? 2 : 1;
        label(q(levels[l]), 12, col, span);
        const int level = static_cast<int>(l);
        auto* box = make_combo(levels[l], [this, level] { filter_locations(context_, level); });
        place(box, 13, col, span);
        wire_field(levels[l], box);
    }
}

void WorkWindowWidget::build_navigation(QGridLayout* grid) {
    for (int c = 0; c < 9; ++c) grid->setColumnStretch(c, 1);
    // Room for "999999(999999)".
    grid->setColumnStretch(2, 2);
    auto add = [&](const char* text, int col, void (*fn)(WorkWindow&), bool tab) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The Tab key passes over such a button; it still takes the focus when clicked.
        if (!tab) b->setFocusPolicy(Qt::ClickFocus);
        connect(b, &QPushButton::clicked, this, [this, fn] { fn(context_); });
        buttons_.push_back(b);
        grid->addWidget(b, 0, col);
    };
    add("第一个", 0, &first_record, false);
    add("前一个", 1, &previous_record, false);
    auto* counter = new QLineEdit;
    counter->setObjectName("当前记录");
    counter->setAlignment(Qt::AlignCenter);
    counter->setTextMargins(0, 10, 0, 10);
    counter->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Registered by name but not wired: a number typed here is no record value and is acted on
    // only with Return.
    fields_.emplace("当前记录", counter);
    connect(counter, &QLineEdit::returnPressed, this, [this] { to_current_record(context_); });
    grid->addWidget(counter, 0, 2);
    add("后一个", 3, &next_record, true);
    add("最后", 4, &last_record, true);
    add("插入", 5, &insert_newrecord, true);
    add(
        "新增", 6, [](WorkWindow& w) { add_newrecord(w); }, true);
    add("删除", 7, &delete_record, true);
    add("复制", 8, &copy_to_newrecord, true);
}

void WorkWindowWidget::wire_field(const std::string& name, QWidget* w) {
    // An editable box takes the focus for its line edit, so a filter on the box sees the focus and
    // key events. Installing the filter again, as happens for the location boxes, does not make it
    // run twice.
    w->installEventFilter(this);
    field_of_[w] = name;
    QLineEdit* edit = qobject_cast<QLineEdit*>(w);
    if (auto* box = qobject_cast<QComboBox*>(w))
        edit = box->lineEdit();  // Return is taken in eventFilter
    else
        connect(edit, &QLineEdit::returnPressed, this, [this, name] { tab_field(context_, name); });
    // Text from an input method or a paste comes without a key release; store it all the same.
    connect(edit, &QLineEdit::textEdited, this, [this, name] { field_out(context_, name); });
}

bool WorkWindowWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && event->type() == QEvent::Resize) {
        title_label_configure(static_cast<QResizeEvent*>(event)->size().width());
        fit_title();
        return false;
    }
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        for (const auto& [name, w] : fields_)
            if (w == watched) apply_own_style(name);
        if (auto* b = qobject_cast<QPushButton*>(watched)) fit_button(b);
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return in an editable combo box would pick the matching list entry; here it only
        // moves on (location fields) or does nothing.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QComboBox*>(watched)) {
            auto f = field_of_.find(watched);
            if (f != field_of_.end()) tab_field(context_, f->second);
            return true;
        }
    }
    auto it = field_of_.find(watched);
    if (it == field_of_.end()) return false;
    switch (event->type()) {
        case QEvent::FocusIn:
            // Typing a word is one undo step: from focus-in to focus-out.
            if (focused_field_.empty()) state_.bank.begin_step(field_step_name(it->second));
            focused_field_ = it->second;
            field_in(context_, it->second);
            break;
        case QEvent::FocusOut:
            if (field_left(context_, it->second) && it->second == "pH") change_pH(context_);
            if (focused_field_ == it->second) {
                focused_field_.clear();
                state_.bank.end_step();
            }
            break;
        case QEvent::KeyRelease:
            field_out(context_, it->second);
            break;
        default:
            break;
    }
    return false;
}

// Names the undo step after what it changes. For field "pH" at index 4 in a plot without a name,
// the result is "修改 第 5 条记录 的pH"; an index outside the table takes the same way.
std::string WorkWindowWidget::field_step_name(const std::string& field) const {
    // Critical values hold for the crop and not for one plot, so the crop is named instead.
    if (context_.threshold) return "修改 " + state_.current_crop + " 的" + field + "临界值";
    const RecordTable* records = soil_records(state_);
    const long long i = state_.current_record_index;
    std::string plot;
    if (records && i >= 0 && i < static_cast<long long>(records->size()))
        plot = plot_name((*records)[static_cast<std::size_t>(i)]);
    if (plot.empty()) plot = "第 " + std::to_string(i + 1) + " 条记录";
    return "修改 " + plot + " 的" + field;
}

void WorkWindowWidget::attach(BankSync& sync) {
    sync_ = &sync;
    auto* edit = new QMenu(QStringLiteral("编辑(&U)"), menubar_);
    menubar_->insertMenu(threshold_action_, edit);
    sync.add_actions(edit, *window());
    // In the same menu: one more entry would push the menu bar past a narrow screen.
    edit->addSeparator();
    connect(edit->addAction(QStringLiteral("肥料单价(&P)")), &QAction::triggered, this,
            [this] { open_price_table(); });
    connect(edit->addAction(QStringLiteral("地块一览(&L)")), &QAction::triggered, this,
            [this] { open_plot_table(); });
    connect(&sync, &BankSync::refresh, this, [this] {
        refresh_record(context_);
        // Still in a field: what is typed next is a step of its own.
        if (!focused_field_.empty()) {
            state_.bank.begin_step(field_step_name(focused_field_));
            field_in(context_, focused_field_);
        }
    });
}

void WorkWindowWidget::open_plot_table() {
    if (!sync_) return;
    if (!table_) {
        table_ = new PlotTableWindow(state_, context_.dialogs, *sync_);
        table_->setAttribute(Qt::WA_DeleteOnClose);
        table_->setAttribute(Qt::WA_QuitOnClose, false);
        table_->setWindowTitle(QStringLiteral("地块一览"));
        if (!windowIcon().isNull()) table_->setWindowIcon(window()->windowIcon());
        table_->show_in_work_window = [this](long long position) {
            show_record(context_, position);
            window()->showNormal();
            window()->raise();
            window()->activateWindow();
        };
        table_->batch_selected = [this](const std::vector<std::size_t>& rows) {
            批量配方(&rows);
        };
        table_->export_selected = [this](const std::vector<std::size_t>& rows) {
            export_records(&rows);
        };
        table_->cards_selected = [this](const std::vector<std::size_t>& rows) {
            make_cards(&rows);
        };
        table_->blends_selected = [this](const std::vector<std::size_t>& rows) {
            area_formulas({{"地块一览中的 " + std::to_string(rows.size()) + " 个地块", -1, rows}});
        };
        place_window(*table_, QSize(1000, 600), window());
    }
    table_->show();
    table_->raise();
    table_->activateWindow();
}

void WorkWindowWidget::open_price_table() {
    if (!sync_) return;
    if (!prices_) {
        // A child: it closes with the work window.
        prices_ = new PriceTableWindow(state_, context_.dialogs, *sync_, window());
        prices_->setAttribute(Qt::WA_DeleteOnClose);
        prices_->setAttribute(Qt::WA_QuitOnClose, false);
        if (!window()->windowIcon().isNull()) prices_->setWindowIcon(window()->windowIcon());
        if (place_window(*prices_, QSize(520, 440), window()))
            prices_->setWindowState(Qt::WindowMaximized);
    }
    prices_->show();
    prices_->raise();
    prices_->activateWindow();
}

void WorkWindowWidget::set_fonts() {
    const QFont f = make_font("宋体", 16);
    for (const auto& p : fertilizer_panel()) {
        if (std::string_view(p.combo) == "特种肥料") continue;
        set_own_font(p.combo, f);
        set_own_font(p.content, f);
    }
    for (const auto& s : crop_soil_values(state_.current_crop)) set_own_font(s.field, f);
    set_own_font("当前记录", f);
}

void WorkWindowWidget::title_label_configure(int width) {
    const int title = 32 * width / 1000;
    const int normal = static_cast<int>(title * 0.5);
    const int small = static_cast<int>(title * 0.35);
    // Every resize comes here; restyling seventy widgets only pays when a size changed.
    if (title == last_title_size_) return;
    last_title_size_ = title;
    fit_title();
    Theme& theme = Theme::combostyle();
    theme.configure_font("TButton", make_font("微软雅黑", normal, true));
    for (QPushButton* b : buttons_) fit_button(b);
    theme.configure_font("TLabel", make_font("宋体", small));
    const QFont nf = make_font("宋体", normal);
    const QFont sf = make_font("宋体", small);
    for (const char* n : {"目标产量", "行穴距", "肥料形态", "养分含量"}) {
        set_own_font(n, nf);
        combo(n)->lineEdit()->setAlignment(Qt::AlignCenter);
    }
    for (const auto& p : fertilizer_panel()) {
        set_own_font(p.combo, nf);
        set_own_font(p.content, sf);
    }
    for (const auto& s : crop_soil_values(state_.current_crop)) set_own_font(s.field, nf);
    for (const auto& l : location_levels()) set_own_font(l, nf);
    set_own_font("当前记录", nf);
}

void WorkWindowWidget::set_own_font(std::string_view name, const QFont& font) {
    QWidget* w = widget(name);
    if (!w) return;
    // The font asked for is kept, not the shrunken one, so a box that grows again gets its full
    // size back.
    own_fonts_[std::string(name)] = font;
    apply_own_style(name);
}

// Rebuilds the widget's whole sheet from the kept font and colour. Both must be written each time,
// since setting a sheet discards the one before it.
void WorkWindowWidget::apply_own_style(std::string_view name) {
    QWidget* w = widget(name);
    if (!w) return;
    // The theme's style sheet outranks setFont and the palette: font and text colour go into
    // the widget's own sheet.
    QString sheet;
    if (auto f = own_fonts_.find(name); f != own_fonts_.end()) {
        const QFont font = fitting_font(name, f->second);
        w->setFont(font);
        sheet = font_declaration(font);
    }
    // A colour in the sheet names black as well: a sheet without one would hand back the
    // palette kept from when red was set.
    if (auto c = colours_.find(name); c != colours_.end())
        sheet += c->second == "red" ? " color: red;" : " color: black;";
    // An equal sheet is not set again: this runs on each resize of a box and would otherwise
    // restyle it for nothing.
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

QFont WorkWindowWidget::fitting_font(std::string_view name, QFont font) const {
    QWidget* w = widget(name);
    if (!w || !w->isVisible()) return font;
    // The fertiliser and settings boxes read their longest entry whole; the location lists are
    // long, so a location box reads its own text whole (a sample number keeps its first letter).
    if (QComboBox* box = combo(name))
        return panel_slot(name) || is_settings_box(name) ? font_to_fit(*box, font)
                                                         : font_to_fit_text(*box, font);
    // A soil value's digits are read whole, also where the window is low.
    if (auto* entry = qobject_cast<QLineEdit*>(w)) return font_to_fit(*entry, font);
    return font;
}

void WorkWindowWidget::fit_button(QPushButton* button) {
    Theme& theme = Theme::combostyle();
    if (!theme.has_font("TButton")) return;
    // "快捷配方(Q)" keeps its ")" on a narrow window: its own smaller font where needed.
    const QFont common = theme.font("TButton");
    const QFont font = font_to_fit(*button, common);
    const QString sheet =
        font.pointSize() == common.pointSize() ? QString() : font_declaration(font);
    if (button->styleSheet() != sheet) button->setStyleSheet(sheet);
}

void WorkWindowWidget::fit_title() {
    if (last_title_size_ <= 0) return;
    QFont font = make_font("微软雅黑", last_title_size_, true);
    // The title stays centred and clear of 省钱配方 at its right; the long notice of the
    // critical values shrinks to the room between.
    const int side = cheapest_ ? cheapest_->sizeHint().width() + 8 : 0;
    if (title_->contentsMargins() != QMargins(side, 0, side, 0))
        title_->setContentsMargins(side, 0, side, 0);
    const int room = title_->width() - 2 * side;
    if (threshold_shown_)
        while (font.pointSize() > 8 && QFontMetrics(font).horizontalAdvance(kThresholdNotice) > room)
            font.setPointSize(font.pointSize() - 1);
    // The row keeps the height of the full-size title, whichever text it shows.
    title_->setMinimumHeight(QFontMetrics(make_font("微软雅黑", last_title_size_, true)).height());
    Theme::set_own_font(title_, font);
}

QWidget* WorkWindowWidget::widget(std::string_view name) const {
    // An unknown name gives null, and the setters then do nothing, so a presenter may name a field
    // this crop's form lacks.
    auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : it->second;
}

QComboBox* WorkWindowWidget::combo(std::string_view name) const {
    return qobject_cast<QComboBox*>(widget(name));
}

// For a box this is the line edit inside it, which lets text, colour and selection work alike on
// boxes and plain fields.
QLineEdit* WorkWindowWidget::line(std::string_view name) const {
    QWidget* w = widget(name);
    if (auto* box = qobject_cast<QComboBox*>(w)) return box->lineEdit();
    return qobject_cast<QLineEdit*>(w);
}

QPushButton* WorkWindowWidget::button(const QString& text) const {
    for (auto* b : buttons_)
        if (without_access_key(b->text()) == text) return b;
    return nullptr;
}

bool WorkWindowWidget::has_field(std::string_view name) const {
    return widget(name) != nullptr;
}

std::string WorkWindowWidget::text(std::string_view name) const {
    QLineEdit* e = line(name);
    return e ? e->text().toStdString() : std::string();
}

void WorkWindowWidget::set_text(std::string_view name, const std::string& text) {
    const QString value = q(text);
    if (QComboBox* box = combo(name)) {
        // The current entry follows the shown text; otherwise Qt takes the text for a new
        // choice when the field loses the focus (as it does when its list opens).
        const QSignalBlocker block(box);
        show_text(box, value);
        // A text longer than the box shows its start, not its end.
        if (!box->lineEdit()->hasFocus()) box->lineEdit()->setCursorPosition(0);
        if (!panel_slot(name) && !is_settings_box(name)) apply_own_style(name);
        return;
    }
    if (QLineEdit* e = line(name)) {
        e->setText(value);
        if (!e->hasFocus()) e->setCursorPosition(0);
        apply_own_style(name);
    }
    // Every way into or out of the critical values writes the fields: the sign follows once the
    // handler is done.
    if (!threshold_check_pending_) {
        threshold_check_pending_ = true;
        QTimer::singleShot(0, this, [this] {
            threshold_check_pending_ = false;
            show_threshold_mode();
        });
    }
}

void WorkWindowWidget::show_threshold_mode() {
    const bool on = context_.threshold;
    if (on == threshold_shown_) return;
    threshold_shown_ = on;
    // Rich text: the theme's style sheet would override a palette colour.
    title_->setText(on ? "<span style=\"color:#c00000\">" + kThresholdNotice + "</span>"
                       : q(state_.current_crop + "Sendrilo"));
    fit_title();
    threshold_action_->setText(on ? "返回地块记录(&T)" : "临界值(&T)");
}

std::vector<std::string> WorkWindowWidget::choices(std::string_view name) const {
    std::vector<std::string> out;
    if (QComboBox* box = combo(name))
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
}

void WorkWindowWidget::set_choices(std::string_view name, const std::vector<std::string>& list) {
    QComboBox* box = combo(name);
    if (!box) return;
    QStringList items;
    items.reserve(static_cast<qsizetype>(list.size()));
    for (const auto& s : list) items.push_back(q(s));
    // Replacing the list must not touch the text the field shows.
    const QString shown = box->lineEdit()->text();
    const QSignalBlocker block(box);
    // The boxes built by make_combo take the new list in one reset. The settings boxes and the
    // checkable list have another model and are refilled item by item.
    if (auto* model = qobject_cast<QStringListModel*>(box->model()))
        model->setStringList(items);
    else {
        box->clear();
        box->addItems(items);
    }
    show_text(box, shown);
    // The longest entry may have changed, and with it the font size that fits.
    apply_own_style(name);
}

std::string WorkWindowWidget::colour(std::string_view name) const {
    auto it = colours_.find(name);
    return it == colours_.end() ? std::string("black") : it->second;
}

void WorkWindowWidget::set_colour(std::string_view name, const std::string& colour) {
    QLineEdit* e = line(name);
    if (!e) return;
    auto& kept = colours_[std::string(name)];
    // A name without a kept colour starts as an empty text, so even a first "black" goes through
    // and is written to the sheet. Any word other than "red" is drawn black.
    if (kept == colour) return;
    kept = colour;
    // The sheet first: changing it restores the palette the style kept.
    apply_own_style(name);
    QPalette p = e->palette();
    p.setColor(QPalette::Text, colour == "red" ? QColor(Qt::red) : QColor(Qt::black));
    e->setPalette(p);
}

void WorkWindowWidget::focus(std::string_view name) {
    QWidget* w = widget(name);
    if (!w) return;
    if (!isActiveWindow()) window()->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
    // With the old value selected, the next key typed replaces it.
    if (QLineEdit* e = line(name)) e->selectAll();
}

void WorkWindowWidget::open_restore() {
    window()->showMinimized();
    if (restore_) {
        restore_->showNormal();
        restore_->raise();
        return;
    }
    restore_ = new RestoreWindow(state_, context_.dialogs);
    connect(restore_, &RestoreWindow::left, this, [this] {
        if (restore_) restore_->deleteLater();
        if (rebuild_work_window) rebuild_work_window();
    });
    restore_->showNormal();
}

void WorkWindowWidget::批量配方(const std::vector<std::size_t>* chosen) {
    // The plots' own values, not the critical values, go into the formula.
    if (context_.threshold) show_record(context_, state_.current_record_index);
    const RecordTable* records = soil_records(state_);
    std::vector<LocationScope> scopes;
    if (chosen && !chosen->empty())
        scopes.push_back({"所选地块：" + std::to_string(chosen->size()) + " 个地块", -1, *chosen});
    else if (!chosen && records && state_.current_record_index >= 0)
        scopes = location_scopes(*records, static_cast<std::size_t>(state_.current_record_index));
    if (scopes.empty()) {
        context_.dialogs.information("批量配方", "没有地块记录。");
        return;
    }
    BatchDialog ask(scopes, default_scope(scopes), this, bank_has_prices(state_.bank.content()));
    if (ask.exec() != QDialog::Accepted || ask.scope() < 0) return;
    if (ask.cards()) {
        const auto chosen_scope = scopes[static_cast<std::size_t>(ask.scope())].positions;
        make_cards(&chosen_scope);
        return;
    }
    if (ask.blends()) {
        area_formulas({scopes[static_cast<std::size_t>(ask.scope())]});
        return;
    }
    if (!ask.kind()) return;
    const FormulaKind kind = *ask.kind();
    const auto& positions = scopes[static_cast<std::size_t>(ask.scope())].positions;
    const std::size_t total = positions.size();
    const bool count_missing = batch_counts_missing_as_zero(context_, kind, positions);
    auto folder = context_.dialogs.choose_folder(
        "选择保存" + std::to_string(total) + "个配方文件的文件夹", output_folder_start(state_));
    if (!folder || folder->empty()) return;
    remember_output_folder(state_, *folder);
    // A writer put in by a test takes the documents; the summary still goes beside them.
    const BatchOutput replaced = batch_writer ? batch_writer(*folder) : BatchOutput();

    QProgressDialog progress("正在生成配方文件……", "取消", 0, static_cast<int>(total), this);
    progress.setWindowTitle("批量配方");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    BatchOrder order;
    order.positions = positions;
    order.request_for = window_batch_request(context_, kind);
    order.count_missing_as_zero = count_missing;
    // Asked for: each plot's cheapest choice, the slots still showing a hand pick keeping it.
    // Searched as each plot is asked, not ahead: other windows may change the bank meanwhile,
    // and the documents take far longer than the searches.
    order.fixed = shown_hand_picks(context_);
    order.targets.folder = *folder;
    order.targets.summary_file = *folder / utf8_path(kSummaryFileName);
    order.targets.info = {state_.app_name, state_.version_number, chinese_date_time()};
    order.targets.start_yield = number("目标产量");
    order.targets.cheapest = ask.cheapest();
    BatchSink sink;
    sink.writer = replaced;
    sink.progress = [&](std::size_t done, std::size_t) {
        progress.setValue(static_cast<int>(done));
        return !progress.wasCanceled();
    };
    const auto result = run_batch(state_.bank, order, sink);
    progress.reset();
    std::string text = batch_documents_text(result);
    if (result.summary.written == 0 && !result.summary_written) {
        context_.dialogs.information("批量配方", text);
        return;
    }
    // As for one formula: where the files went, and the folder a click away.
    text += "\n保存在文件夹：" + folder->string();
    const bool summary = result.summary_written && *result.summary_written;
    std::vector<std::string> actions{"打开文件夹"};
    if (summary) actions.push_back("打开配方汇总");
    const int action = context_.dialogs.report_with_actions("批量配方", text, actions);
    if (action < 0) return;
    const std::filesystem::path target = action == 0 ? *folder : result.summary_file;
    if (!context_.dialogs.open_with_desktop(target))
        context_.dialogs.error("错误", "无法用关联程序打开“" + target.string() + "”。");
}

void WorkWindowWidget::make_cards(const std::vector<std::size_t>* chosen) {
    if (context_.threshold) show_record(context_, state_.current_record_index);
    const RecordTable* records = soil_records(state_);
    std::vector<LocationScope> scopes;
    if (chosen && !chosen->empty())
        scopes.push_back({"所选的 " + std::to_string(chosen->size()) + " 个地块和农户", -1, *chosen});
    else if (!chosen && records && state_.current_record_index >= 0)
        scopes = location_scopes(*records, static_cast<std::size_t>(state_.current_record_index));
    if (scopes.empty()) {
        context_.dialogs.information("施肥建议卡", "没有地块记录。");
        return;
    }
    // Each card's formula as the window's batch makes it: the settings row as shown, the plot's
    // own default fertilisers.
    const PlotRequest batch = window_batch_request(context_, FormulaKind::精准);
    CardsDialog dialog(state_, context_.dialogs, scopes, default_scope(scopes),
                       [batch](const SoilRecord& record) {
                           SoilRecord copy = record;
                           return batch(copy);
                       },
                       this);
    dialog.exec();
}

void WorkWindowWidget::area_formulas(const std::vector<LocationScope>& scopes) {
    if (context_.threshold) show_record(context_, state_.current_record_index);
    if (scopes.empty() || scopes.front().positions.empty()) {
        context_.dialogs.information("区域配方", "没有地块记录。");
        return;
    }
    // Each plot's need from its precise formula as the window's batch makes it: the settings row
    // as shown, the plot's own default fertilisers.
    BlendsDialog dialog(state_, context_.dialogs, scopes, 0,
                        window_batch_request(context_, FormulaKind::精准), this);
    place_window(dialog, QSize(1000, 600), this);
    dialog.exec();
}

void WorkWindowWidget::import_records() {
    // The dialog appears once reading has begun (after the file was chosen) and only when it
    // takes a while.
    std::unique_ptr<QProgressDialog> progress;
    auto preview = [this](ImportPlan& plan) { return preview_import(plan, context_.state, this); };
    const std::uint64_t before = state_.bank.state();
    sendrilo::import_records(context_, preview, [&](int percent) {
        if (!progress) {
            progress = std::make_unique<QProgressDialog>("正在导入数据……", QString(), 0, 100, this);
            progress->setWindowTitle("导入数据");
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(300);
            progress->setCancelButton(nullptr);
        }
        progress->setValue(percent);
    });
    if (state_.bank.state() != before) state_.bank.name_step("导入数据");
}

WorkWindowWidget* build_work_window(QWidget& window, WindowLifecycle& lifecycle,
                                    FormulaDocumentSink& documents) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new WorkWindowWidget(lifecycle.context().state, lifecycle.context().dialogs,
                                         documents, &window);
    layout->addWidget(content);
    WindowLifecycle* owner = &lifecycle;
    // Not from inside the restore window's own signal: the old window goes first.
    content->rebuild_work_window = [owner] {
        QTimer::singleShot(0, owner, [owner] { owner->replace_work_window(); });
    };
    content->open_settings = [owner] { owner->open_settings(); };
    content->attach(lifecycle.bank_sync());
    return content;
}

void WorkWindowWidget::export_records(const std::vector<std::size_t>* chosen) {
    // Shown only when writing takes a while; cancelling keeps any earlier workbook.
    std::unique_ptr<QProgressDialog> progress;
    sendrilo::export_records(context_.state, context_.dialogs, [&](std::size_t done, std::size_t total) {
        if (!progress) {
            progress = std::make_unique<QProgressDialog>("正在导出数据……", "取消", 0,
                                                         static_cast<int>(total), this);
            progress->setWindowTitle("导出数据");
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(300);
        }
        progress->setLabelText(QString("正在导出数据：已写入 %1 / %2 条记录").arg(done).arg(total));
        progress->setValue(static_cast<int>(done));
        return !progress->wasCanceled();
    }, chosen);
}

}  // namespace sendrilo
