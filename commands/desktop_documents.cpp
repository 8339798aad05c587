/*
 * Composes one formula document in memory, asks for a folder, writes the file there and offers to
 * open it. Failures along the way collect in one string, shown once at the end.
 */
#include "commands/desktop_documents.h"

#include <exception>

#include "core/databank/file_write.h"
#include "core/databank/output_folder.h"
#include "core/formula/formula_document.h"

namespace sendrilo {

DesktopFormulaDocumentSink::DesktopFormulaDocumentSink(AppState& state, Dialogs& dialogs)
    : state_(state), dialogs_(dialogs) {}

void DesktopFormulaDocumentSink::data_to_docx(const FormulaDocument& document) {
    // The footer's time is the time of composing, before the folder is asked for.
    std::string bytes;
    std::string failure;
    // An exception here is held as text and reported after the folder dialog.
    try {
        FormulaDocumentInfo info{state_.app_name, state_.version_number, clock()};
        bytes = compose_formula_document(document, info).to_bytes();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    auto folder = dialogs_.choose_folder("选择保存施肥配方文件夹", output_folder_start(state_));
    if (!folder || folder->empty()) return;
    // Remembered before writing, so the choice is kept even when the write fails.
    remember_output_folder(state_, *folder);
    if (failure.empty()) {
        auto file = *folder / utf8_path(formula_file_name(document));
        // Made before the write and held until this branch ends, so it also covers the opening of
        // the file.
        const OutputFolderUse use(*folder);
        if (auto written = write_file_atomic(file, bytes); !written) {
            failure = "施肥指导文档未能保存：" + written.reason;
        } else {
            std::string text = "已写入 " + file.string() + replacements_text(document);
            if (const std::string note = replaced_text_note(document); !note.empty())
                text += "\n" + note;
            const int action =
                dialogs_.report_with_actions("施肥配方", text, {"打开", "打开文件夹"});
            // Action 0 opens the file, 1 the folder, and a negative value opens nothing.
            if (action >= 0 && !dialogs_.open_with_desktop(action == 0 ? file : *folder))
                failure = "施肥指导文档已保存为“" + file.string() + "”，但无法用关联程序打开。";
        }
    } else {
        failure = "施肥指导文档未能生成：" + failure;
    }
    if (!failure.empty()) dialogs_.error("错误", failure);
}

}  // namespace sendrilo
