// The window's icon, drawn in code after packaging/korvant.svg (a converter box with a sine
// wave and a serial plug), so that the window shows the same icon as the desktop entry without
// an image loader.
#pragma once

#include <FL/Fl_RGB_Image.H>

namespace vetla::gui {

inline constexpr int programIconSize = 64;

// The icon, 64 x 64 pixels with transparency; built once.
const Fl_RGB_Image& programIcon();

} // namespace vetla::gui
