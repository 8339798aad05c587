#pragma once
// The shipped help documents are written as plain text and turned into .docx at build time.
//
// Text form, line by line:
//   "# 标题"          the document's title
//   "## 一、章"        a chapter heading
//   "### 1. 节"       a section heading
//   "- 条目"           a bulleted item; "1. 条目" or "1、条目" a numbered item; an item
//                     goes on over indented lines
//   blank line        ends a paragraph; the lines of one paragraph are joined
//   "%% 注释"          a comment, skipped

#include <string>
#include <string_view>

#include "documents/docx_writer.h"

namespace sendrilo {

// `header_text` goes into every page's header; pages are numbered in the footer.
docx::Document help_document(std::string_view source, const std::string& header_text);

}  // namespace sendrilo
