// End to end: every requester gets its turn. The program's window against the device
// simulator, with a Wind device that refuses one curve point's read; the poll table must still
// read its 35 entries about as fast as with no parameter page at all. Time is counted in
// exchanges (the simulator's answers), not in seconds, so a slow machine does not change the
// outcome.
#include "SimulatorWindow.hpp"

#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Slider.H>

#include <chrono>
#include <cstddef>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace vetla::test;
using vetla::gui::RegisterInput;

constexpr std::size_t refusedPoint = 3; // point 3 of "Y 00…07 Voltage": register id 99
constexpr std::size_t yRow = 1;

class Turns : public EndToEnd {
protected:
    // The answers the simulator has sent so far.
    long answersSent() const
    {
        const std::string status = simulator->ask("status", "status:");
        std::smatch found;
        if (!std::regex_search(status, found, std::regex(R"(answers (\d+))"))) {
            ADD_FAILURE() << "no answer count in \"" << status << "\"";
            return -1;
        }
        return std::stol(found[1].str());
    }

    bool allEntriesAnswered() const
    {
        for (std::size_t entry = 0; entry < window->pollTable.size(); ++entry) {
            if (!answered(entry)) {
                return false;
            }
        }
        return true;
    }

    // Exchanges from Connect (identification included) until all 35 poll entries hold an
    // answer. The refresh is off, so each entry is read once: re-reads of entries that grew
    // old meanwhile would make the count depend on how fast the machine runs the session.
    long exchangesToReadThePollTable()
    {
        window->values->refreshSlider->value(1.0);
        window->values->refreshSlider->do_callback();
        startAtSimulatorAddress();
        const long before = answersSent();
        connectTo(simulator->ptyPath());
        EXPECT_TRUE(passUntil([&] { return allEntriesAnswered(); }, std::chrono::seconds(60))) << describe();
        return answersSent() - before;
    }

    bool otherWindInputsReady() const
    {
        for (const vetla::gui::WriteSingle* single : window->wind->singles) {
            if (single->input->state() != RegisterInput::State::Ready) {
                return false;
            }
        }
        for (const vetla::gui::Curve<8>* curve : window->wind->curves) {
            for (const auto& point : curve->points) {
                if (point.get() != &refusedInput() && point->state() != RegisterInput::State::Ready) {
                    return false;
                }
            }
        }
        return true;
    }

    RegisterInput& refusedInput() const { return *window->wind->curves[yRow]->points[refusedPoint]; }
};

TEST_F(Turns, ARefusedWindCurveReadLeavesThePollTableItsTurns)
{
    startSimulator({"--type", "7"}); // a device type without a parameter page
    const long alone = exchangesToReadThePollTable();
    panel().disconnectButton()->do_callback();
    window->runOnce();
    simulator.reset();

    startSimulator({"--type", "5", "--refuse", "99=2"});
    const long withWindPage = exchangesToReadThePollTable();
    std::cout << "exchanges to read the poll table: " << alone << " with no page, " << withWindPage
              << " with the Wind page and a refused read\n";
    EXPECT_GT(alone, 35);
    EXPECT_LE(withWindPage, 2 * alone);

    // The Wind page reads its other 35 values, and the refused one shows the refusal.
    ASSERT_TRUE(
        passUntil([&] { return refusedInput().refusals() >= vetla::gui::refusalsShown && otherWindInputsReady(); },
            std::chrono::seconds(30)));
    EXPECT_TRUE(refusedInput().stateBox()->visible());
    EXPECT_EQ(refusedInput().stateBox()->color(), fl_rgb_color(230, 0, 38));
    ASSERT_NE(refusedInput().stateBox()->tooltip(), nullptr);
    EXPECT_STREQ(refusedInput().stateBox()->tooltip(),
        "The device refuses this read: exception 2, illegal data address. Asked again every 5 s.");

    // Once the device gives the value, the input shows it.
    simulator->command("refuse off");
    ASSERT_TRUE(
        passUntil([&] { return refusedInput().state() == RegisterInput::State::Ready; }, std::chrono::seconds(20)));
    EXPECT_EQ(refusedInput().stateBox()->tooltip(), nullptr);
    EXPECT_EQ(refusedInput().stateBox()->color(), fl_rgb_color(0, 179, 0));
}

} // namespace
