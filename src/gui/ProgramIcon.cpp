// The window's icon; see ProgramIcon.hpp. Shapes and colours follow korvant.svg on its 64 x 64
// grid.
#include "gui/ProgramIcon.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vetla::gui {

namespace {

constexpr int size = programIconSize;
using Pixels = std::array<unsigned char, size * size * 4>;

struct Colour {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

// Points outside the 64 x 64 grid are dropped, so shapes may overhang the edge. Each pixel is four
// bytes, red, green, blue and alpha, and alpha 255 makes it opaque. Pixels never painted keep
// alpha 0 and stay transparent.
void paint(Pixels& pixels, int x, int y, Colour colour)
{
    if (x < 0 || y < 0 || x >= size || y >= size) {
        return;
    }
    const auto at = static_cast<std::size_t>((y * size + x) * 4);
    pixels[at] = colour.red;
    pixels[at + 1] = colour.green;
    pixels[at + 2] = colour.blue;
    pixels[at + 3] = 255;
}

// A rectangle with corners rounded by `radius`.
void roundedBox(Pixels& pixels, int left, int top, int right, int bottom, int radius, Colour colour)
{
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            // dx and dy measure how far the pixel lies beyond the inner rectangle that is shrunk
            // by radius; along the straight edges they are 0. For the box at 5 with radius 7, the
            // corner pixel (5,5) has dx = dy = 7, and 98 > 49 leaves it out. With radius 0 every
            // pixel is painted.
            const int dx = x < left + radius ? left + radius - x : (x >= right - radius ? x - (right - radius - 1) : 0);
            const int dy = y < top + radius ? top + radius - y : (y >= bottom - radius ? y - (bottom - radius - 1) : 0);
            if (dx * dx + dy * dy <= radius * radius) {
                paint(pixels, x, y, colour);
            }
        }
    }
}

void disc(Pixels& pixels, double centreX, double centreY, double radius, Colour colour)
{
    // The scan covers the circle's bounding square plus one pixel on each side, and tests each
    // pixel's centre (x + 0.5, y + 0.5) against the radius.
    for (int y = static_cast<int>(centreY - radius) - 1; y <= static_cast<int>(centreY + radius) + 1; ++y) {
        for (int x = static_cast<int>(centreX - radius) - 1; x <= static_cast<int>(centreX + radius) + 1; ++x) {
            const double dx = x + 0.5 - centreX;
            const double dy = y + 0.5 - centreY;
            if (dx * dx + dy * dy <= radius * radius) {
                paint(pixels, x, y, colour);
            }
        }
    }
}

Pixels drawIcon()
{
    Pixels pixels{}; // transparent
    // Shapes are painted in order, each over the last. The lighter box, 2 pixels inside the dark
    // one, leaves a dark border 2 pixels wide.
    roundedBox(pixels, 5, 5, 59, 47, 7, {0x17, 0x3a, 0x57});
    roundedBox(pixels, 7, 7, 57, 45, 5, {0x2b, 0x5d, 0x8a});
    // The wave: a crest from x 12 to 30, a trough from 30 to 52, stroke 4 wide.
    for (double x = 12.0; x <= 52.0; x += 0.25) {
        // The crest peaks at x 21, y 14, and the trough bottoms at x 41, y 38. Both halves meet at
        // y 26 at x 30. Discs of radius 2 every 0.25 overlap into one stroke.
        const double y = x <= 30.0 ? 26.0 - 12.0 * std::sin(std::numbers::pi * (x - 12.0) / 18.0)
                                   : 26.0 + 12.0 * std::sin(std::numbers::pi * (x - 30.0) / 22.0);
        disc(pixels, x, y, 2.0, {0x20, 0xff, 0x00});
    }
    roundedBox(pixels, 22, 46, 42, 52, 0, {0x9a, 0xa3, 0xad});
    roundedBox(pixels, 18, 52, 46, 60, 2, {0x5f, 0x67, 0x70});
    for (const double x : {26.0, 32.0, 38.0}) {
        disc(pixels, x, 56.0, 1.5, {0xd9, 0xde, 0xe3});
    }
    return pixels;
}

} // namespace

const Fl_RGB_Image& programIcon()
{
    // Both statics are built on the first call. pixels is declared first, so it exists before the
    // image made from it and is destroyed after it.
    static const Pixels pixels = drawIcon();
    static const Fl_RGB_Image icon(pixels.data(), size, size, 4);
    return icon;
}

} // namespace vetla::gui
