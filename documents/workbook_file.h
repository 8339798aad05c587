#pragma once
// The end of every workbook written by the library: closed into the atomic writer's temporary
// file, then put in place. The library's own failure notes are in English on stderr; they are
// held back and the reason comes back in Chinese, naming the file that was not saved.

#include <xlsxwriter.h>

#include <filesystem>

#include "core/databank/file_write.h"

namespace sendrilo {

// Closes `workbook` (always) and commits `out` when the workbook is whole. `first_error` is the
// first error met while filling it.
SaveResult finish_workbook(lxw_workbook* workbook, lxw_error first_error, AtomicFile& out,
                           const std::filesystem::path& file);

}  // namespace sendrilo
