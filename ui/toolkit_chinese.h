#pragma once
// The toolkit's own texts (file choosers, standard buttons, names of file types, sizes, dates) in
// Chinese like the rest of the program.

class QCoreApplication;

namespace sendrilo {

// Before the application object: where the environment names no language (unset, C, POSIX), the
// system locale the toolkit shows sizes and dates in is Chinese. A desktop set to a language
// keeps it; the C library's locale is left as it is.
void prefer_chinese_system_locale();
// After it: Qt's own Chinese catalogue (qt6-translations-l10n), the few texts it lacks, and the
// Chinese locale for what Qt formats by default. False when the catalogue was not found.
bool install_toolkit_chinese(QCoreApplication& app);

}  // namespace sendrilo
