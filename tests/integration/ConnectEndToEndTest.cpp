// Connecting as a technician sees it, against the simulator: the status names the address the
// search is trying, says "NO_ANSWER" at a fixed address where nothing answers, and says
// "CONNECTED" only once the device has identified itself.
#include "SimulatorWindow.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using vetla::test::EndToEnd;

class ConnectEndToEnd : public EndToEnd {
protected:
    // Passes until the condition holds, keeping every status shown on the way, each once.
    bool recordStatusesUntil(const std::function<bool()>& condition, std::vector<std::string>& shown,
        vetla::test::Clock::duration bound = std::chrono::seconds(10)) const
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

// The adapter pulled out and plugged in again, as the simulator's terminal going away and a new
// one coming at the same name: the status says the port is gone, and Korvant connects again by
// itself and says so.
TEST_F(ConnectEndToEnd, AnUnpluggedPortSaysItIsGoneAndIsConnectedAgainWhenItComesBack)
{
    const std::string link = std::filesystem::temp_directory_path().string() + "/korvant-replug-"
        + std::to_string(::getpid()) + "-"
        + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    startSimulator({"--link", link});
    startAtSimulatorAddress();
    connectTo(link);
    ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();

    simulator.reset(); // the adapter is pulled out
    ASSERT_TRUE(passUntil([&] { return status() == "PORT_GONE"; }, std::chrono::seconds(10))) << describe();
    EXPECT_EQ(panel().openFailureReason(), vetla::gui::portFailureReason(true, true));
    // Nothing is there: it keeps waiting, without connecting.
    EXPECT_FALSE(passUntil([&] { return panel().port.isOpen(); }, std::chrono::milliseconds(1500)));

    startSimulator({"--link", link}); // and plugged in again
    ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
    EXPECT_EQ(status(), "CONNECTED");
    EXPECT_EQ(panel().openFailureReason(), vetla::gui::reconnectedReason());
    std::filesystem::remove(link);
}

// The figures of the health line for one fault of the simulator, switched on and off again
// while polling: the fault's own counter rises, and no other kind of failure is counted. Time-outs
// and late answers can also come from a heavily loaded machine, so they are checked exactly only
// where the fault rules them out (a silent device sends nothing that could come late).
struct FaultCase {
    const char* on;
    const char* off;
    std::uint64_t vetla::protocol::LinkCounters::*counter;
    std::uint64_t vetla::protocol::LinkCounters::*alsoRises; // or nullptr
};

void PrintTo(const FaultCase& row, std::ostream* out)
{
    *out << row.on;
}

class HealthCounters : public ConnectEndToEnd, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(HealthCounters, EachFaultRaisesItsOwnCounter)
{
    using Counters = vetla::protocol::LinkCounters;
    startSimulator();
    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    ASSERT_TRUE(passUntil([&] { return panel().link.counters.answers >= 10; }));

    const Counters before = panel().link.counters;
    const FaultCase& row = GetParam();
    ASSERT_TRUE(simulator->commandAndAwait(row.on, "ok:"));
    ASSERT_TRUE(passUntil(
        [&] { return panel().link.counters.*row.counter >= before.*row.counter + 3; }, std::chrono::seconds(20)))
        << window->serviceReport();
    ASSERT_TRUE(simulator->commandAndAwait(row.off, "ok:"));
    const Counters during = panel().link.counters;
    ASSERT_TRUE(
        passUntil([&] { return panel().link.counters.answers >= during.answers + 5; }, std::chrono::seconds(20)))
        << window->serviceReport();
    const Counters after = panel().link.counters;

    EXPECT_GT(after.requests, before.requests);
    if (row.alsoRises != nullptr) {
        EXPECT_GT(after.*row.alsoRises, before.*row.alsoRises);
    }
    for (const auto& [name, counter] : std::initializer_list<std::pair<const char*, std::uint64_t Counters::*>>{
             {"checksum errors", &Counters::checksumErrors},
             {"exceptions", &Counters::exceptions},
             {"other errors", &Counters::otherErrors},
         }) {
        if (counter != row.counter) {
            EXPECT_EQ(after.*counter, before.*counter) << name << "\n" << window->serviceReport();
        }
    }
    if (row.counter == &Counters::timeouts) {
        EXPECT_EQ(during.answers, before.answers); // nothing answered while silent
        EXPECT_EQ(after.lateAnswers, before.lateAnswers);
    }
    // The line shows the figures.
    window->refreshHealth();
    EXPECT_EQ(std::string(window->details->healthBox()->label()).substr(0, 4), "Req ");
    EXPECT_NE(
        window->serviceReport().find("Requests: " + std::to_string(panel().link.counters.requests)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults, HealthCounters,
    ::testing::Values(FaultCase{"silent on", "silent off", &vetla::protocol::LinkCounters::timeouts, nullptr},
        FaultCase{"badcrc 1", "badcrc 0", &vetla::protocol::LinkCounters::checksumErrors, nullptr},
        FaultCase{"exception 2", "exception 0", &vetla::protocol::LinkCounters::exceptions,
            &vetla::protocol::LinkCounters::answers},
        FaultCase{"wrongaddress on", "wrongaddress off", &vetla::protocol::LinkCounters::otherErrors, nullptr},
        // An answer 100 ms late: the request has timed out, and its answer is dropped as late.
        FaultCase{"delay 100000", "delay 0", &vetla::protocol::LinkCounters::lateAnswers,
            &vetla::protocol::LinkCounters::timeouts}));

TEST_F(ConnectEndToEnd, ConnectStartsTheFiguresFromZero)
{
    startSimulator();
    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    ASSERT_GE(panel().link.counters.answers, 3U);
    panel().disconnectButton()->do_callback();
    window->runOnce();
    EXPECT_GE(panel().link.counters.answers, 3U); // kept after a disconnect, for the report
    connectTo(simulator->ptyPath());
    EXPECT_EQ(panel().link.counters, vetla::protocol::LinkCounters{});
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    EXPECT_GE(panel().link.counters.requests, 3U);
    EXPECT_NE(window->serviceReport().find("\nManufacturer: " + identification(0) + "\n"), std::string::npos);
    EXPECT_NE(window->serviceReport().find("\nSerial number: " + identification(2) + "\n"), std::string::npos);
}

} // namespace
