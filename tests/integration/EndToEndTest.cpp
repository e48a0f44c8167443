// End to end through the real parts: the connection panel and the monitoring pages against the
// device simulator on a pseudo-terminal, the panel's buttons pressed as the user would.
#include "PinnedDevice.hpp"
#include "SimulatorWindow.hpp"

#include "platform/Platform.hpp"
#include "protocol/FunctionCodes.hpp"
#include "protocol/Registers.hpp"
#include "support/Frames.hpp"
#include "support/OtherProgram.hpp"

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vetla::test;

using vetla::test::OtherProgram;

TEST_F(EndToEnd, EveryBoxShowsTheSimulatorsValue)
{
    startSimulator(pinnedValues);
    connectAndReadAll();
    // The last answers may still be on their way into the boxes of entries read twice.
    passUntil([&] { return shownTexts() == pinnedTexts; }, std::chrono::seconds(10));
    EXPECT_EQ(shownTexts(), pinnedTexts);

    const auto& leds = window->values->leds;
    EXPECT_TRUE(leds[vetla::gui::statusLed::relayOn]->isOn());
    EXPECT_TRUE(leds[vetla::gui::statusLed::gridVoltageOk]->isOn());
    EXPECT_TRUE(leds[vetla::gui::statusLed::frequencyOk]->isOn());
    EXPECT_FALSE(leds[vetla::gui::statusLed::inverterWorking]->isOn());
    EXPECT_FALSE(leds[vetla::gui::statusLed::pmaxActive]->isOn());
    for (const vetla::gui::Led* led : leds) {
        EXPECT_TRUE(led->isKnown());
    }
    EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Values", "Statices", "Commands", "Error", "Solar"}));
}

TEST_F(EndToEnd, NotAvailableValuesShowDashes)
{
    startSimulator({"--pin", "5=65535", "--pin", "10=65535", "--pin", "11=65535", "--pin", "12=65535", "--pin",
        "14=65535", "--pin", "16=65535", "--pin", "22=65535", "--pin", "59=65535", "--pin", "78=65535", "--pin",
        "34=65535,65535", "--pin", "36=65535,65535", "--pin", "24=65535,65535", "--pin", "26=65535", "--pin",
        "28=65535", "--pin", "30=65535", "--pin", "58=65535", "--pin", "57=65535", "--pin", "56=65535", "--pin",
        "60=65535,65535", "--pin", "33=65535", "--pin", "77=65535"});
    connectAndReadAll();
    std::map<std::string, std::string> expected{
        {"AC Power #0", "---- [W]"},
        {"AC Current #1", "---- [A]"},
        {"AC Voltage #2", "---- [V]"},
        {"Frequency #3", "---- [Hz]"},
        {"PMAX #4", "---- [W]"},
        {"DC Power (est.) #5", "---- [W]"},
        {"DC Voltage #6", "---- [V]"},
        {"Energy #7", "---- [Wh]"},
        {"Temp #8",
            "---- [\xC2\xB0"
            "C]"},
        {"Op.State #9", "- []"}, // no operating state at all
        {"Op.State #10", "- []"},
        {"Time #11", "---- []"},
        {"Tnightoff #12", "---- [s]"},
        {"Startdelay #13", "---- [s]"},
        {"cosPHI - Target #14", "---- []"},
        {"cosPHI #15", "---- []"},
        {"DAC #16", "---- []"},
        {"SW-Version", "1.0.0 []"},
        {"Production Date", "15.03.2024 []"},
        {"Reduction", "---- [%]"},
        {"Module Power", "2500 [W]"},
        {"BOM", "7 []"},
    };
    passUntil([&] { return shownTexts() == expected; }, std::chrono::seconds(10));
    EXPECT_EQ(shownTexts(), expected);
    // All status bits set: the relay reads open, every other lamp is lit.
    const auto& leds = window->values->leds;
    EXPECT_FALSE(leds[vetla::gui::statusLed::relayOn]->isOn());
    EXPECT_TRUE(leds[vetla::gui::statusLed::relayOn]->lampVisible());
    for (std::size_t index = vetla::gui::statusLed::gridVoltageOk; index <= vetla::gui::statusLed::pmaxActive;
         ++index) {
        EXPECT_TRUE(leds[index]->isOn()) << index;
    }
}

struct TypeCase {
    const char* type;
    const char* tab; // appended after "Error", or none
};

void PrintTo(const TypeCase& row, std::ostream* out)
{
    *out << "type " << row.type;
}

class EndToEndTypes : public EndToEnd, public ::testing::WithParamInterface<TypeCase> { };

