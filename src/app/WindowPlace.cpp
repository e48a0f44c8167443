// Where the main window goes; see WindowPlace.hpp.
#include "WindowPlace.hpp"

#include <algorithm>

namespace vetla::app {

bool titleBarOnScreen(int x, int y, int width, std::span<const ScreenArea> screens)
{
    return std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& screen) {
        return x >= screen.x && x + width <= screen.x + screen.width && y - titleBarHeight >= screen.y
            && y <= screen.y + screen.height;
    });
}

WindowBox fittedToWorkArea(const WindowBox& window, const ScreenArea& work, int minimumHeight)
{
    WindowBox fitted = window;
    fitted.height = std::max(std::min(window.height, work.height - titleBarHeight), minimumHeight);
    // The left and top edges win where the window cannot fit: the title bar stays reachable.
    fitted.x = std::max(std::min(window.x, work.x + work.width - window.width), work.x);
    fitted.y = std::max(std::min(window.y, work.y + work.height - fitted.height), work.y + titleBarHeight);
    return fitted;
}

} // namespace vetla::app
