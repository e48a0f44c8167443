// Reads back what a shown window has drawn; see WindowPixels.hpp.
#include "WindowPixels.hpp"

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <array>

namespace korvant::test {

unsigned pixelAt(Fl_Window& window, int x, int y)
{
    window.make_current();
    std::array<uchar, 3> rgb{};
    fl_read_image(rgb.data(), x, y, 1, 1);
    return static_cast<unsigned>(rgb[0]) << 16 | static_cast<unsigned>(rgb[1]) << 8 | rgb[2];
}

} // namespace korvant::test
