#include "ui/qt_text.h"

namespace sendrilo {

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace sendrilo
