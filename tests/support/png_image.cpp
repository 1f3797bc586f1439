/*
 * Reads and writes PNG files as packed RGB, three bytes a pixel, through libpng's simplified
 * interface, and searches PATH for an executable. Without MOUSETEST_HAVE_PNG the PNG functions
 * become stubs that report failure, so a caller can ask have_png first to tell a missing library
 * from a bad file.
 */
#include "support/png_image.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#ifdef MOUSETEST_HAVE_PNG
#include <png.h>
#endif

namespace testing_support {

Rgb RgbImage::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {255, 255, 255};
    // Rows follow each other without padding: in an image 10 wide, pixel (2, 1) starts at (1 x 10
    // + 2) x 3 = 36.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

#ifdef MOUSETEST_HAVE_PNG
bool have_png() { return true; }

std::optional<RgbImage> read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
    // Has to be set before PNG_IMAGE_SIZE, which works out the buffer size from the format.
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A transparent background is taken as white, as a page shows it.
    png_color white{255, 255, 255};
    if (png_image_finish_read(&image, &white, out.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

bool write_png(const std::string& path, const RgbImage& in) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(in.width);
    image.height = static_cast<png_uint_32>(in.height);
    image.format = PNG_FORMAT_RGB;
    // The row stride of 0 means tightly packed rows, so pixels must hold width x height x 3 bytes.
    return png_image_write_to_file(&image, path.c_str(), 0, in.pixels.data(), 0, nullptr) != 0;
}
#else
bool have_png() { return false; }
std::optional<RgbImage> read_png(const std::string&) { return std::nullopt; }
bool write_png(const std::string&, const RgbImage&) { return false; }
#endif

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');) {
        const std::string candidate = d + "/" + name;
        // Empty PATH entries are skipped, and the first match in PATH order wins.
        if (!d.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace testing_support
