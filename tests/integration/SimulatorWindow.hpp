// The harness of the end-to-end tests: the device simulator as a child process on its own
// pseudo-terminal, and a fixture with the application window (POSIX port and clock) whose main
// loop the tests step pass by pass with runOnce on the real clock, until the expected state
// appears or a generous wall-time bound runs out.
#pragma once

#include "Korvant.hpp"

#include "platform/Platform.hpp"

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
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace endtoend {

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

    // Sends a control line and returns the first line of output that starts with `prefix`
    // ("status:" for "status"), skipping any other; empty when none comes within `bound`.
    std::string ask(
        std::string_view line, std::string_view prefix, Clock::duration bound = std::chrono::seconds(5)) const
    {
        drain();
        command(line);
        const auto end = Clock::now() + bound;
        while (Clock::now() < end) {
            std::string reply = readLine(end - Clock::now());
            if (reply.starts_with(prefix)) {
                return reply;
            }
        }
        return {};
    }

    // Sends a command and waits for its reply, so that the command has taken effect before the
    // test goes on; false when none came.
    bool commandAndAwait(
        std::string_view line, std::string_view reply, Clock::duration bound = std::chrono::seconds(5)) const
    {
        return !ask(line, reply, bound).empty();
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

    // Main-loop passes until the condition holds, for at most `bound` of wall time.
    bool passUntil(const std::function<bool()>& condition, Clock::duration bound = std::chrono::seconds(5)) const
    {
        const auto end = Clock::now() + bound;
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

    // Every value box of the Values and Statices pages, named for failure messages.
    std::vector<std::pair<std::string, const vetla::gui::Value*>> valueBoxes() const
    {
        std::vector<std::pair<std::string, const vetla::gui::Value*>> boxes;
        for (std::size_t index = 0; index < window->values->liveValues.size(); ++index) {
            const vetla::gui::Value* box = window->values->liveValues[index];
            boxes.emplace_back(std::string(box->labelText()) + " #" + std::to_string(index), box);
        }
        for (const vetla::gui::Value* box : window->statics->values) {
            boxes.emplace_back(box->labelText(), box);
        }
        return boxes;
    }

    // "name: text unit" of every box, the unit in brackets; a hidden value shows as "-".
    std::map<std::string, std::string> shownTexts() const
    {
        std::map<std::string, std::string> shown;
        for (const auto& [name, box] : valueBoxes()) {
            const std::string unit = box->shownUnit() == nullptr ? "" : box->shownUnit();
            shown[name] = (box->valueVisible() ? box->shownText() : "-") + " [" + unit + "]";
        }
        return shown;
    }

    std::vector<std::string> tabLabels() const
    {
        std::vector<std::string> labels;
        for (int index = 0; index < window->tabs->children(); ++index) {
            labels.emplace_back(window->tabs->child(index)->label());
        }
        return labels;
    }

    bool answered(std::size_t entry) const { return vetla::gui::holdsResponse(window->pollTable[entry]); }

    // Connects at the simulator's address and passes until every poll entry holds an answer.
    void connectAndReadAll()
    {
        startAtSimulatorAddress();
        connectTo(simulator->ptyPath());
        ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
        ASSERT_TRUE(passUntil(
            [&] {
                for (std::size_t entry = 0; entry < window->pollTable.size(); ++entry) {
                    if (!answered(entry)) {
                        return false;
                    }
                }
                return true;
            },
            std::chrono::seconds(20)));
    }

    std::unique_ptr<Window> window;
    std::unique_ptr<Simulator> simulator;
};

} // namespace endtoend
