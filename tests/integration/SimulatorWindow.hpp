// The harness of the end-to-end tests: the device simulator as a child process on its own
// pseudo-terminal, and a fixture with the application window (POSIX port and clock) whose main
// loop the tests step pass by pass with runOnce on the real clock, until the expected state
// appears or a generous wall-time bound runs out.
#pragma once

#include "Korvant.hpp"
#include "gui/ConnectionDetails.hpp"
#include "gui/pages/Battery.hpp"
#include "gui/pages/Commands.hpp"
#include "gui/pages/Error.hpp"
#include "gui/pages/Solar.hpp"
#include "gui/pages/Static.hpp"
#include "gui/pages/Values.hpp"
#include "gui/pages/Wind.hpp"
#include "gui/sets/SetTool.hpp"

#include "platform/Platform.hpp"
#include "support/SimulatorProcess.hpp"
#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Tabs.H>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vetla::test {

using Window = vetla::gui::Korvant<vetla::platform::Uart, vetla::platform::Time>;
using Clock = std::chrono::steady_clock;

// korvant-sim as a child process (see SimulatorProcess), by default the one built beside these
// tests; a command line that cannot be written fails the test.
class Simulator : public vetla::test::SimulatorProcess {
public:
    explicit Simulator(const std::vector<std::string>& options, const std::string& program = KORVANT_SIM_PATH)
        : SimulatorProcess(program, options)
    {
    }

    void command(std::string_view line) const
    {
        ASSERT_TRUE(SimulatorProcess::command(line)) << "cannot send \"" << line << "\" to the simulator";
    }
};

class EndToEnd : public ::testing::Test {
protected:
    using Connection = vetla::gui::Connection<vetla::platform::Uart>;

    void SetUp() override
    {
        KORVANT_SKIP_WITHOUT_X_DISPLAY();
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

} // namespace vetla::test