TEST_P(EndToEndTypes, TheDeviceTypeAppendsItsPage)
{
    startSimulator({"--type", GetParam().type});
    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
    ASSERT_TRUE(passUntil([&] { return answered(vetla::gui::pollEntry::derType); }, std::chrono::seconds(20)));
    std::vector<std::string> expected{"Values", "Statices", "Commands", "Error"};
    if (GetParam().tab != nullptr) {
        expected.emplace_back(GetParam().tab);
    }
    EXPECT_EQ(tabLabels(), expected);
}

INSTANTIATE_TEST_SUITE_P(Types, EndToEndTypes,
    ::testing::Values(TypeCase{"82", "Battery"}, TypeCase{"4", "Solar"}, TypeCase{"5", "Wind"}, TypeCase{"7", nullptr}),
    [](const ::testing::TestParamInfo<TypeCase>& row) { return std::string("type_") + row.param.type; });

TEST_F(EndToEnd, DisconnectBlanksEveryValueAtOnceAndRemovesThePage)
{
    startSimulator(pinnedValues);
    connectAndReadAll();
    passUntil([&] { return shownTexts() == pinnedTexts; }, std::chrono::seconds(10));
    ASSERT_EQ(tabLabels().back(), "Solar");

    panel().disconnectButton()->do_callback();
    window->runOnce();
    EXPECT_EQ(window->lastSlot, 5U);
    std::map<std::string, std::string> blank;
    for (const auto& [name, text] : pinnedTexts) {
        blank[name] = "- []";
    }
    blank["Reduction"] = "- [%]"; // these two keep their unit without an answer
    blank["Module Power"] = "- [W]";
    EXPECT_EQ(shownTexts(), blank);
    for (const vetla::gui::Led* led : window->values->leds) {
        EXPECT_FALSE(led->lampVisible());
    }
    EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Values", "Statices", "Commands", "Error"}));
    for (std::size_t entry = 0; entry < window->pollTable.size(); ++entry) {
        EXPECT_FALSE(answered(entry)) << entry;
    }
}

TEST_F(EndToEnd, ConnectShowsTheDevicesIdentification)
{
    // 32 characters for the manufacturer: the longest text the boxes hold.
    startSimulator(
        {"--manufacturer", "Manufacturer with 32 characters.", "--model", "KV-3000 Solar", "--serial", "SN 0042-17"});
    // A first connection warms the simulator up (its first answer can be slow, above all in
    // the sanitizer build); the second, with auto checked, must end with auto unchecked.
    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    panel().disconnectButton()->do_callback();
    window->runOnce();
    panel().autoButton()->value(1);
    panel().autoButton()->do_callback();

    connectTo(simulator->ptyPath());
    EXPECT_EQ(status(), "SEARCHING 1");
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    EXPECT_EQ(status(), "CONNECTED");
    EXPECT_EQ(identification(0), "Manufacturer with 32 characters.");
    EXPECT_EQ(identification(1), "KV-3000 Solar");
    EXPECT_EQ(identification(2), "SN 0042-17");
    EXPECT_EQ(panel().deviceAddress, 1);
    EXPECT_FALSE(panel().autoChecked());
    EXPECT_LT(window->lastSlot, 5U); // the polling turns have started
}

// A device that answers later than the link waits: whatever it sends after the link has given
// up on a request is never taken for the answer to the next one, so a text only ever appears in
// its own box. Once the device is quick again, the identification completes.
TEST_F(EndToEnd, LateAnswersNeverPutATextIntoAnotherBox)
{
    const std::array<std::string, 3> texts{"Vetla Energy", "KV-3000 Solar", "SN 0042-17"};
    for (const long delay : {60'000L, 105'000L, 400'000L}) {
        SCOPED_TRACE("answers " + std::to_string(delay) + " us late");
        startSimulator(
            {"--delay", std::to_string(delay), "--manufacturer", texts[0], "--model", texts[1], "--serial", texts[2]});
        startAtSimulatorAddress();
        connectTo(simulator->ptyPath());

        std::string misplaced;
        const auto textsInTheirBoxes = [&] {
            for (std::size_t index = 0; index < texts.size(); ++index) {
                if (!identification(index).empty() && identification(index) != texts[index]) {
                    misplaced = describe();
                }
            }
            return misplaced.empty();
        };
        // Long enough for late answers to several attempts.
        const auto lateUntil = Clock::now() + std::chrono::milliseconds(1500);
        passUntil([&] { return !textsInTheirBoxes() || Clock::now() > lateUntil; });
        EXPECT_EQ(misplaced, "");

        simulator->command("delay 0");
        const auto quickFrom = Clock::now();
        ASSERT_TRUE(passUntil([&] { return !textsInTheirBoxes() || identified(); })) << describe();
        const auto recovery = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quickFrom);
        EXPECT_EQ(misplaced, "");
        EXPECT_EQ(identification(0), texts[0]);
        EXPECT_EQ(identification(1), texts[1]);
        EXPECT_EQ(identification(2), texts[2]);
        std::printf("answers %ld us late: identified %lld ms after the device was quick again\n", delay,
            static_cast<long long>(recovery.count()));

        panel().disconnectButton()->do_callback();
        window->runOnce();
        simulator.reset();
    }
}

