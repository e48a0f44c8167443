// The program's entry point, built here under another name so that a test can call it: it takes
// the command line, uses none of it, and returns 0 once the window has been closed.
#define main korvantProgramEntry
#include "main.cpp"
#include "support/TemporaryHome.hpp"
#include "support/XDisplay.hpp"
#undef main

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Window = vetla::gui::Korvant<vetla::platform::Uart, vetla::platform::Time>;

// What the window showed when it was closed.
struct Seen {
    bool closed = false;
    std::string portName;
    std::string address;
    bool autoAddress = true;
    double refresh = 0.0;
    int csvInterval = 0;
    std::string windowClass;
    // What the user changes before closing, if anything.
    std::function<void(Window&)> change;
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
    seen->address = window->connection->addressInput()->value();
    seen->autoAddress = window->connection->autoButton()->value() != 0;
    seen->refresh = window->values->refreshSlider->value();
    seen->csvInterval = window->values->csvIntervalChoice->value();
    seen->windowClass = window->xclass() == nullptr ? "" : window->xclass();
    if (seen->change) {
        seen->change(*window);
    }
    seen->closed = true;
    window->do_callback();
}

TEST(ProgramEntry, TakesTheCommandLineUsesNoneOfItAndReturnsZero)
{
    KORVANT_SKIP_WITHOUT_X_DISPLAY();
    const vetla::test::TemporaryHome home; // nothing remembered yet, and nothing kept for the user
    std::array<std::string, 4> words{"korvant", "COM7", "--address", "5"};
    std::array<char*, 5> arguments{words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    Seen seen;
    Fl::add_timeout(0.0, closeTheWindow, &seen);

    EXPECT_EQ(korvantProgramEntry(static_cast<int>(words.size()), arguments.data()), 0);
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(seen.portName, "COM1");
    EXPECT_EQ(seen.windowClass, "korvant"); // as the desktop entry expects
}

int runProgram(Seen& seen)
{
    std::array<std::string, 1> words{"korvant"};
    std::array<char*, 2> arguments{words[0].data(), nullptr};
    Fl::add_timeout(0.0, closeTheWindow, &seen);
    return korvantProgramEntry(1, arguments.data());
}

TEST(ProgramEntry, TheNextRunStartsWithWhatTheLastRunEndedWith)
{
    KORVANT_SKIP_WITHOUT_X_DISPLAY();
    const vetla::test::TemporaryHome home;
    Seen first;
    first.change = [](Window& window) {
        window.connection->portInput()->value("ttyUSB3");
        window.connection->addressInput()->value("17");
        window.connection->autoButton()->value(0);
        window.values->refreshSlider->value(0.5);
        window.values->csvIntervalChoice->value(2);
    };
    ASSERT_EQ(runProgram(first), 0);
    EXPECT_FALSE(home.settingsFile().empty());

    Seen second;
    ASSERT_EQ(runProgram(second), 0);
    EXPECT_EQ(second.portName, "ttyUSB3");
    EXPECT_EQ(second.address, "17");
    EXPECT_FALSE(second.autoAddress);
    EXPECT_DOUBLE_EQ(second.refresh, 0.5);
    EXPECT_EQ(second.csvInterval, 2);
}

} // namespace
