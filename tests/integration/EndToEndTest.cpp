// End to end through the real parts: the application window with the POSIX port and clock,
// the device simulator on a pseudo-terminal, the panel's buttons pressed as the user would.
// The window's main loop is stepped pass by pass with runOnce on the real clock, until the
// expected state appears or a generous wall-time bound runs out.
#include "Korvant.hpp"

#include "platform/Platform.hpp"

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using Window = vetla::gui::Korvant<vetla::platform::Uart, vetla::platform::Time>;
using Clock = std::chrono::steady_clock;

// The simulator as a child process: its first output line is the path of its pseudo-terminal;
// lines written to its standard input are commands.
class Simulator {
public:
    explicit Simulator(const std::vector<std::string>& options)
    {
        std::array<int, 2> input{-1, -1};
        std::array<int, 2> output{-1, -1};
        if (pipe2(input.data(), O_CLOEXEC) != 0 || pipe2(output.data(), O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> words{KORVANT_SIM_PATH};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> arguments;
        for (std::string& word : words) {
            arguments.push_back(word.data());
        }
        arguments.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const int spawned = posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        commands = input[1];
        replies = output[0];
        if (spawned != 0) {
            pid = -1;
            return;
        }
        path = readLine(std::chrono::seconds(10));
        // From here on its output is only drained, so that it can never block on a full pipe.
        fcntl(replies, F_SETFL, fcntl(replies, F_GETFL) | O_NONBLOCK);
    }

    ~Simulator()
    {
        if (commands != -1) {
            ::close(commands);
        }
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (replies != -1) {
            ::close(replies);
        }
    }

    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& ptyPath() const { return path; }

    void command(std::string_view line) const
    {
        const std::string text = std::string(line) + "\n";
        ASSERT_EQ(::write(commands, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    void drain() const
    {
        std::array<char, 256> buffer{};
        while (::read(replies, buffer.data(), buffer.size()) > 0) { }
    }

private:
    std::string readLine(Clock::duration bound) const
    {
        const auto end = Clock::now() + bound;
        std::string line;
        while (Clock::now() < end) {
            pollfd waiting{replies, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0) {
                continue;
            }
            char character = 0;
            if (::read(replies, &character, 1) != 1) {
                break;
            }
            if (character == '\n') {
                return line;
            }
            line.push_back(character);
        }
        return {};
    }

    pid_t pid = -1;
    int commands = -1;
    int replies = -1;
    std::string path;
};

class EndToEnd : public ::testing::Test {
protected:
    using Connection = vetla::gui::Connection<vetla::platform::Uart>;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "needs an X display";
        }
        window = std::make_unique<Window>("COM1");
    }

    void startSimulator(const std::vector<std::string>& options = {})
    {
        simulator = std::make_unique<Simulator>(options);
        ASSERT_FALSE(simulator->ptyPath().empty()) << "the simulator did not report its terminal";
    }

    Connection& panel() const { return *window->connection; }

    // Main-loop passes until the condition holds, for at most five seconds of wall time.
    bool passUntil(const std::function<bool()>& condition) const
    {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < end) {
            window->runOnce();
            if (simulator) {
                simulator->drain();
            }
            if (condition()) {
                return true;
            }
        }
        return false;
    }

    void connectTo(const std::string& port) const
    {
        panel().portInput()->value(port.c_str());
        panel().connectButton()->do_callback();
    }

    // Under heavy machine load an answer can miss the link's 50 ms deadline; with auto checked
    // the search then moves past the device. Tests that are not about the search start at the
    // simulator's address (1) with auto unchecked, where a missed answer is simply asked again.
    void startAtSimulatorAddress() const
    {
        panel().addressInput()->value("1");
        panel().autoButton()->value(0);
        panel().autoButton()->do_callback();
    }

    std::string status() const { return panel().statusBox()->label(); }
    std::string identification(std::size_t index) const { return panel().identificationBox(index)->label(); }

    bool identified() const
    {
        return !identification(0).empty() && !identification(1).empty() && !identification(2).empty()
            && !panel().autoChecked();
    }

    // The panel's state, for failure messages.
    std::string describe() const
    {
        return "status " + status() + ", address " + std::to_string(panel().deviceAddress) + ", auto "
            + (panel().autoChecked() ? "checked" : "unchecked") + ", texts \"" + identification(0) + "\" \""
            + identification(1) + "\" \"" + identification(2) + "\"";
    }

    void expectClosedLayout() const
    {
        EXPECT_FALSE(panel().port.isOpen());
        EXPECT_TRUE(panel().connectButton()->active());
        EXPECT_FALSE(panel().disconnectButton()->active());
        EXPECT_TRUE(panel().autoButton()->active());
    }

    std::unique_ptr<Window> window;
    std::unique_ptr<Simulator> simulator;
};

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
    EXPECT_EQ(status(), "CONNECTED");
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
    EXPECT_EQ(status(), "CONNECTED");
    EXPECT_TRUE(panel().autoChecked());
    EXPECT_EQ(identification(0), "");
}

TEST_F(EndToEnd, AHangUpWhileConnectedShowsThePortFailure)
{
    startSimulator();
    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
    simulator->command("hangup");
    ASSERT_TRUE(passUntil([&] { return status() == "READ_FAILED" || status() == "WRITE_FAILED"; }))
        << "status: " << status();
    expectClosedLayout();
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
    EXPECT_EQ(status(), "CONNECTED");
    ASSERT_TRUE(passUntil([&] { return identified(); })) << describe();
}

} // namespace
