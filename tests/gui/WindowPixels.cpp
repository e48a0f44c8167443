// Reads back what a shown window has drawn; see WindowPixels.hpp.
#include "WindowPixels.hpp"

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <array>
#include <cstddef>

namespace vetla::test {

unsigned pixelAt(Fl_Window& window, int x, int y)
{
    // The read comes from the current drawable, so the window is made current first; the three
    // bytes pack as red<<16|green<<8|blue, e.g. 0x12,0x34,0x56 gives 0x123456.
    window.make_current();
    std::array<uchar, 3> rgb{};
    fl_read_image(rgb.data(), x, y, 1, 1);
    return static_cast<unsigned>(rgb[0]) << 16 | static_cast<unsigned>(rgb[1]) << 8 | rgb[2];
}

std::vector<unsigned> pixelsIn(Fl_Window& window, int x, int y, int width, int height)
{
    window.make_current();
    // The size is multiplied in std::size_t, not int; the loop packs whole triples only, so a zero
    // width or height gives an empty vector.
    std::vector<uchar> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    fl_read_image(rgb.data(), x, y, width, height);
    std::vector<unsigned> colours;
    for (std::size_t index = 0; index + 2 < rgb.size(); index += 3) {
        colours.push_back(
            static_cast<unsigned>(rgb[index]) << 16 | static_cast<unsigned>(rgb[index + 1]) << 8 | rgb[index + 2]);
    }
    return colours;
}

} // namespace vetla::test
