// Tests that open windows need an X display, and those that answer a dialog from outside
// xdotool; without them they are skipped, not failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace vetla::test {

inline bool hasXDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

inline bool hasXdotool()
{
    return std::system("command -v xdotool >/dev/null") == 0;
}

} // namespace vetla::test

// Skips the running test when there is no X display; in a fixture's SetUp or a test's body.
#define KORVANT_SKIP_WITHOUT_X_DISPLAY()                                                                               \
    do {                                                                                                               \
        if (!::vetla::test::hasXDisplay()) {                                                                           \
            GTEST_SKIP() << "needs an X display";                                                                      \
        }                                                                                                              \
    } while (false)
