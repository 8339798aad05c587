#pragma once
// A QR code of a text (libqrencode): the modules, so that each document format draws them.

#include <string>
#include <vector>

namespace sendrilo {

struct QrCode {
    int width = 0;                 // modules per side, without the quiet zone
    std::vector<unsigned char> dark;  // width × width, row by row: 1 dark, 0 light

    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * width + x)] != 0; }
};

// The UTF-8 bytes of `text` as one 8-bit segment, error correction level M. Throws when the
// text is too long for any QR code.
QrCode qr_code(const std::string& text);

// The code as a PNG picture for documents: `module_px` pixels a module, black on white, with a
// quiet zone of four modules; sharp at any size a word processor scales it to.
std::string qr_png(const QrCode& qr, int module_px = 4);

}  // namespace sendrilo
