#include "ui/batch_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace sendrilo {

BatchDialog::BatchDialog(const std::vector<LocationScope>& scopes, std::size_t preselected,
                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("批量配方");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("为哪些地块生成配方文件："));
    scopes_ = new QButtonGroup(this);
    for (std::size_t i = 0; i < scopes.size(); ++i) {
        auto* choice = new QRadioButton(q(scopes[i].label));
        choice->setChecked(i == preselected);
        scopes_->addButton(choice, static_cast<int>(i));
        layout->addWidget(choice);
    }
    layout->addSpacing(8);
    layout->addWidget(new QLabel("请选择配方类型："));
    auto* buttons = new QHBoxLayout;
    const char* kinds[] = {"精准配方", "快捷配方"};
    for (int k = 0; k < 2; ++k) {
        auto* b = new QPushButton(QString::fromUtf8(kinds[k]));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, k] {
            kind_ = k;
            accept();
        });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton("取消");
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

int BatchDialog::scope() const {
    return scopes_->checkedId();
}

}  // namespace sendrilo
