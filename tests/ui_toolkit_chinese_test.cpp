// The toolkit's own file chooser speaks Chinese like the program: its buttons and labels, the
// kinds of file, sizes and dates.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "temp_folder.h"
#include "ui/qt_dialogs.h"
#include "ui/toolkit_chinese.h"

using namespace sendrilo;

// Puts one subfolder and one small text file in a temporary folder, opens a file dialog on it, and
// reads the wording back from the dialog's file model, button box and labels. The expected words
// rely on main having set up the locale and the Chinese texts first.
TEST(ToolkitChinese, TheFileChooserShowsItsTextsKindsSizesAndDatesInChinese) {
    const sendrilo::testing::TempFolder folder;
    std::filesystem::create_directory(folder / "化验单");
    QFile small(to_qstring(folder / "说明.txt"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("123456");
    // Closing flushes the buffered write, so the file has its six bytes on disk before the model
    // reads its size.
    small.close();

    QFileDialog dialog(nullptr, QStringLiteral("选择化验表"), to_qstring(folder.path()));
    // A native dialog would not be built from Qt widgets, and the findChild lookups below need
    // those.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* files = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(files);
    const QModelIndex root = files->index(to_qstring(folder.path()));
    // The model lists a folder in the background, so the row count starts at 0; the two rows are
    // the subfolder and the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->rowCount(root) == 2; }, 5000));
    const QModelIndex sub = files->index(to_qstring(folder / "化验单"));
    const QModelIndex text = files->index(to_qstring(folder / "说明.txt"));
    EXPECT_EQ(sub.siblingAtColumn(2).data().toString(), QStringLiteral("文件夹"));
    EXPECT_EQ(text.siblingAtColumn(1).data().toString(), QStringLiteral("6 字节"));
    EXPECT_EQ(text.siblingAtColumn(2).data().toString(), QStringLiteral("纯文本文档"));
    // A date in the Chinese short form: 2027/1/3 …
    EXPECT_TRUE(text.siblingAtColumn(3).data().toString().contains(QLatin1Char('/')))
        << text.siblingAtColumn(3).data().toString().toStdString();
    EXPECT_EQ(files->headerData(1, Qt::Horizontal).toString(), QStringLiteral("体积"));

    QStringList buttons;
    for (QPushButton* b : dialog.findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
        buttons << b->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(' ').toStdString();
    QStringList labels;
    for (QLabel* l : dialog.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("查找范围："))) << labels.join(' ').toStdString();
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the desktop program starts: a test machine's environment names no language.
    qunsetenv("LC_ALL");
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, so both must be gone for the LANG set next
    // to count.
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "C.UTF-8");
    prefer_chinese_system_locale();
    QApplication app(argc, argv);
    // Needs the application object, whereas the locale choice above is made before that object
    // exists.
    install_toolkit_chinese(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
