#include "ui/toolkit_chinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace sendrilo {

namespace {

// What Qt 6's Chinese catalogue leaves in English: the kinds of file in the file chooser.
class MissingTexts : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override {
        struct Text {
            const char* context;
            const char* source;
            const char* chinese;
        };
        static const Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "File Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "File", "文件"},
            {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
        };
        if (!context || !source) return {};
        for (const Text& t : texts)
            if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, source) == 0)
                return QString::fromUtf8(t.chinese);
        return {};  // the next catalogue answers
    }
};

bool names_no_language(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return true;
    const std::string_view v = value;
    return v == "C" || v == "POSIX" || v.starts_with("C.");
}

}  // namespace

void prefer_chinese_system_locale() {
    if (!names_no_language("LC_ALL") || !names_no_language("LC_MESSAGES") || !names_no_language("LANG"))
        return;
    // The toolkit reads its system locale once from the environment; the C library, set up by the
    // application object afterwards, keeps the environment as it was (the Chinese locale may not
    // even be installed).
    const char* was = std::getenv("LANG");
    const std::string kept = was ? was : "";
    qputenv("LANG", "zh_CN.UTF-8");
    (void)QLocale::system();
    if (was)
        qputenv("LANG", kept.c_str());
    else
        qunsetenv("LANG");
}

bool install_toolkit_chinese(QCoreApplication& app) {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* catalogue = new QTranslator(&app);
    const bool found = catalogue->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found) QCoreApplication::installTranslator(catalogue);
    // Installed last, asked first.
    QCoreApplication::installTranslator(new MissingTexts(&app));
    return found;
}

}  // namespace sendrilo
