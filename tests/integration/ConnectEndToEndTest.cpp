// Connecting as a technician sees it, against the simulator: the status names the address the
// search is trying, says "NO_ANSWER" at a fixed address where nothing answers, and says
// "CONNECTED" only once the device has identified itself.
#include "SimulatorWindow.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using endtoend::EndToEnd;

class ConnectEndToEnd : public EndToEnd {
protected:
    // Passes until the condition holds, keeping every status shown on the way, each once.
    bool recordStatusesUntil(const std::function<bool()>& condition, std::vector<std::string>& shown,
        endtoend::Clock::duration bound = std::chrono::seconds(10)) const
    {
        return passUntil(
            [&] {
                if (shown.empty() || shown.back() != status()) {
                    shown.push_back(status());
                }
                return condition();
            },
            bound);
    }
};

TEST_F(ConnectEndToEnd, TheSearchShowsEachAddressThenConnected)
{
    startSimulator({"--address", "3"});
    connectTo(simulator->ptyPath()); // auto checked, from address 0
    std::vector<std::string> shown{status()};
    ASSERT_TRUE(recordStatusesUntil([&] { return identified(); }, shown, std::chrono::seconds(20))) << describe();
    // Under load the search may pass the device and come round again; it starts and ends alike.
    ASSERT_GE(shown.size(), 5U);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
        (std::vector<std::string>{"SEARCHING 0", "SEARCHING 1", "SEARCHING 2", "SEARCHING 3"}));
    EXPECT_EQ(shown.back(), "CONNECTED");
    EXPECT_EQ(panel().deviceAddress, 3);
}

TEST_F(ConnectEndToEnd, AFixedSilentAddressSaysNoAnswerUntilTheDeviceAnswers)
{
    startSimulator({"--silent"});
    startAtSimulatorAddress(); // address 1, auto unchecked
    connectTo(simulator->ptyPath());
    EXPECT_EQ(status(), "SEARCHING 1");
    std::vector<std::string> shown{status()};
    ASSERT_TRUE(recordStatusesUntil([&] { return status() == "NO_ANSWER"; }, shown)) << describe();
    // It stays so while the device is silent, at the same address.
    EXPECT_FALSE(passUntil([&] { return status() != "NO_ANSWER"; }, std::chrono::milliseconds(1500)));
    EXPECT_EQ(panel().deviceAddress, 1);

    ASSERT_TRUE(simulator->commandAndAwait("silent off", "ok:"));
    ASSERT_TRUE(recordStatusesUntil([&] { return identified(); }, shown)) << describe();
    EXPECT_EQ(shown, (std::vector<std::string>{"SEARCHING 1", "NO_ANSWER", "CONNECTED"}));
}

} // namespace
