// Where the main window goes on the screens there are: a remembered place only where its title
// bar can be grabbed, and a size that lies within the work area, so that on a small screen
// (1280 x 720, 1366 x 768) nothing of the window is off screen. FLTK-free: the window takes
// the screens' rectangles from the toolkit and shows the result.
#pragma once

#include <span>

namespace vetla::app {

struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A window's client area (without the frame the window manager adds).
struct WindowBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowBox&, const WindowBox&) = default;
};

// What a window manager usually puts above a window's client area for its title bar.
inline constexpr int titleBarHeight = 30;

// The whole title bar of a window whose client area starts at (x, y), width wide, lies on one
// of the screens.
bool titleBarOnScreen(int x, int y, int width, std::span<const ScreenArea> screens);

// The window moved, and made lower where it must be, so that it and its title bar lie within
// the work area; never lower than minimumHeight. A window that fits stays as it is.
WindowBox fittedToWorkArea(const WindowBox& window, const ScreenArea& work, int minimumHeight);

} // namespace vetla::app
