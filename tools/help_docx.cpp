// Build-time tool: turns a help text into a .docx with the program's own writer.
//   help_docx <text file> <output .docx> <page header text>

#include <iostream>
#include <string>

#include "core/databank/file_write.h"
#include "documents/docx_writer.h"
#include "documents/help_text.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "用法：help_docx 文本文件 输出.docx 页眉文字\n";
        return 2;
    }
    auto source = sendrilo::read_file(argv[1]);
    if (!source) {
        std::cerr << "无法读取 " << argv[1] << "\n";
        return 1;
    }
    try {
        std::string bytes = sendrilo::help_document(*source, argv[3]).to_bytes();
        auto written = sendrilo::write_file_atomic(argv[2], bytes);
        if (!written) {
            std::cerr << "无法写入 " << argv[2] << "：" << written.reason << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
