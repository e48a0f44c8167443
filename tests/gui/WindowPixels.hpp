// Reads back what a shown window has drawn. A unit of its own, because the X headers behind
// FLTK's drawing functions define names (None) that clash with the code under test.
#pragma once

#include <vector>

class Fl_Window;

namespace vetla::test {

// The colour of one pixel of the window, as 0xRRGGBB; the window must be shown and drawn.
unsigned pixelAt(Fl_Window& window, int x, int y);

// The colours of a rectangle of the window, row by row, as 0xRRGGBB.
std::vector<unsigned> pixelsIn(Fl_Window& window, int x, int y, int width, int height);

} // namespace vetla::test
