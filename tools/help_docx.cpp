// Build-time tool: turns a help text into a .docx with the program's own writer.
//   help_docx <text file> <output .docx> <page header text>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "documents/docx_writer.h"
#include "documents/help_text.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "用法：help_docx 文本文件 输出.docx 页眉文字\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "无法读取 " << argv[1] << "\n";
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        std::string bytes = sendrilo::help_document(source, argv[3]).to_bytes();
        std::string failure = sendrilo::docx::write_file_replacing(argv[2], bytes);
        if (!failure.empty()) {
            std::cerr << "无法写入 " << argv[2] << "：" << failure << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
