#pragma once
// What the keyboard reaches in every window: Return presses the focused button (not only
// Space), F10 or a lone Alt takes the window's menu bar, whose commands then move with the
// arrow keys, run with Return and are left with Escape. Labels carry access keys in the usual
// form "导入数据(&I)".

#include <QString>

namespace sendrilo {

// Installs the keys on the application, once however often it is called.
void install_keyboard_access();

// "导入数据(&I)" -> "导入数据": a label as read, without its access key.
QString without_access_key(QString label);

}  // namespace sendrilo
