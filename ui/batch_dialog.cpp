/*
 * Asks which plots a batch run covers and what to make for them, and keeps the answer for the
 * caller. The constructor lays out one radio button per scope and one push button per product; a
 * product button records its choice in a member and accepts the dialog. The scope and the
 * lowest-cost wish are read from the widgets afterwards, so the dialog must still exist when the
 * caller asks.
 */
#include "ui/batch_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

#include "core/model/formula_kind.h"
#include "ui/qt_text.h"

namespace sendrilo {

BatchDialog::BatchDialog(const std::vector<LocationScope>& scopes, std::size_t preselected,
                         QWidget* parent, bool priced)
    : QDialog(parent) {
    setWindowTitle("批量配方");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("为哪些地块生成配方文件："));
    scopes_ = new QButtonGroup(this);
    // The button's id is its index in `scopes`, which scope() hands back. A `preselected` past the
    // end leaves none checked.
    for (std::size_t i = 0; i < scopes.size(); ++i) {
        auto* choice = new QRadioButton(q(scopes[i].label));
        choice->setChecked(i == preselected);
        scopes_->addButton(choice, static_cast<int>(i));
        layout->addWidget(choice);
    }
    layout->addSpacing(8);
    cheapest_ = new QCheckBox("按当前单价为每个地块选择最低成本的肥料（手选的肥料不变）");
    cheapest_->setEnabled(priced);
    if (!priced) cheapest_->setToolTip("数据库中没有肥料单价：请先在“设置”中填写单价");
    layout->addWidget(cheapest_);
    layout->addSpacing(8);
    layout->addWidget(new QLabel("请选择配方类型，或为这些地块的农户生成施肥建议卡，或设计区域配方："));
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, FormulaKind> kinds[] = {{"精准配方", FormulaKind::精准},
                                                         {"快捷配方", FormulaKind::快捷}};
    for (const auto& [label, k] : kinds) {
        auto* b = new QPushButton(QString::fromUtf8(label));
        // Otherwise Enter could press a button as the dialog's default and start a batch by
        // accident.
        b->setAutoDefault(false);
        // Only these buttons set kind_: after a cards or blends answer it stays empty.
        connect(b, &QPushButton::clicked, this, [this, k] {
            kind_ = k;
            accept();
        });
        buttons->addWidget(b);
    }
    auto* cards = new QPushButton("施肥建议卡");
    cards->setAutoDefault(false);
    connect(cards, &QPushButton::clicked, this, [this] {
        cards_ = true;
        accept();
    });
    buttons->addWidget(cards);
    auto* blends = new QPushButton("区域配方");
    blends->setAutoDefault(false);
    blends->setToolTip("为这些地块设计几种配方肥，并给出每个地块的配方和用量");
    connect(blends, &QPushButton::clicked, this, [this] {
        blends_ = true;
        accept();
    });
    buttons->addWidget(blends);
    buttons->addStretch(1);
    auto* cancel = new QPushButton("取消");
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

bool BatchDialog::cheapest() const {
    return cheapest_->isChecked();
}

// An index into the constructor's `scopes`, or -1 when none is checked.
int BatchDialog::scope() const {
    return scopes_->checkedId();
}

}  // namespace sendrilo
