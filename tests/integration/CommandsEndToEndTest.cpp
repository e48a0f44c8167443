// End to end through the real parts: the Commands page's switches and arrows clicked as the
// user clicks them, each command carried by the main loop over the POSIX port to the device
// simulator, checked in the simulator's frame log and counters, and its effect coming back on
// the lamps of the Values and Commands pages.
#include "SimulatorWindow.hpp"

#include "support/FileTestSupport.hpp"
#include "support/Frames.hpp"
#include "support/MouseClick.hpp"
#include "support/TableRows.hpp"

#include "protocol/Request.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Tabs.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vetla::test;
using vetla::gui::Commands;
using vetla::gui::Led;
using vetla::protocol::Request;
using vetla::protocol::RequestKind;
using namespace std::chrono_literals;

using Bytes = std::vector<std::uint8_t>;

// A frame as it crosses the line: the simulator's address 1, the function code and data, the
// CRC low byte first.
Bytes frame(const Bytes& body)
{
    Bytes bytes{1};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return vetla::test::withCrc(bytes);
}

std::string hex(const Bytes& bytes)
{
    std::ostringstream text;
    for (const std::uint8_t byte : bytes) {
        text << (text.tellp() > 0 ? " " : "") << std::uppercase << std::hex << std::setw(2) << std::setfill('0')
             << static_cast<int>(byte);
    }
    return text.str();
}

std::vector<std::string> hex(const std::vector<Bytes>& frames)
{
    std::vector<std::string> texts;
    for (const Bytes& bytes : frames) {
        texts.push_back(hex(bytes));
    }
    return texts;
}

// The simulator's frame log, read as it grows. Each line is "date time RX|TX bytes", RX for a
// request the simulator received and TX for its answer, sometimes followed by a note in
// brackets.
class FrameLog {
public:
    struct Frame {
        bool request = false;
        Bytes bytes;
    };

    explicit FrameLog(std::string logPath)
        : path(std::move(logPath))
    {
    }

    // The requests received with this function code, in order.
    std::vector<Bytes> requests(std::uint8_t function)
    {
        readNewLines();
        std::vector<Bytes> found;
        for (const Frame& logged : frames) {
            if (logged.request && logged.bytes.size() > 1 && logged.bytes[1] == function) {
                found.push_back(logged.bytes);
            }
        }
        return found;
    }

