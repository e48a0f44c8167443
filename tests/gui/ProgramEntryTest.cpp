// The program's entry point, built here under another name so that a test can call it: it takes
// the command line, uses none of it, and returns 0 once the window has been closed.
#define main korvantProgramEntry
#include "main.cpp"
#include "support/XDisplay.hpp"
#undef main

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

using Window = vetla::gui::Korvant<vetla::platform::Uart, vetla::platform::Time>;

// What the window showed when it was closed.
struct Seen {
    bool closed = false;
    std::string portName;
};

// Runs inside the program's main loop, as a close request from the user would.
void closeTheWindow(void* data)
{
    auto* seen = static_cast<Seen*>(data);
    auto* window = dynamic_cast<Window*>(Fl::first_window());
    if (window == nullptr) {
        return;
    }
    seen->portName = window->connection->portInput()->value();
    seen->closed = true;
    window->do_callback();
}

TEST(ProgramEntry, TakesTheCommandLineUsesNoneOfItAndReturnsZero)
{
    KORVANT_SKIP_WITHOUT_X_DISPLAY();
    std::array<std::string, 4> words{"korvant", "COM7", "--address", "5"};
    std::array<char*, 5> arguments{words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    Seen seen;
    Fl::add_timeout(0.0, closeTheWindow, &seen);

    EXPECT_EQ(korvantProgramEntry(static_cast<int>(words.size()), arguments.data()), 0);
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(seen.portName, "COM1");
}

} // namespace
