// End to end through the real parts: the Battery, Solar and Wind pages against the device
// simulator set to each device type. What went over the line is read back from the
// simulator's frame log; values are typed and sent as the user would, through the spinner's
// text input and the row's send arrow.
#include "SimulatorLog.hpp"
#include "SimulatorWindow.hpp"

#include "gui/EditorTestSupport.hpp"
#include "support/FileTestSupport.hpp"

#include "gui/editors/EditorSet.hpp"
#include "gui/editors/RegisterInput.hpp"
#include "protocol/FrameCodec.hpp"
#include "protocol/Registers.hpp"
#include "protocol/Request.hpp"

#include <FL/Fl_Spinner.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using namespace vetla::test;
using vetla::gui::Battery;
using vetla::gui::RegisterInput;
using vetla::gui::Solar;
using vetla::gui::Wind;
using vetla::protocol::Request;
using State = RegisterInput::State;

enum class Page : std::uint8_t { Battery, Solar, Wind };

struct PageCase {
    const char* type;
    Page page;
    const char* tab;
    // Register ids in the order the page reads them after its first start.
    std::vector<int> firstReads;
    // Shown value of the first input for a register word.
    std::function<double(std::uint16_t)> firstValue;
};

void PrintTo(const PageCase& row, std::ostream* out)
{
    *out << row.tab;
}

// The thirteen singles in member order; then the five curves one point each per round, so
// the two three-point curves are complete first and the ten-point curve last.
const std::vector<int> batteryReads{50, 46, 43, 39, 44, 112, 48, 47, 45, 52, 113, 42, 51, //
    151, 154, 157, 141, 146, 152, 155, 158, 142, 147, 153, 156, 159, 143, 148,            //
    160, 144, 149, 161, 145, 150, 162, 163, 164, 165, 166};

// The four singles; then the rows X 0-7, Y 0-7, X 8-15, Y 8-15 one point each per round.
std::vector<int> windReads()
{
    std::vector<int> reads{46, 51, 79, 39};
    for (int point = 0; point < 8; ++point) {
        for (const int first : {80, 96, 88, 104}) {
            reads.push_back(first + point);
        }
    }
    return reads;
}

const std::vector<PageCase> pageCases{
    {"82", Page::Battery, "Battery", batteryReads, Battery::FromRegisterDeci{}},
    {"4", Page::Solar, "Solar", {52}, Solar::FromRegistersSbioOff{}},
    {"5", Page::Wind, "Wind", windReads(), Wind::FromRegisterDeci{}},
};

// The ids of the reads in the log that ask for one of these registers, in order.
std::vector<int> readsOf(const std::vector<Exchange>& exchanges, const std::set<int>& ids)
{
    std::vector<int> reads;
    for (const Exchange& exchange : exchanges) {
        if (exchange.isRead() && ids.count(exchange.registerId()) != 0) {
            reads.push_back(exchange.registerId());
        }
    }
    return reads;
}

// Each id at its first appearance: a read that failed on the way back is asked again later,
// which must not hide the order of the first reads.
std::vector<int> firstAppearances(const std::vector<int>& ids)
{
    std::vector<int> first;
    for (const int id : ids) {
        if (std::find(first.begin(), first.end(), id) == first.end()) {
            first.push_back(id);
        }
    }
    return first;
}

std::size_t writeCount(const std::vector<Exchange>& exchanges)
{
    return static_cast<std::size_t>(
        std::count_if(exchanges.begin(), exchanges.end(), [](const Exchange& exchange) { return exchange.isWrite(); }));
}

class ParameterPages : public EndToEnd {
protected:
    void startLoggingSimulator(const char* type, std::vector<std::string> options = {})
    {
        options.insert(options.end(), {"--type", type, "--log", logPath});
        startSimulator(options);
    }

    std::vector<RegisterInput*> inputs(Page page) const
    {
        switch (page) {
        case Page::Battery:
            return inputsOf(*window->battery);
        case Page::Solar:
            return inputsOf(*window->solar);
        case Page::Wind:
            return inputsOf(*window->wind);
        }
        return {};
    }

