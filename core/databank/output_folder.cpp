#include "core/databank/output_folder.h"

#include <system_error>

#include "core/databank/file_write.h"

namespace sendrilo {

namespace fs = std::filesystem;

fs::path output_folder_start(const AppState& state) {
    if (!state.back_path.empty())
        if (auto kept = read_file(state.back_path / kOutputFolderFile)) {
            if (is_folder(*kept)) return fs::path(*kept);
        }
    if (is_folder(state.home / "Desktop")) return state.home / "Desktop";
    return state.home;
}

void remember_output_folder(const AppState& state, const fs::path& folder) {
    if (state.read_only || state.back_path.empty() || folder.empty()) return;
    const fs::path file = state.back_path / kOutputFolderFile;
    if (read_file(file) == folder.string()) return;
    (void)write_file_atomic(file, folder.string());
}

}  // namespace sendrilo
