#include "documents/qr_code.h"

#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace sendrilo {

QrCode qr_code(const std::string& text) {
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code) throw std::runtime_error("建议卡的文字太长，无法做成二维码");
    QrCode out;
    out.width = code->width;
    out.dark.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.width));
    for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = code->data[i] & 1;
    return out;
}

}  // namespace sendrilo
