#pragma once
// The core's texts are UTF-8; Qt's are QString.

#include <QString>

#include <string_view>

namespace sendrilo {

QString q(std::string_view text);

}  // namespace sendrilo
