#pragma once
// The folder that the choosers for formula documents start in, remembered per data folder.

#include <filesystem>

#include "core/databank/app_state.h"

namespace sendrilo {

// The file in the data folder that holds the last folder chosen.
inline constexpr const char* kOutputFolderFile = "文档文件夹.txt";

// The last folder chosen with this data folder while it still exists, else the Desktop when
// there is one, else the home folder.
std::filesystem::path output_folder_start(const AppState& state);
// Keeps `folder` for the next chooser. Not kept when the data folder is read-only; a folder not
// kept only costs the user a step, so a failed write says nothing.
void remember_output_folder(const AppState& state, const std::filesystem::path& folder);

}  // namespace sendrilo
