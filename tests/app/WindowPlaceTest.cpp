// Where the main window goes on small and on several screens, as tables of cases.
#include "WindowPlace.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using vetla::app::fittedToWorkArea;
using vetla::app::ScreenArea;
using vetla::app::titleBarHeight;
using vetla::app::titleBarOnScreen;
using vetla::app::WindowBox;

// The two screens sit side by side, the second starting at x 1280, and every case uses a window
// 700 wide. As the cases show, the title bar is the titleBarHeight rows above y and must lie
// inside a single screen. So x 600 (600 to 1300) fails across 1280 even though the two screens
// together cover it, and an empty screen list never counts.
TEST(WindowPlace, ARememberedPlaceCountsOnlyWithTheWholeTitleBarOnAScreen)
{
    const std::vector<ScreenArea> screens{{0, 0, 1280, 720}, {1280, 0, 1920, 1080}};
    struct Case {
        const char* name;
        int x;
        int y;
        bool onScreen;
    };
    const std::array<Case, 9> cases{{
        {"inside the first", 200, 200, true},
        {"title bar at the top edge", 200, titleBarHeight, true},
        {"title bar cut at the top", 200, titleBarHeight - 1, false},
        {"left edge off", -1, 200, false},
        {"right edge off the first, on no single screen", 600, 200, false},
        {"inside the second", 1300, 400, true},
        {"below the first, on the second's height", 200, 900, false},
        {"right of everything", 3300, 200, false},
        {"top bar on the bottom edge", 200, 720, true},
    }};
    ASSERT_EQ(cases.size(), 9U);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(titleBarOnScreen(row.x, row.y, 700, screens), row.onScreen);
    }
    EXPECT_FALSE(titleBarOnScreen(200, 200, 700, std::vector<ScreenArea>{}));
}

// The cases trace the fit. On 0,0,1280,720 the window goes to y 30 and gets height 720 - 30 = 690;
// under a panel at y 32 it gets 32 + 30 = 62 and 736 - 30 = 706. A window that already fits is
// pulled up to 1024 - 800 = 224 or left to 1280 - 700 = 580, and on 800 x 300 the height stops at
// the minimum, with x at 800 - 700 = 100.
TEST(WindowPlace, AWindowTallerThanTheWorkAreaIsMadeLowerAndMovedIntoIt)
{
    struct Case {
        const char* name;
        ScreenArea work;
        WindowBox window;
        WindowBox fitted;
    };
    constexpr int minimumHeight = 400;
    const std::array<Case, 6> cases{{
        {"fits: unchanged", {0, 0, 1920, 1080}, {200, 200, 700, 800}, {200, 200, 700, 800}},
        {"1280 x 720", {0, 0, 1280, 720}, {200, 200, 700, 800}, {200, 30, 700, 690}},
        {"1366 x 768 with a panel", {0, 32, 1366, 736}, {200, 200, 700, 800}, {200, 62, 700, 706}},
        {"fits in height, moved up", {0, 0, 1280, 1024}, {200, 400, 700, 800}, {200, 224, 700, 800}},
        {"off the right edge", {0, 0, 1280, 1024}, {900, 100, 700, 800}, {580, 100, 700, 800}},
        {"never below the minimum", {0, 0, 800, 300}, {200, 200, 700, 800}, {100, 30, 700, minimumHeight}},
    }};
    ASSERT_EQ(cases.size(), 6U);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fittedToWorkArea(row.window, row.work, minimumHeight), row.fitted);
    }
}

} // namespace