    bool everyInputReady(Page page) const
    {
        const std::vector<RegisterInput*> all = inputs(page);
        return std::all_of(
            all.begin(), all.end(), [](const RegisterInput* input) { return input->state() == State::Ready; });
    }

    // Connects at the simulator's address and passes until the page's tab is the last one and
    // every input of the page shows a value.
    void connectAndReadPage(Page page, const std::string& tab)
    {
        startAtSimulatorAddress();
        connectTo(simulator->ptyPath());
        ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
        ASSERT_TRUE(
            passUntil([&] { return !tabLabels().empty() && tabLabels().back() == tab && everyInputReady(page); },
                std::chrono::seconds(60)))
            << "tabs end with " << tabLabels().back() << ", " << describeInputs(page);
    }

    std::string describeInputs(Page page) const
    {
        std::ostringstream text;
        text << "input states:";
        for (const RegisterInput* input : inputs(page)) {
            text << ' ' << static_cast<int>(input->state());
        }
        return text.str();
    }

    // Types a value into the editor's spinner and presses the row's arrow once it shows.
    void typeAndSend(vetla::gui::WriteSingle& editor, const char* text)
    {
        vetla::test::typeInto(*editor.input, text);
        ASSERT_EQ(editor.input->stateBox()->color(), vetla::gui::editedColour);
        ASSERT_TRUE(passUntil([&] { return editor.sendButton->arrowShown(); }));
        editor.sendButton->sendArrow()->do_callback();
    }

    // Passes until the input is Ready again; returns the colours its state box showed on the
    // way, each change once, starting with the colour it has now.
    std::vector<Fl_Color> coloursUntilReady(const RegisterInput& input, Clock::duration bound)
    {
        std::vector<Fl_Color> colours{input.stateBox()->color()};
        passUntil(
            [&] {
                if (input.stateBox()->color() != colours.back()) {
                    colours.push_back(input.stateBox()->color());
                }
                return input.state() == State::Ready;
            },
            bound);
        return colours;
    }

    // The log with every frame the program has seen so far. The simulator sends an answer
    // before it logs it; it logs in the same turn of its loop, before it reads the next
    // control line, so its reply to one proves the log complete.
    std::vector<Exchange> completeLog() const
    {
        EXPECT_TRUE(simulator->commandAndAwait("status", "status:"));
        return loggedExchanges(logPath);
    }

    // Waits, without a pass of the main loop, until the simulator has logged this request.
    bool simulatorReceived(const std::vector<std::uint8_t>& requestStart, Clock::duration bound) const
    {
        const auto end = Clock::now() + bound;
        while (Clock::now() < end) {
            for (const Exchange& exchange : loggedExchanges(logPath)) {
                if (exchange.request.size() >= requestStart.size()
                    && std::equal(requestStart.begin(), requestStart.end(), exchange.request.begin())) {
                    return true;
                }
            }
            std::this_thread::yield();
        }
        return false;
    }

    vetla::test::TempFolder folder;
    std::string logPath = folder.file("traffic.log");
};

// The first bytes of the frame that writes word 123 to register id 120 (UDCLOW's write id):
// address 1, function 0x10, the register's address, one register, two bytes, the word.
std::vector<std::uint8_t> udclowWriteFrameStart()
{
    const std::uint16_t address = vetla::protocol::registerAddress(120);
    return {
        1, 0x10, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF), 0, 1, 2, 0, 123};
}

class PageOfType : public ParameterPages, public ::testing::WithParamInterface<PageCase> { };