TEST_F(EndToEnd, AutoFindsTheDevicesAddress)
{
    startSimulator({"--address", "3"});
    // Warm the simulator up at its address first, as above; then search from "00".
    panel().addressInput()->value("3");
    panel().autoButton()->value(0);
    panel().autoButton()->do_callback();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    panel().disconnectButton()->do_callback();
    window->runOnce();
    panel().addressInput()->value("00");
    panel().autoButton()->value(1);
    panel().autoButton()->do_callback();

    connectTo(simulator->ptyPath());
    EXPECT_STREQ(panel().addressInput()->value(), "0");
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    EXPECT_EQ(panel().deviceAddress, 3);
    EXPECT_STREQ(panel().addressInput()->value(), "3");
}

// The top of the bus range: the search finds the device at 247, and a reconnect asks 247
// again. The search starts near the top, so it takes a few attempts, not 247.
TEST_F(EndToEnd, AReconnectAsksTheAddressTheSearchFound)
{
    startSimulator({"--address", "247"});
    // Warm the simulator up at its address first, as above; then search from 244.
    panel().addressInput()->value("247");
    panel().autoButton()->value(0);
    panel().autoButton()->do_callback();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
    panel().disconnectButton()->do_callback();
    window->runOnce();
    panel().addressInput()->value("244");
    panel().autoButton()->value(1);
    panel().autoButton()->do_callback();

    connectTo(simulator->ptyPath());
    EXPECT_STREQ(panel().addressInput()->value(), "244");
    ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
    EXPECT_EQ(panel().deviceAddress, 247);
    EXPECT_STREQ(panel().addressInput()->value(), "247");

    panel().disconnectButton()->do_callback();
    window->runOnce();
    EXPECT_TRUE(panel().addressInput()->active()); // auto is unchecked after the search
    connectTo(simulator->ptyPath());
    EXPECT_EQ(panel().deviceAddress, 247);
    EXPECT_STREQ(panel().addressInput()->value(), "247");
    ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
    EXPECT_EQ(panel().deviceAddress, 247);
    EXPECT_EQ(status(), "CONNECTED");
}

