// PNG pictures for the render tests and the screenshots kept as artefacts, read and written
// with libpng as 8-bit RGB; and the renderers a test drives, found on PATH.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, 3 bytes a pixel

    // Outside the picture: white.
    Rgb at(int x, int y) const;
};

// False when libpng was not there to build with: the tests that need it then skip.
bool have_png();
std::optional<RgbImage> read_png(const std::string& path);
bool write_png(const std::string& path, const RgbImage& image);

// The program of that name on PATH, or empty.
std::string find_on_path(const std::string& name);

}  // namespace testing_support
