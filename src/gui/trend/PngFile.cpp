// The PNG writer; see PngFile.hpp. libpng reports errors by a long jump out of its calls, so
// nothing here owns anything across them but the file and libpng's own structures.
#include "gui/trend/PngFile.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace vetla::gui {

namespace {

bool writeInto(std::FILE* file, int width, int height, std::span<const unsigned char> rgb)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    for (int row = 0; row < height; ++row) {
        png_write_row(png, rgb.data() + static_cast<std::size_t>(row) * rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(std::FILE* file, int width, int height, std::span<const unsigned char> rgb)
{
    const bool sized = width > 0 && height > 0
        && rgb.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    return file != nullptr && sized && writeInto(file, width, height, rgb) && std::fflush(file) == 0;
}

} // namespace vetla::gui