TEST_F(EndToEnd, ASilentDeviceMakesTheAddressCountUp)
{
    startSimulator({"--silent"});
    connectTo(simulator->ptyPath());
    std::vector<std::string> shown{panel().addressInput()->value()};
    ASSERT_TRUE(passUntil([&] {
        if (shown.back() != panel().addressInput()->value()) {
            shown.emplace_back(panel().addressInput()->value());
        }
        return shown.size() >= 4;
    }));
    EXPECT_EQ(shown, (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(status(), "SEARCHING " + shown.back()); // the search, never "CONNECTED"
    EXPECT_TRUE(panel().autoChecked());
    EXPECT_EQ(identification(0), "");
}

TEST_F(EndToEnd, AHangUpWhileConnectedShowsThePortFailure)
{
    startSimulator();
    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    simulator->command("hangup"); // an unplug: its terminal goes away
    ASSERT_TRUE(passUntil([&] { return status() == "PORT_GONE"; })) << "status: " << status();
    // Closed, with Disconnect kept to stop waiting for the port to come back.
    EXPECT_FALSE(panel().port.isOpen());
    EXPECT_TRUE(panel().connectButton()->active());
    EXPECT_TRUE(panel().disconnectButton()->active());
    // The next pass sees the port closed and leaves the polling turns.
    window->runOnce();
    EXPECT_EQ(window->lastSlot, 5U);
    EXPECT_EQ(identification(0), "");
}

TEST_F(EndToEnd, DisconnectEmptiesTheIdentificationOnTheNextPass)
{
    startSimulator();
    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    panel().disconnectButton()->do_callback();
    EXPECT_EQ(status(), "NOT_CONNECTED");
    expectClosedLayout();
    EXPECT_NE(identification(0), ""); // the scheduler empties them when it sees the port closed
    window->runOnce();
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(identification(index), "") << "box " << index;
    }
    EXPECT_EQ(window->lastSlot, 5U);
}

TEST_F(EndToEnd, AMissingPortFailsThenTheSimulatorConnects)
{
    startSimulator();
    connectTo("/dev/korvant-no-such-port");
    EXPECT_EQ(status(), "COULD_NOT_OPEN_DEVICE");
    expectClosedLayout();
    window->runOnce();
    EXPECT_EQ(status(), "COULD_NOT_OPEN_DEVICE"); // stays until the next attempt

    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    EXPECT_EQ(status(), "SEARCHING 1");
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    EXPECT_EQ(status(), "CONNECTED");
}

TEST_F(EndToEnd, APortThatAnotherProgramHoldsIsRefusedUntilItLetsGo)
{
    startSimulator();
    startAtSimulatorAddress();
    OtherProgram other(simulator->ptyPath());
    ASSERT_TRUE(other.running());
    connectTo(simulator->ptyPath());
    EXPECT_EQ(status(), "COULD_NOT_OPEN_DEVICE");
    expectClosedLayout();

    other.end();
    connectTo(simulator->ptyPath());
    EXPECT_EQ(status(), "SEARCHING 1");
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    EXPECT_EQ(status(), "CONNECTED");
}

// A socat cable between two pseudo-terminals: one end the simulator's port, the other a new
// terminal reached through a symbolic link. socat keeps both sides of its terminals open.
class SocatCable {
public:
    SocatCable(const std::string& devicePort, const std::string& linkPath)
    {
        const std::string device = "FILE:" + devicePort + ",raw,echo=0";
        const std::string terminal = "PTY,raw,echo=0,link=" + linkPath;
        std::array<char*, 4> arguments{const_cast<char*>("socat"), const_cast<char*>(device.c_str()),
            const_cast<char*>(terminal.c_str()), nullptr};
        if (posix_spawnp(&pid, "socat", nullptr, nullptr, arguments.data(), environ) != 0) {
            pid = -1;
        }
    }
    ~SocatCable()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    SocatCable(const SocatCable&) = delete;
    SocatCable& operator=(const SocatCable&) = delete;

    bool running() const { return pid > 0; }

private:
    pid_t pid = -1;
};

// The usual way to reach a serial server on the network, or to cable two programs together:
// socat holds the other end of the line, which makes it no rival for the port.
TEST_F(EndToEnd, ThroughASocatCableConnectIdentifiesTheDevice)
{
    if (std::system("command -v socat >/dev/null") != 0) {
        GTEST_SKIP() << "needs socat";
    }
    startSimulator();
    startAtSimulatorAddress();
    const std::string link = "/tmp/korvant-socat-" + std::to_string(::getpid());
    SocatCable cable(simulator->ptyPath(), link);
    ASSERT_TRUE(cable.running());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::access(link.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end) {
        ::usleep(10'000);
    }
    ASSERT_EQ(::access(link.c_str(), F_OK), 0) << "socat made no terminal";

    connectTo(link);
    EXPECT_EQ(status(), "SEARCHING 1");
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    EXPECT_EQ(status(), "CONNECTED");
    panel().disconnectButton()->do_callback();
}

// Leaves the device's answer to a read of the model text waiting on the port, unread, as a
// program that gave up on it before Korvant connects would.
void leaveStaleAnswer(const std::string& port)
{
    const int line = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_NE(line, -1);
    const std::uint16_t address = vetla::protocol::registerAddress(vetla::protocol::modelRegister);
    const std::uint8_t count = vetla::protocol::registerCount(vetla::protocol::modelRegister);
    const std::vector<std::uint8_t> request
        = vetla::test::withCrc({1, vetla::protocol::functionCode::readHoldingRegisters,
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF), 0, count});
    ASSERT_EQ(::write(line, request.data(), request.size()), static_cast<ssize_t>(request.size()));

    const int answerSize = 5 + 2 * count;
    int waiting = 0;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end && waiting < answerSize) {
        pollfd arriving{line, POLLIN, 0};
        poll(&arriving, 1, 100);
        ioctl(line, FIONREAD, &waiting);
    }
    ::close(line);
    ASSERT_EQ(waiting, answerSize) << "the stale answer did not arrive";
}

TEST_F(EndToEnd, AnAnswerLeftOnThePortBeforeConnectIsNotTakenForTheFirstAnswer)
{
    // Without the discard, the waiting model text would be read as the answer to the first
    // request, the manufacturer read, and every text would land one box off.
    startSimulator({"--manufacturer", "Vetla Energy", "--model", "KV-3000 Solar", "--serial", "SN 0042-17"});
    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    panel().disconnectButton()->do_callback();
    window->runOnce();

    leaveStaleAnswer(simulator->ptyPath());
    // With auto checked, a first step that failed would move the search past the device.
    panel().autoButton()->value(1);
    panel().autoButton()->do_callback();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    EXPECT_EQ(identification(0), "Vetla Energy");
    EXPECT_EQ(identification(1), "KV-3000 Solar");
    EXPECT_EQ(identification(2), "SN 0042-17");
    EXPECT_EQ(panel().deviceAddress, 1);
}

} // namespace
