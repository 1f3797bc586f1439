// A screenshot of the terminal's window: xwd writes the window's pixels in its own format (a
// header of big-endian 32-bit fields, the window's name, the colour map, then the pixels), read
// here for a TrueColor visual and written as PNG, to be kept beside the test as an artefact.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/png_image.h"
#include "xterm_session.h"

namespace e2e {

namespace {

// Going through unsigned char keeps a byte of 0x80 or more from sign-extending over the higher
// bits; bytes 00 00 01 02 give 258. The index is not checked, so at + 3 must lie inside b.
std::uint32_t be32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// Counts the zero bits below the mask's lowest set bit, the distance a masked channel has to move
// right: 0xff0000 gives 16. A mask of zero gives 0, where the loop would otherwise never end.
int shift_of(std::uint32_t mask) {
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++s;
    return s;
}

}  // namespace

std::string TerminalWindow::missing_screenshot_tools() {
    std::string missing;
    if (testing_support::find_on_path("xwd").empty()) missing = "xwd (Debian: x11-apps)";
    if (!testing_support::have_png()) missing += std::string(missing.empty() ? "" : ", ") + "libpng (Debian: libpng-dev)";
    return missing;
}

// Returns an empty string on success and the reason otherwise. It needs the directory, display and
// window that start() fills in.
std::string TerminalWindow::screenshot(const std::string& png_path) {
    const std::string xwd = dir_ + "/window.xwd";
    const std::string command = "xwd -silent -display " + display_ + " -id " + window_ + " -out '" + xwd + "'";
    if (std::system(command.c_str()) != 0) return "xwd failed";
    std::ifstream in(xwd, std::ios::binary);
    const std::string b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The highest field read below is 19, which ends at byte 80, so this size covers them all.
    if (b.size() < 100) return "xwd wrote no picture";
    // The header's fields, by their order in XWDFileHeader.
    const auto field = [&](int i) { return be32(b, static_cast<std::size_t>(i) * 4); };
    const std::uint32_t header = field(0), version = field(1), format = field(2), width = field(4), height = field(5);
    const std::uint32_t byte_order = field(7), bits_per_pixel = field(11), bytes_per_line = field(12);
    const std::uint32_t visual = field(13), red = field(14), green = field(15), blue = field(16), ncolors = field(19);
    if (version != 7 || format != 2 || bits_per_pixel != 32 || visual != 4)
        return "not a 32-bit TrueColor picture from xwd";
    // The header's own size field already includes the window's name, and each colour map entry
    // takes 12 bytes: a header of 107 and 256 colours put the first pixel at 107 + 3072 = 3179.
    const std::size_t pixels_at = header + static_cast<std::size_t>(ncolors) * 12;
    if (b.size() < pixels_at + static_cast<std::size_t>(bytes_per_line) * height) return "xwd's picture is cut short";
    testing_support::RgbImage img;
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    img.pixels.reserve(static_cast<std::size_t>(width) * height * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows lie bytes_per_line apart, not width * 4, because a row may end in padding.
            const std::size_t at = pixels_at + static_cast<std::size_t>(y) * bytes_per_line + x * 4;
            std::uint32_t p = 0;
            for (int k = 0; k < 4; ++k) {
                const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]));
                // Bytes 11 22 33 44 become 0x44332211 with byte order 0, and 0x11223344 otherwise.
                p |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (3 - k));  // 0: least significant first
            }
            // With a red mask of 0xff0000, p = 0x00c81e0a gives 0xc8. The cast keeps eight bits,
            // so this counts on masks no wider than that.
            img.pixels.push_back(static_cast<std::uint8_t>((p & red) >> shift_of(red)));
            img.pixels.push_back(static_cast<std::uint8_t>((p & green) >> shift_of(green)));
            img.pixels.push_back(static_cast<std::uint8_t>((p & blue) >> shift_of(blue)));
        }
    }
    return testing_support::write_png(png_path, img) ? "" : "cannot write " + png_path;
}

}  // namespace e2e
