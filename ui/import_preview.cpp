/*
 * Lets the user check and adjust an import plan before its table is imported: the sheet, header
 * row, text reading, a place name for the whole table and the key of each column. The plan belongs
 * to the caller and is edited in place, while the widgets mirror it. Refreshing goes from wide to
 * narrow: show_plan() rebuilds the table and ends in show_keys(), which redoes units and keys and
 * ends in show_counts(), which plans the records and decides whether 导入 is enabled. A change
 * enters this chain at the step it needs. preview_import() opens the dialog and tells whether it
 * was accepted.
 */
#include "ui/import_preview.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/databank/app_state.h"
#include "core/model/number_text.h"
#include "core/model/record_table.h"
#include "ui/qt_text.h"
#include "ui/window_lifecycle.h"

namespace sendrilo {

namespace {

constexpr int kShownRows = 100;  // the preview shows the table's start, never all of it
constexpr int kFirstRow = 2;     // under the keys and the units
// The first item of each column's box. It is a label and not a key: in the plan a column left out
// has an empty key.
const char* const kLeftOut = "不导入";

// The separator box is filled in this order, so its index is an index into this list; the
// constructor and show_plan() both rely on that.
const std::vector<std::pair<char, const char*>>& separators() {
    static const std::vector<std::pair<char, const char*>> list{
        {',', "逗号"}, {';', "分号"}, {'\t', "制表符"}};
    return list;
}

}  // namespace

// Keeps references to the plan and the state, so both must outlive the dialog. The sheet box is
// made when there are several sheets, the encoding and separator boxes for a text table; otherwise
// these pointers stay null, which show_plan() tests. Edits reach the plan at once and are not
// undone by 取消.
ImportPreviewDialog::ImportPreviewDialog(ImportPlan& plan, const AppState& state, QWidget* parent)
    : QDialog(parent), plan_(plan), state_(state) {
    setWindowTitle(q("导入预览 — " + plan.file.filename().string()));
    auto* layout = new QVBoxLayout(this);
    auto* options = new QHBoxLayout;
    if (plan.source.sheets.size() > 1) {
        options->addWidget(new QLabel(q("工作表"), this));
        sheet_ = new QComboBox(this);
        for (const auto& name : plan.source.sheet_names) sheet_->addItem(q(name));
        sheet_->setCurrentIndex(static_cast<int>(plan.source.sheet_at));
        options->addWidget(sheet_);
        connect(sheet_, &QComboBox::activated, this, [this](int index) {
            try {
                select_sheet(plan_, static_cast<std::size_t>(index));
            } catch (const TableError& e) {
                // Called before the message is set, because show_plan() ends by writing counts_
                // and import_ itself and would overwrite both.
                show_plan();
                counts_->setText(q(std::string("无法导入：") + e.what()));
                import_->setEnabled(false);
                return;
            }
            show_plan();
        });
        options->addSpacing(16);
    }
    options->addWidget(new QLabel(q("表头在第"), this));
    header_row_ = new QSpinBox(this);
    // The upper end is kept at 1 or more, so that an empty sheet still gives a valid range.
    header_row_->setRange(1, std::max<int>(1, static_cast<int>(plan.source.sheet.rows.size())));
    options->addWidget(header_row_);
    options->addWidget(new QLabel(q("行"), this));
    if (plan.source.format == TableFormat::text) {
        options->addSpacing(16);
        options->addWidget(new QLabel(q("编码"), this));
        encoding_ = new QComboBox(this);
        for (const auto& e : kTextEncodings) encoding_->addItem(q(e));
        options->addWidget(encoding_);
        options->addWidget(new QLabel(q("分隔符"), this));
        separator_ = new QComboBox(this);
        for (const auto& [c, name] : separators()) separator_->addItem(q(name));
        options->addWidget(separator_);
        // Both boxes are read together, so changing one keeps the other's choice. If the reading
        // fails, show_plan() is not called: the table on screen stays, the reason takes the place
        // of the warnings and 导入 is disabled.
        auto reread = [this] {
            TextReading reading;
            reading.encoding = encoding_->currentText().toStdString();
            reading.separator = separators()[static_cast<std::size_t>(separator_->currentIndex())].first;
            try {
                reread_text_table(plan_, reading);
            } catch (const TableError& e) {
                warnings_->setText(q(std::string("无法这样读取：") + e.what()));
                fit_warnings();
                import_->setEnabled(false);
                return;
            }
            show_plan();
        };
        connect(encoding_, &QComboBox::activated, this, reread);
        connect(separator_, &QComboBox::activated, this, reread);
    }
    // A level the table leaves out, given once for all its records ("省：河南省").
    options->addSpacing(16);
    options->addWidget(new QLabel(q("全表填写"), this));
    fill_level_ = new QComboBox(this);
    for (const auto& level : location_levels())
        if (level != "地块") fill_level_->addItem(q(level));
    fill_level_->setAccessibleName(q("全表填写的级别"));
    options->addWidget(fill_level_);
    fill_text_ = new QLineEdit(this);
    fill_text_->setPlaceholderText(q("如 河南省"));
    fill_text_->setAccessibleName(q("全表填写的地名"));
    fill_text_->setClearButtonEnabled(true);
    options->addWidget(fill_text_);
    // The plan holds a fill for a level, so picking another level shows what was entered for that
    // one. Setting the text from code does not emit editingFinished, so nothing is applied here.
    connect(fill_level_, &QComboBox::activated, this, [this] {
        fill_text_->setText(q(level_fill(plan_, fill_level_->currentText().toStdString())));
    });
    connect(fill_text_, &QLineEdit::editingFinished, this, &ImportPreviewDialog::apply_fill);
    options->addStretch();
    layout->addLayout(options);

    // The table takes most of the height; the warnings and the questionable values below it
    // scroll, and the bar between them drags (down to nothing) to give either more room.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setChildrenCollapsible(false);
    table_ = new QTableWidget(splitter_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setMinimumHeight(fontMetrics().height() * 6);
    auto* notes = new QWidget(splitter_);
    auto* notes_layout = new QVBoxLayout(notes);
    notes_layout->setContentsMargins(0, 0, 0, 0);
    warnings_ = new QLabel;
    warnings_->setWordWrap(true);
    warnings_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    warnings_area_ = new QScrollArea(notes);
    warnings_area_->setFrameShape(QFrame::NoFrame);
    warnings_area_->setWidgetResizable(true);
    warnings_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    warnings_area_->setWidget(warnings_);
    notes_layout->addWidget(warnings_area_);
    questionable_ = new QListWidget(notes);
    notes_layout->addWidget(questionable_, 1);
    splitter_->addWidget(table_);
    splitter_->addWidget(notes);
    // Makes an exception for the notes to the rule set above: they can be dragged to nothing, the
    // table cannot. It goes by index, so it must follow the two addWidget() calls.
    splitter_->setCollapsible(1, true);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    layout->addWidget(splitter_, 1);
    counts_ = new QLabel(this);
    counts_->setWordWrap(true);
    layout->addWidget(counts_);

    auto* buttons = new QDialogButtonBox(this);
    import_ = buttons->addButton(q("导入"), QDialogButtonBox::AcceptRole);
    buttons->addButton(q("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected after the widgets that show_plan() fills exist. The box counts from 1 and the plan
    // from 0: 3 in the box is header_at 2.
    connect(header_row_, &QSpinBox::valueChanged, this, [this](int row) {
        set_header_row(plan_, static_cast<std::size_t>(row - 1));
        show_plan();
    });
    show_plan();
}

// Takes the typed place name into the plan for the level picked. The field reports the end of
// editing even if nothing changed, so an equal text, blanks at its ends aside, returns before the
// records are planned again. The table stays as built; the counts and notes are redone.
void ImportPreviewDialog::apply_fill() {
    const std::string level = fill_level_->currentText().toStdString();
    const std::string text = fill_text_->text().toStdString();
    if (level_fill(plan_, level) == trim_blanks(text)) return;
    set_level_fill(plan_, level, text);
    show_counts();
}

// QDialog would answer Return by pressing the default button, which could accept the import while
// a place name is being typed. In this field Return applies the text instead.
void ImportPreviewDialog::keyPressEvent(QKeyEvent* event) {
    if (fill_text_->hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        apply_fill();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Brings the option boxes in line with the plan, then rebuilds the table from the header row down.
// Table row 0 holds the key boxes, row 1 the units, and the sheet's rows start at kFirstRow.
void ImportPreviewDialog::show_plan() {
    const Sheet& sheet = plan_.source.sheet;
    {
        // Without the blocker setValue() would emit valueChanged, whose handler sets the header
        // row and calls show_plan() again.
        const QSignalBlocker block(header_row_);
        header_row_->setRange(1, std::max<int>(1, static_cast<int>(plan_.source.sheet.rows.size())));
        header_row_->setValue(static_cast<int>(plan_.header_at) + 1);
        if (sheet_) {
            const QSignalBlocker b0(sheet_);
            sheet_->setCurrentIndex(static_cast<int>(plan_.source.sheet_at));
        }
        if (encoding_) {
            const QSignalBlocker b1(encoding_);
            const QSignalBlocker b2(separator_);
            encoding_->setCurrentText(q(plan_.source.encoding));
            for (std::size_t i = 0; i < separators().size(); ++i)
                if (separators()[i].first == plan_.source.separator)
                    separator_->setCurrentIndex(static_cast<int>(i));
        }
    }
    const int columns = static_cast<int>(sheet.width);
    const std::size_t first = plan_.header_at;
    const std::size_t data = plan_data_start(plan_);
    // With 250 rows, the header at index 1 and data from index 3, last is 103: rows 1 to 102 are
    // shown, 102 of them, and the table has 104 rows with the two on top. The limit counts data
    // rows, so the heading rows come on top of it.
    const std::size_t last = std::min(sheet.rows.size(), data + kShownRows);
    table_->clear();
    table_->setColumnCount(columns);
    table_->setRowCount(kFirstRow + static_cast<int>(last > first ? last - first : 0));
    QStringList rows{q("导入为"), q("单位")};
    for (std::size_t i = first; i < last; ++i)
        rows << QString::number(sheet.rows[i].row + 1);
    table_->setVerticalHeaderLabels(rows);
    for (std::size_t i = first; i < last; ++i)
        for (const auto& [col, value] : sheet.rows[i].cells) {
            // A cell beyond the sheet's width has no table column to go into.
            if (static_cast<int>(col) >= columns) continue;
            // A date or a percentage as the sheet shows it, not its serial number or fraction.
            const std::string* date = value.is_number() ? shown_date(sheet.rows[i], col) : nullptr;
            const bool percent = value.is_number() && shown_as_percent(sheet.rows[i], col);
            auto* item = new QTableWidgetItem(q(date      ? *date
                                                : percent ? percent_shown(value.get<double>())
                                                          : header_text(value)));
            // The rows from the header down to the first data row are bold, so a wrongly picked
            // header row is easy to see.
            if (i < data) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            table_->setItem(kFirstRow + static_cast<int>(i - first), static_cast<int>(col), item);
        }
    for (int c = 0; c < columns; ++c) {
        auto* box = new QComboBox(table_);
        box->addItem(q(kLeftOut));
        for (const auto& key : mapped_keys()) box->addItem(q(key));
        // Changing one key changes others (the one it took over); nothing is rebuilt meanwhile.
        connect(box, &QComboBox::activated, this, [this, c, box] {
            // Index 0 is 不导入, which must reach the plan as an empty key and not as its label.
            std::string key = box->currentIndex() == 0 ? "" : box->currentText().toStdString();
            set_column_key(plan_.mapping, static_cast<std::size_t>(c), key);
            show_keys();
        });
        table_->setCellWidget(0, c, box);
    }
    // Comes before the columns are sized, so that the unit texts count towards their widths.
    show_keys();
    table_->resizeColumnsToContents();
    // A long note or title cell is read in its tooltip; it does not widen its column.
    const int widest = fontMetrics().horizontalAdvance(QString(16, QChar(0x6C34)));
    // A column is capped at the width of sixteen Chinese characters, or at its key box's own width
    // if that is larger, so the box is not squeezed. Narrower columns keep their fitted width.
    for (int c = 0; c < columns; ++c) {
        const QWidget* box = table_->cellWidget(0, c);
        const int room = std::max(widest, box ? box->sizeHint().width() : 0);
        if (table_->columnWidth(c) > room) table_->setColumnWidth(c, room);
    }
    for (int r = kFirstRow; r < table_->rowCount(); ++r)
        for (int c = 0; c < columns; ++c)
            if (auto* item = table_->item(r, c); item && item->text().size() > 16)
                item->setToolTip(item->text());
}

void ImportPreviewDialog::fit_warnings() {
    // As tall as its lines, up to four; more scroll.
    const bool none = warnings_->text().isEmpty();
    const int line = warnings_->fontMetrics().lineSpacing();
    // Starts from the line breaks: six warnings at a line spacing of 16 give 96, which the limit
    // below cuts to 64 + 6 = 70. Wrapping can raise the figure, but it is measured once the
    // viewport is over 100 wide; a very narrow width would give a far too tall result.
    int height = (none ? 0 : warnings_->text().count('\n') + 1) * line;
    if (const int width = warnings_area_->viewport()->width(); !none && width > 100)
        height = std::max(height, warnings_->heightForWidth(width));
    warnings_area_->setMaximumHeight(std::min(height, 4 * line) + 6);
    warnings_area_->setVisible(!none);
}

// Divides the splitter at the first showing, when the layout can give it a real height.
// notes_sized_ keeps a later showing from undoing a division the user has dragged.
void ImportPreviewDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (notes_sized_) return;
    notes_sized_ = true;
    // The notes get what they need, up to a quarter of the room; the table keeps the rest.
    layout()->activate();
    const int room = splitter_->height();
    // With a room of 400, two warning lines of 16 ask for 32 + 6 + 4 = 42, and three list rows of
    // 18 with a frame of 1 ask for 54 + 2 + 6 = 62. That makes 104, cut to a quarter: the notes
    // get 100, the table 300.
    int wanted = 0;
    if (!warnings_->text().isEmpty()) wanted += warnings_area_->maximumHeight() + 4;
    if (questionable_->isVisibleTo(this) && questionable_->count() > 0)
        wanted += questionable_->sizeHintForRow(0) * std::min(questionable_->count(), 8) +
                  2 * questionable_->frameWidth() + 6;
    const int notes_height = std::min(wanted, room / 4);
    splitter_->setSizes({room - notes_height, notes_height});
}

// Redoes the unit row, the key boxes and the greying for all columns, not just the one changed,
// because a key taken over alters another column too. The table's rows and boxes must already be
// in place from show_plan().
void ImportPreviewDialog::show_keys() {
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    const QColor normal = palette().color(QPalette::Text);
    // The unit found above each column and what it is converted by.
    const std::vector<ColumnUnit> units = plan_units(plan_);
    for (int c = 0; c < table_->columnCount() && static_cast<std::size_t>(c) < units.size(); ++c) {
        const ColumnUnit& u = units[static_cast<std::size_t>(c)];
        const std::string& key = plan_.mapping[static_cast<std::size_t>(c)].key;
        std::string text = u.written;
        // The cases go by precedence. A unit that cannot be converted shows its reason, later in
        // red; a conversion is added after the written unit, if there is one; and where nothing
        // was written, a numeric key shows its own unit, so the user sees what the figures are
        // taken to be.
        if (!u.conversion.convertible)
            text = u.conversion.why + "，不导入";
        else if (!u.conversion.text.empty())
            text += (text.empty() ? "" : " ") + u.conversion.text;
        else if (!key.empty() && !is_text_key(key) && !key_unit(key).empty() && text.empty())
            text = std::string(key_unit(key));
        auto* item = new QTableWidgetItem(q(text));
        item->setToolTip(q(text));
        if (!u.conversion.convertible) item->setForeground(Qt::red);
        // The table owns the item and deletes the one it replaces, so repeated calls do not pile
        // up items.
        table_->setItem(1, c, item);
    }
    for (int c = 0; c < table_->columnCount(); ++c) {
        auto* box = qobject_cast<QComboBox*>(table_->cellWidget(0, c));
        if (!box) continue;
        const ColumnChoice& choice = plan_.mapping[static_cast<std::size_t>(c)];
        const QSignalBlocker block(box);
        box->setCurrentText(q(choice.key.empty() ? kLeftOut : choice.key));
        box->setToolTip(q(choice.note));
        // Columns left out are greyed.
        for (int r = kFirstRow; r < table_->rowCount(); ++r)
            if (auto* item = table_->item(r, c)) item->setForeground(choice.key.empty() ? grey : normal);
    }
    show_counts();
}

// Plans the records afresh and rewrites the counts, the list of doubtful values and the warnings.
// If the plan itself has a problem, the notes are emptied, so nothing from an earlier state stays
// beside the message, and 导入 is disabled.
void ImportPreviewDialog::show_counts() {
    const std::string problem = plan_problem(plan_);
    if (!problem.empty()) {
        counts_->setText(q("无法导入：" + problem));
        warnings_->clear();
        fit_warnings();
        questionable_->clear();
        questionable_->hide();
        import_->setEnabled(false);
        return;
    }
    // The counts come from the planned records and not from the rows on screen, so they are not
    // bound by the preview's row limit.
    PlannedRecords planned = plan_records(plan_);
    ImportCounts counts = count_new_records(state_, planned.records, compared_keys(planned));
    std::string text = "将追加 " + std::to_string(counts.appended) + " 条记录，跳过 " +
                       std::to_string(counts.skipped) + " 条已在数据库中的记录";
    if (!planned.ignored_rows.empty())
        text += "，忽略 " + std::to_string(planned.ignored_rows.size()) + " 行（" +
                skipped_text(planned) + "）";
    counts_->setText(q(text));
    // Emptied first, as this runs after each change. A heading is added when its group has
    // entries, and the list is hidden when both groups are empty, which also keeps showEvent()
    // from giving it room.
    questionable_->clear();
    if (!planned.dated.empty())
        questionable_->addItem(q("被表格改成日期的编号或名称（按表中显示的文字导入，请核对）："));
    for (const auto& line : dated_lines(planned)) questionable_->addItem(q(line));
    if (!planned.questionable.empty())
        questionable_->addItem(q("有疑问的值（不保存，留空，不按 0 计）："));
    for (const auto& line : questionable_lines(planned)) questionable_->addItem(q(line));
    questionable_->setVisible(!planned.questionable.empty() || !planned.dated.empty());
    std::string warnings;
    for (const auto& w : plan_warnings(plan_, planned)) warnings += "提醒：" + w + "\n";
    // Drops the last line break, because fit_warnings() counts breaks plus one: three warnings
    // must leave two breaks to be measured as three lines.
    if (!warnings.empty()) warnings.pop_back();
    warnings_->setText(q(warnings));
    fit_warnings();
    import_->setEnabled(counts.reason.empty() && !planned.records.empty());
}

// Runs the dialog until it is closed; true means go on with the plan as it now stands, including
// the user's edits. A JSON table answers true without a dialog and with its plan untouched.
bool preview_import(ImportPlan& plan, const AppState& state, QWidget* parent) {
    if (plan.source.format == TableFormat::json) return true;  // records as they are: no columns
    ImportPreviewDialog dialog(plan, state, parent);
    // Within the screen's free area, however small or scaled: 导入 and 取消 stay in reach.
    place_window(dialog, QSize(900, 560), parent ? parent->window() : nullptr, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace sendrilo
