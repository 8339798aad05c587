/*
 * Turns a text into a matrix of QR modules with libqrencode, and packs such a matrix into a PNG
 * assembled by hand with zlib. The modules are copied out of the library's structure, so a QrCode
 * stands on its own and can be drawn by several formats. The picture is built in memory: packed
 * pixel rows are compressed whole, then wrapped in the header, data and end chunks.
 */
#include "documents/qr_code.h"

#include <qrencode.h>
#include <zlib.h>

#include <cstdint>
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
    // The library marks the colour in the lowest bit and the module's role in the others, so the
    // rest is masked off.
    for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = code->data[i] & 1;
    return out;
}

namespace {

void png_put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers the four type letters as well.
void png_chunk(std::string& png, const char* type, const std::string& data) {
    png_put32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    png_put32(png, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string qr_png(const QrCode& qr, int module_px) {
    constexpr int kQuiet = 4;
    // A code 21 modules wide at 4 pixels a module gives (21 + 8) * 4 = 116 pixels a side and 15
    // bytes a row.
    const int side = (qr.width + 2 * kQuiet) * module_px;
    // One bit a pixel (grey, 0 black), each row after its filter byte 0: a few kilobytes, and
    // fast to pack for thousands of cards.
    const std::size_t row_bytes = (static_cast<std::size_t>(side) + 7) / 8;
    std::string raw;
    raw.reserve((row_bytes + 1) * static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        raw += '\0';
        const int my = y / module_px - kQuiet;
        unsigned char byte = 0;
        for (int x = 0; x < side; ++x) {
            const int mx = x / module_px - kQuiet;
            const bool dark = mx >= 0 && my >= 0 && mx < qr.width && my < qr.width && qr.at(mx, my);
            byte = static_cast<unsigned char>(byte << 1 | (dark ? 0 : 1));
            if (x % 8 == 7) raw += static_cast<char>(byte), byte = 0;
        }
        // With 116 pixels, the last four bits move to the high half and the unused low half is
        // filled with ones, which are white.
        if (side % 8) raw += static_cast<char>((byte << (8 - side % 8)) | (0xFF >> (side % 8)));
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw std::runtime_error("二维码图片无法生成");
    packed.resize(size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    png_put32(header, static_cast<std::uint32_t>(side));
    png_put32(header, static_cast<std::uint32_t>(side));
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey, deflate, no interlace
    png_chunk(png, "IHDR", header);
    png_chunk(png, "IDAT", packed);
    png_chunk(png, "IEND", "");
    return png;
}

}  // namespace sendrilo