    // The answer to the last request that starts with these bytes: the answer logged right
    // after it. Nothing when that request was not answered, or not received.
    std::optional<Bytes> lastAnswerTo(const Bytes& requestStart)
    {
        readNewLines();
        for (std::size_t index = frames.size(); index-- > 0;) {
            const Bytes& bytes = frames[index].bytes;
            const bool matches = frames[index].request && bytes.size() >= requestStart.size()
                && std::equal(requestStart.begin(), requestStart.end(), bytes.begin());
            if (matches) {
                if (index + 1 < frames.size() && !frames[index + 1].request) {
                    return frames[index + 1].bytes;
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    void readNewLines()
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return;
        }
        file.seekg(offset);
        std::ostringstream added;
        added << file.rdbuf();
        const std::string text = added.str();
        offset += static_cast<std::streamoff>(text.size());
        partial += text;
        std::size_t lineEnd = 0;
        while ((lineEnd = partial.find('\n')) != std::string::npos) {
            parse(partial.substr(0, lineEnd));
            partial.erase(0, lineEnd + 1);
        }
    }

    void parse(const std::string& line)
    {
        std::istringstream words(line);
        std::string date;
        std::string time;
        std::string direction;
        words >> date >> time >> direction;
        Frame parsed{direction == "RX", {}};
        std::string word;
        while (words >> word && word.front() != '(') {
            parsed.bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
        }
        frames.push_back(parsed);
    }

    std::string path;
    std::streamoff offset = 0;
    std::string partial;
    std::vector<Frame> frames;
};

// Device addresses of the two event registers (ids 34 and 36) and the start of a read of both.
const Bytes readEvent1{1, 0x03, 0x9C, 0xAE, 0x00, 0x02};
const Bytes readEvent3{1, 0x03, 0x9C, 0xB2, 0x00, 0x02};

// Every status lamp of both pages as the user sees it.
using LampStates = std::map<std::string, std::string>;

std::string lampState(const Led& led)
{
    if (!led.isKnown() || !led.lampVisible()) {
        return "hidden";
    }
    return led.isOn() ? "lit" : "dark";
}

std::string litWhen(bool lit)
{
    return lit ? "lit" : "dark";
}

class CommandsEndToEnd : public EndToEnd {
protected:
    void startWithLog(std::vector<std::string> options = {})
    {
        options.insert(options.end(), {"--log", logPath});
        startSimulator(options);
    }

    // With the shortest refresh (1 s) the lamps follow the device within seconds.
    void connectWithFastRefresh()
    {
        window->values->refreshSlider->value(0.0);
        window->values->refreshSlider->do_callback();
        connectAndReadAll();
    }

    Commands& page() const { return *window->commands; }

    // A left click as the user makes it, at a point of the window or over a widget's middle.
    void clickAt(int x, int y) const { vetla::test::clickAt(*window, x, y); }
    void click(const Fl_Widget* widget) const { vetla::test::clickMiddleOf(*window, *widget); }

    // Clicks the "Commands" tab: the middle of the stretch of the tab row that belongs to it.
    void showCommandsPage() const
    {
        Fl_Tabs& tabs = *window->tabs;
        const int row = tabs.y() + 10;
        int first = -1;
        int last = -1;
        for (int x = tabs.x(); x < tabs.x() + tabs.w(); ++x) {
            if (tabs.which(x, row) == window->commandsTab) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        ASSERT_GE(first, 0) << "no Commands tab";
        clickAt((first + last) / 2, row);
        ASSERT_EQ(tabs.value(), window->commandsTab);
    }

    bool noArrowShown() const
    {
        for (const Fl_Button* arrow :
            {page().cvSend(), page().inverterSend(), page().resetSend(), page().eepromSend()}) {
            if (arrow->visible()) {
                return false;
            }
        }
        return true;
    }

    // Main-loop passes until the page has handed its waiting command to the shell. Until then
    // every pass must leave all four arrows hidden and the same command waiting; the pass in
    // which the arrows come back must serve the page's turn (the rotation moves on past it),
    // and must leave the command as the shell's request for the link.
    ::testing::AssertionResult passUntilHandOut(Clock::duration bound = 20s) const
    {
        const Request waiting = page().pendingCommand();
        if (!vetla::protocol::isPresent(waiting) || !noArrowShown()) {
            return ::testing::AssertionFailure() << "no command waits behind hidden arrows";
        }
        const auto end = Clock::now() + bound;
        while (Clock::now() < end) {
            window->runOnce();
            simulator->drain();
            if (noArrowShown()) {
                if (page().pendingCommand() != waiting) {
                    return ::testing::AssertionFailure() << "the waiting command changed behind the hidden arrows";
                }
                continue;
            }
            if (!page().sendArrowsShown() || vetla::protocol::isPresent(page().pendingCommand())) {
                return ::testing::AssertionFailure() << "arrows came back with a command still waiting";
            }
            // The rotation starts two turns past the one it served.
            const std::uint64_t served = (window->turnRotation.next + Window::turnCount - 2) % Window::turnCount;
            if (served != Window::commandsTurn) {
                return ::testing::AssertionFailure() << "handed out in turn " << served;
            }
            if (window->pendingRequest != waiting) {
                return ::testing::AssertionFailure() << "the arrows came back, but the command is not the link's next";
            }
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "not handed out within the bound";
    }

    LampStates shownLamps() const
    {
        namespace led = vetla::gui::statusLed;
        const auto& leds = window->values->leds;
        return {
            {"Values RELAY ON", lampState(*leds[led::relayOn])},
            {"Values UAC OK", lampState(*leds[led::gridVoltageOk])},
            {"Values FREQ OK", lampState(*leds[led::frequencyOk])},
            {"Values WR WORKING", lampState(*leds[led::inverterWorking])},
            {"Values PMAX Active", lampState(*leds[led::pmaxActive])},
            {"Commands RELAY ON", lampState(page().relayLed())},
            {"Commands CV MODE", lampState(page().cvModeLed())},
        };
    }

    // The lamps as the event words of the simulator's last answers say they must be: the
    // relay lamps lit while bit 2 of event 1 is clear, the others lit by their bits of event 3.
    std::optional<LampStates> lampsOfLastFlags()
    {
        const std::optional<Bytes> event1 = log.lastAnswerTo(readEvent1);
        const std::optional<Bytes> event3 = log.lastAnswerTo(readEvent3);
        const auto lowWord = [](const std::optional<Bytes>& answer) -> std::optional<unsigned> {
            if (!answer || answer->size() != 9 || (*answer)[1] != 0x03) {
                return std::nullopt;
            }
            return static_cast<unsigned>((*answer)[5]) << 8 | (*answer)[6];
        };
        const std::optional<unsigned> flags1 = lowWord(event1);
        const std::optional<unsigned> flags3 = lowWord(event3);
        if (!flags1 || !flags3) {
            return std::nullopt;
        }
        const std::string relay = litWhen((*flags1 & 0x0004) == 0);
        return LampStates{
            {"Values RELAY ON", relay},
            {"Values UAC OK", litWhen((*flags3 & 0x0002) != 0)},
            {"Values FREQ OK", litWhen((*flags3 & 0x0008) != 0)},
            {"Values WR WORKING", litWhen((*flags3 & 0x0010) != 0)},
            {"Values PMAX Active", litWhen((*flags3 & 0x0040) != 0)},
            {"Commands RELAY ON", relay},
            {"Commands CV MODE", litWhen((*flags3 & 0x0100) != 0)},
        };
    }

    bool lampsAgreeWithTheSimulator() { return lampsOfLastFlags() == shownLamps(); }

    // Passes until both pages' lamps show the simulator's last flags and `settled` holds.
    ::testing::AssertionResult passUntilLampsAgree(
        const std::function<bool()>& settled = [] { return true; }, Clock::duration bound = 20s)
    {
        if (passUntil([&] { return settled() && lampsAgreeWithTheSimulator(); }, bound)) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult failure = ::testing::AssertionFailure() << "shown:";
        for (const auto& [name, state] : shownLamps()) {
            failure << " " << name << " " << state << ";";
        }
        failure << " from the last flags:";
        for (const auto& [name, state] : lampsOfLastFlags().value_or(LampStates{})) {
            failure << " " << name << " " << state << ";";
        }
        return failure;
    }

    bool relayLampsAre(const char* state) const
    {
        const LampStates lamps = shownLamps();
        return lamps.at("Values RELAY ON") == state && lamps.at("Commands RELAY ON") == state;
    }

    std::string simulatorStatus() const { return simulator->ask("status", "status: "); }

    vetla::test::TempFolder folder;
    std::string logPath = folder.file("frames.log");
    FrameLog log{logPath};
};

TEST_F(CommandsEndToEnd, CvModeOnAtTwentyFourVoltsLightsCvMode)
{
    startWithLog();
    connectWithFastRefresh();
    ASSERT_TRUE(passUntilLampsAgree());
    EXPECT_EQ(lampState(page().cvModeLed()), "dark"); // the simulator starts without CV mode

    ASSERT_NO_FATAL_FAILURE(showCommandsPage());
    click(page().cvSwitch()->onButton());
    ASSERT_TRUE(page().cvSwitch()->isOn());
    ASSERT_STREQ(static_cast<const Fl_Input_*>(page().setpoint()->child(0))->value(), "24.0");
    click(page().cvSend());
    EXPECT_EQ(page().pendingCommand(), vetla::protocol::cvModeOnRequest(240));
    ASSERT_TRUE(passUntilHandOut());

    const Bytes cvModeOn = frame({0x38, 0x02, 0x00, 0xF0});
    ASSERT_TRUE(passUntil([&] { return log.lastAnswerTo(cvModeOn).has_value(); }));
    EXPECT_EQ(hex(log.requests(0x38)), std::vector<std::string>{hex(cvModeOn)});
    EXPECT_EQ(hex(log.lastAnswerTo(cvModeOn).value()), hex(frame({0x38, 0x01, 0x01}))); // done
    EXPECT_NE(simulatorStatus().find(", cv on,"), std::string::npos);

    EXPECT_TRUE(passUntilLampsAgree([&] { return page().cvModeLed().isOn(); }));

    // Without the link there is no value: the lamps of both pages go out of sight in one pass.
    panel().disconnectButton()->do_callback();
    window->runOnce();
    for (const auto& [name, state] : shownLamps()) {
        EXPECT_EQ(state, "hidden") << name;
    }
}

TEST_F(CommandsEndToEnd, InverterOffClearsRelayOnAndInverterOnLightsItAgain)
{
    startWithLog({"--start-delay", "1000000"});
    connectWithFastRefresh();
    ASSERT_TRUE(passUntilLampsAgree([&] { return relayLampsAre("lit"); }));

    ASSERT_NO_FATAL_FAILURE(showCommandsPage());
    click(page().inverterSwitch()->offButton());
    click(page().inverterSend());
    EXPECT_EQ(page().pendingCommand(), vetla::protocol::plainRequest(RequestKind::InverterOff));
    ASSERT_TRUE(passUntilHandOut());
    EXPECT_TRUE(passUntilLampsAgree([&] { return relayLampsAre("dark"); }));
    EXPECT_EQ(hex(log.requests(0x34)), std::vector<std::string>{hex(frame({0x34, 0x01, 0x01}))});
    EXPECT_NE(simulatorStatus().find(", inverter off,"), std::string::npos);

    // The relay closes again a second after "inverter on".
    click(page().inverterSwitch()->onButton());
    click(page().inverterSend());
    EXPECT_EQ(page().pendingCommand(), vetla::protocol::plainRequest(RequestKind::InverterOn));
    ASSERT_TRUE(passUntilHandOut());
    EXPECT_TRUE(passUntilLampsAgree([&] { return relayLampsAre("lit"); }));
    EXPECT_EQ(hex(log.requests(0x35)), std::vector<std::string>{hex(frame({0x35, 0x01, 0x01}))});
}

struct WriteCase {
    const char* name;
    Fl_Button* (Commands::*arrow)() const;
    Bytes write;           // function code and data of the write
    const char* counted;   // the simulator's counter of what the write did
    bool restartsInverter; // the relay opens until the device has started again
};

using vetla::test::PrintTo;

class CommandsEndToEndWrites : public CommandsEndToEnd, public ::testing::WithParamInterface<WriteCase> { };

TEST_P(CommandsEndToEndWrites, ArriveAsAWriteOfOneToTheirRegister)
{
    const WriteCase& row = GetParam();
    startWithLog({"--start-delay", "2000000"});
    connectWithFastRefresh();
    ASSERT_TRUE(passUntilLampsAgree([&] { return relayLampsAre("lit"); }));

    ASSERT_NO_FATAL_FAILURE(showCommandsPage());
    click((page().*row.arrow)());
    ASSERT_TRUE(passUntilHandOut());
    const Bytes write = frame(row.write);
    ASSERT_TRUE(passUntil([&] { return !log.requests(0x10).empty(); }));
    EXPECT_EQ(hex(log.requests(0x10)), std::vector<std::string>{hex(write)});
    // The device's answer repeats the address and the count of one register.
    ASSERT_TRUE(passUntil([&] { return log.lastAnswerTo(write).has_value(); }));
    EXPECT_EQ(hex(log.lastAnswerTo(write).value()),
        hex(frame({0x10, row.write[1], row.write[2], row.write[3], row.write[4]})));
    EXPECT_NE(simulatorStatus().find(row.counted), std::string::npos) << simulatorStatus();

    if (row.restartsInverter) {
        EXPECT_TRUE(passUntilLampsAgree([&] { return relayLampsAre("dark"); }));
        EXPECT_TRUE(passUntilLampsAgree([&] { return relayLampsAre("lit"); }));
    }
}

INSTANTIATE_TEST_SUITE_P(ResetAndEeprom, CommandsEndToEndWrites,
    ::testing::Values(WriteCase{"Reset Inverter (id 55, register 40328)", &Commands::resetSend,
                          {0x10, 0x9D, 0x88, 0x00, 0x01, 0x02, 0x00, 0x01}, ", eeprom stores 0, resets 1,", true},
        WriteCase{"Write Eeprom (id 54, register 40327)", &Commands::eepromSend,
            {0x10, 0x9D, 0x87, 0x00, 0x01, 0x02, 0x00, 0x01}, ", eeprom stores 1, resets 0,", false}),
    [](const ::testing::TestParamInfo<WriteCase>& row) { return row.index == 0 ? "Reset" : "Eeprom"; });

TEST_F(CommandsEndToEnd, OneCommandWaitsUntilThePagesTurnAndOnlyThenTheArrowsReturn)
{
    startWithLog();
    ASSERT_NO_FATAL_FAILURE(showCommandsPage());

    // Placed before there is a link: it waits behind hidden arrows while the link does not poll.
    click(page().eepromSend());
    const Request store = vetla::protocol::writeRegisterRequest(54, 1);
    ASSERT_EQ(page().pendingCommand(), store);
    for (int pass = 0; pass < 500; ++pass) {
        window->runOnce();
    }
    EXPECT_EQ(page().pendingCommand(), store);
    EXPECT_TRUE(noArrowShown());

    // A click where the reset arrow stood reaches nothing; a press that gets past the hidden
    // inverter arrow does not replace the waiting command.
    click(page().resetSend());
    page().inverterSend()->do_callback();
    EXPECT_EQ(page().pendingCommand(), store);

    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntilHandOut());
    const Bytes write = frame({0x10, 0x9D, 0x87, 0x00, 0x01, 0x02, 0x00, 0x01});
    ASSERT_TRUE(passUntil([&] { return log.lastAnswerTo(write).has_value(); }));
    EXPECT_EQ(hex(log.requests(0x10)), std::vector<std::string>{hex(write)});
    EXPECT_TRUE(log.requests(0x34).empty());
    EXPECT_NE(simulatorStatus().find(", eeprom stores 1, resets 0,"), std::string::npos);

    // Once handed out, the arrows take the next command at once.
    click(page().inverterSend());
    EXPECT_EQ(page().pendingCommand(), vetla::protocol::plainRequest(RequestKind::InverterOff));
    EXPECT_TRUE(passUntilHandOut());
}

// Beside its arrow each row shows the device's answer with its time: done, refused with the
// exception's name, or no answer (the simulator carries the write out but does not answer).
struct AnswerCase {
    const char* name;
    Fl_Button* (Commands::*arrow)() const;
    std::size_t row;
    const char* fault; // a simulator command, or nothing
    vetla::gui::CommandResult::Kind kind;
    const char* text; // the shown text before the time
};

void PrintTo(const AnswerCase& row, std::ostream* out)
{
    *out << row.name;
}

class CommandsEndToEndAnswers : public CommandsEndToEnd, public ::testing::WithParamInterface<AnswerCase> { };

TEST_P(CommandsEndToEndAnswers, AreShownBesideTheRowWithTheirTime)
{
    const AnswerCase& row = GetParam();
    startWithLog();
    connectWithFastRefresh();
    ASSERT_TRUE(passUntilLampsAgree());
    ASSERT_NO_FATAL_FAILURE(showCommandsPage());
    if (row.fault != nullptr) {
        ASSERT_TRUE(simulator->commandAndAwait(row.fault, "ok: "));
    }
    EXPECT_EQ(page().result(row.row).kind, vetla::gui::CommandResult::Kind::None);
    click((page().*row.arrow)());
    EXPECT_EQ(page().result(row.row).kind, vetla::gui::CommandResult::Kind::Waiting);
    ASSERT_TRUE(passUntil([&] { return page().result(row.row).kind != vetla::gui::CommandResult::Kind::Waiting; }));
    EXPECT_EQ(page().result(row.row).kind, row.kind);
    const std::string shown = page().resultBox(row.row)->label();
    // "<text> HH:MM:SS"
    ASSERT_EQ(shown.size(), std::string(row.text).size() + 9) << shown;
    EXPECT_EQ(shown.substr(0, shown.size() - 9), row.text);
    EXPECT_EQ(shown[shown.size() - 9], ' ');
    EXPECT_EQ(shown[shown.size() - 6], ':');
    EXPECT_EQ(shown[shown.size() - 3], ':');
    // The other rows say nothing.
    for (std::size_t other = 0; other < Commands::rowCount; ++other) {
        if (other != row.row) {
            EXPECT_EQ(page().result(other).kind, vetla::gui::CommandResult::Kind::None) << other;
        }
    }
}

using Kind = vetla::gui::CommandResult::Kind;

// Disconnect before the command reached the link: it is dropped, and its row says no answer
// came instead of waiting for one for ever.
TEST_F(CommandsEndToEnd, ACommandCutOffByDisconnectHasNoAnswer)
{
    startWithLog();
    connectWithFastRefresh();
    ASSERT_TRUE(passUntilLampsAgree());
    ASSERT_NO_FATAL_FAILURE(showCommandsPage());
    click(page().eepromSend());
    panel().disconnectButton()->do_callback();
    ASSERT_TRUE(passUntil([&] { return page().result(3).kind != Kind::Waiting; }));
    EXPECT_EQ(page().result(3).kind, Kind::NoAnswer);
    EXPECT_EQ(std::string(page().resultBox(3)->label()).rfind("no answer ", 0), 0u) << page().resultBox(3)->label();
    EXPECT_TRUE(log.requests(0x10).empty());
}

INSTANTIATE_TEST_SUITE_P(DoneRefusedUnanswered, CommandsEndToEndAnswers,
    ::testing::Values(AnswerCase{"InverterOff", &Commands::inverterSend, 1, nullptr, Kind::Done, "done"},
        AnswerCase{"EepromRefused", &Commands::eepromSend, 3, "refusewrite 54", Kind::Refused,
            "refused: illegal data value (exception 3)"},
        AnswerCase{"ResetUnanswered", &Commands::resetSend, 2, "dropwrite 55", Kind::NoAnswer, "no answer"}),
    [](const ::testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

} // namespace