TEST_P(PageOfType, ItsTabAppearsAndEveryValueIsReadInOrder)
{
    const PageCase& row = GetParam();
    startLoggingSimulator(row.type);
    connectAndReadPage(row.page, row.tab);
    EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Values", "Statices", "Commands", "Error", row.tab}));

    const std::vector<Exchange> exchanges = completeLog();
    const std::set<int> pageIds(row.firstReads.begin(), row.firstReads.end());
    EXPECT_EQ(firstAppearances(readsOf(exchanges, pageIds)), row.firstReads);
    EXPECT_EQ(writeCount(exchanges), 0U);

    for (const RegisterInput* input : inputs(row.page)) {
        EXPECT_EQ(input->stateBox()->color(), vetla::gui::readColour);
        EXPECT_TRUE(input->spinner()->visible());
    }
    // The first input shows the device's word for its register.
    std::optional<std::uint16_t> word;
    for (const Exchange& exchange : exchanges) {
        if (exchange.isRead() && exchange.registerId() == row.firstReads.front() && exchange.readWord()) {
            word = exchange.readWord();
        }
    }
    ASSERT_TRUE(word.has_value());
    EXPECT_EQ(inputs(row.page).front()->knownValue(), row.firstValue(*word));
    EXPECT_EQ(inputs(row.page).front()->spinner()->value(), row.firstValue(*word));

    // The other two pages stay withdrawn.
    for (const Page other : {Page::Battery, Page::Solar, Page::Wind}) {
        if (other == row.page) {
            continue;
        }
        for (const RegisterInput* input : inputs(other)) {
            EXPECT_EQ(input->state(), State::Hidden);
            EXPECT_FALSE(input->spinner()->visible());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, PageOfType, ::testing::ValuesIn(pageCases),
    [](const ::testing::TestParamInfo<PageCase>& row) { return std::string(row.param.tab); });

TEST_F(ParameterPages, WritingUdclowSendsTheWordThenReadsItBackAndEndsGreen)
{
    startLoggingSimulator("82");
    connectAndReadPage(Page::Battery, "Battery");
    vetla::gui::WriteSingle& udclow = *window->battery->singles[0];
    ASSERT_STREQ(udclow.labelBox->label(), "UDCLOW");

    typeAndSend(udclow, "12.3");
    EXPECT_EQ(udclow.input->state(), State::Writing);
    const std::vector<Fl_Color> colours = coloursUntilReady(*udclow.input, std::chrono::seconds(20));
    EXPECT_EQ(colours,
        (std::vector<Fl_Color>{vetla::gui::writingColour, vetla::gui::acknowledgedColour, vetla::gui::readColour}));
    EXPECT_EQ(udclow.input->state(), State::Ready);
    EXPECT_EQ(udclow.input->knownValue(), Battery::FromRegisterDeci{}(123));
    EXPECT_EQ(vetla::test::shownText(*udclow.input), "12.3");
    EXPECT_FALSE(udclow.sendButton->arrowShown());

    // The write, acknowledged; the page's next request is the read of id 50, answered 123.
    const std::vector<Exchange> exchanges = completeLog();
    const auto write
        = std::find_if(exchanges.begin(), exchanges.end(), [](const Exchange& exchange) { return exchange.isWrite(); });
    ASSERT_NE(write, exchanges.end());
    EXPECT_EQ(write->registerId(), 120);
    EXPECT_EQ(write->writtenWord(), 123);
    EXPECT_TRUE(write->acknowledged());
    EXPECT_EQ(writeCount(exchanges), 1U);
    const std::set<int> batteryIds(batteryReads.begin(), batteryReads.end());
    const auto readBack = std::find_if(std::next(write), exchanges.end(),
        [&](const Exchange& exchange) { return exchange.isRead() && batteryIds.count(exchange.registerId()) != 0; });
    ASSERT_NE(readBack, exchanges.end());
    EXPECT_EQ(readBack->registerId(), 50);
    EXPECT_EQ(readBack->readWord(), std::optional<std::uint16_t>{123});
}

TEST_F(ParameterPages, AWriteAnsweredWithAnExceptionTurnsRedThenTheValueIsReadBack)
{
    startLoggingSimulator("82");
    connectAndReadPage(Page::Battery, "Battery");
    vetla::gui::WriteSingle& udclow = *window->battery->singles[0];
    const double deviceValue = udclow.input->knownValue();
    ASSERT_NE(deviceValue, 12.3);

    ASSERT_TRUE(simulator->commandAndAwait("exception 4", "ok: exception 4"));
    typeAndSend(udclow, "12.3");
    ASSERT_TRUE(passUntil([&] { return udclow.input->state() == State::Settling; }, std::chrono::seconds(10)));
    EXPECT_EQ(udclow.input->stateBox()->color(), vetla::gui::failedColour);
    // The device answers normally again before the red time is over, so the read-back gets
    // the value the device kept.
    ASSERT_TRUE(simulator->commandAndAwait("exception off", "ok: exception 0"));
    const std::vector<Fl_Color> colours = coloursUntilReady(*udclow.input, std::chrono::seconds(20));
    EXPECT_EQ(colours, (std::vector<Fl_Color>{vetla::gui::failedColour, vetla::gui::readColour}));
    EXPECT_EQ(udclow.input->state(), State::Ready);
    EXPECT_EQ(udclow.input->knownValue(), deviceValue);

    const std::vector<Exchange> exchanges = completeLog();
    const auto write
        = std::find_if(exchanges.begin(), exchanges.end(), [](const Exchange& exchange) { return exchange.isWrite(); });
    ASSERT_NE(write, exchanges.end());
    EXPECT_EQ(write->writtenWord(), 123);
    EXPECT_TRUE(write->answeredWithException());
    EXPECT_EQ(writeCount(exchanges), 1U);
    const auto readBack = std::find_if(std::next(write), exchanges.end(),
        [](const Exchange& exchange) { return exchange.isRead() && exchange.registerId() == 50; });
    ASSERT_NE(readBack, exchanges.end());
    ASSERT_TRUE(readBack->readWord().has_value());
    EXPECT_EQ(Battery::FromRegisterDeci{}(*readBack->readWord()), deviceValue);
}

// The write has left the program and reached the device, its answer not yet taken, when the
// user presses Disconnect. The answer never comes; after Connect the page reads again and the
// editor shows what the device holds.
TEST_F(ParameterPages, AWriteOnTheWireAtDisconnectEndsGreenWithTheDevicesValueAfterConnect)
{
    startLoggingSimulator("82", {"--delay", "20000"});
    connectAndReadPage(Page::Battery, "Battery");
    vetla::gui::WriteSingle& udclow = *window->battery->singles[0];
    const Request write = vetla::protocol::writeRegisterRequest(120, 123);

    typeAndSend(udclow, "12.3");
    using CodecState = vetla::protocol::FrameCodec::State;
    const std::set<CodecState> awaitingAnswer{CodecState::AwaitAddress, CodecState::AwaitFunction,
        CodecState::AwaitCount, CodecState::ReceivingData, CodecState::AwaitCrcLow, CodecState::AwaitCrcHigh};
    ASSERT_TRUE(passUntil([&] {
        return panel().schedulerRequest == write && !panel().link.outgoing.waiting()
            && awaitingAnswer.count(panel().link.codec.state) != 0;
    }));
    // No pass from here on, so the link's deadline cannot run out before Disconnect.
    ASSERT_TRUE(simulatorReceived(udclowWriteFrameStart(), std::chrono::seconds(5)));
    ASSERT_EQ(udclow.input->state(), State::Writing);

    panel().disconnectButton()->do_callback();
    window->runOnce();
    EXPECT_EQ(window->lastSlot, 5U);
    EXPECT_EQ(udclow.input->state(), State::Hidden);
    EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Values", "Statices", "Commands", "Error"}));

    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
    // No editor is left waiting for the lost answer: all 39 end green.
    ASSERT_TRUE(passUntil(
        [&] { return tabLabels().back() == "Battery" && everyInputReady(Page::Battery); }, std::chrono::seconds(60)))
        << describeInputs(Page::Battery);
    EXPECT_EQ(udclow.input->stateBox()->color(), vetla::gui::readColour);
    EXPECT_EQ(udclow.input->knownValue(), Battery::FromRegisterDeci{}(123));
    EXPECT_EQ(vetla::test::shownText(*udclow.input), "12.3");

    const std::vector<Exchange> exchanges = completeLog();
    EXPECT_EQ(writeCount(exchanges), 1U); // the lost write is not repeated
    std::optional<std::uint16_t> lastRead;
    for (const Exchange& exchange : exchanges) {
        if (exchange.isRead() && exchange.registerId() == 50 && exchange.readWord()) {
            lastRead = exchange.readWord();
        }
    }
    EXPECT_EQ(lastRead, std::optional<std::uint16_t>{123});
}

// The write has been handed to the shell but not yet to the link when the user presses
// Disconnect. It is dropped: after Connect to a device of another type, nothing is written.
TEST_F(ParameterPages, AWriteNotYetOnTheWireAtDisconnectNeverReachesTheNextDevice)
{
    startLoggingSimulator("82");
    connectAndReadPage(Page::Battery, "Battery");
    vetla::gui::WriteSingle& udclow = *window->battery->singles[0];
    const Request write = vetla::protocol::writeRegisterRequest(120, 123);

    typeAndSend(udclow, "12.3");
    ASSERT_TRUE(passUntil([&] { return window->pendingRequest == write; }));
    panel().disconnectButton()->do_callback();
    window->runOnce();
    EXPECT_EQ(window->lastSlot, 5U);
    EXPECT_EQ(window->pendingRequest, Request{});
    EXPECT_EQ(udclow.input->state(), State::Hidden);
    EXPECT_FALSE(udclow.sendButton->arrowShown());

    ASSERT_TRUE(simulator->commandAndAwait("type 5", "ok: type 5"));
    connectTo(simulator->ptyPath());
    ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
    ASSERT_TRUE(passUntil(
        [&] { return tabLabels().back() == "Wind" && everyInputReady(Page::Wind); }, std::chrono::seconds(60)))
        << describeInputs(Page::Wind);
    EXPECT_EQ(udclow.input->state(), State::Hidden);
    EXPECT_EQ(writeCount(completeLog()), 0U);
}

} // namespace

namespace {

// A value changed at the device shows after "Read again"; a field the technician has edited
// and not sent keeps the edit.
TEST_F(ParameterPages, ReadAgainShowsAValueChangedAtTheDevice)
{
    startLoggingSimulator("82");
    connectAndReadPage(Page::Battery, "Battery");
    vetla::gui::WriteSingle& udclow = *window->battery->singles[0];
    vetla::gui::WriteSingle& udcstart = *window->battery->singles[1];
    ASSERT_STREQ(udcstart.labelBox->label(), "UDCSTART");
    const double editedStart = udcstart.input->knownValue() + 1.0;
    vetla::test::typeInto(*udcstart.input, std::to_string(editedStart).c_str());
    ASSERT_TRUE(udcstart.input->differs());

    simulator->command("set 50 456");
    simulator->command("set 46 457");
    EXPECT_TRUE(simulator->commandAndAwait("status", "status:"));
    ASSERT_NE(udclow.input->knownValue(), 45.6);

    window->batterySets->readAgainButton()->do_callback();
    ASSERT_TRUE(passUntil([&] { return udclow.input->state() == State::Ready && udclow.input->knownValue() == 45.6; },
        std::chrono::seconds(20)))
        << describeInputs(Page::Battery);
    EXPECT_EQ(vetla::test::shownText(*udclow.input), "45.6");
    EXPECT_EQ(udclow.input->stateBox()->color(), vetla::gui::readColour);
    EXPECT_EQ(udcstart.input->state(), State::Ready);
    EXPECT_TRUE(udcstart.input->differs());
    EXPECT_EQ(udcstart.input->spinner()->value(), editedStart);
}

} // namespace
