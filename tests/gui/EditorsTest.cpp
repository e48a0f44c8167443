// The register input, the single and curve editors and the editor-set step in a real window,
// with fabricated answers and a fake clock (the times handed to each step).
#include "EditorTestSupport.hpp"

#include "gui/editors/Curve.hpp"
#include "gui/editors/EditorSet.hpp"
#include "gui/editors/RegisterWord.hpp"
#include "gui/editors/WriteSingle.hpp"
#include "gui/pages/Battery.hpp"
#include "gui/pages/Wind.hpp"

#include "protocol/Request.hpp"
#include "support/KeyPress.hpp"

#include <FL/Fl_Input_.H>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using namespace vetla::test;
using vetla::gui::Battery;
using vetla::gui::Curve;
using vetla::gui::EditorRef;
using vetla::gui::Wind;
using vetla::gui::WriteSingle;
using vetla::protocol::readRegisterRequest;
using vetla::protocol::writeRegisterRequest;
using State = RegisterInput::State;

constexpr Microseconds start = 1'700'000'000'000'000;
constexpr std::uint8_t readId = 50;   // UDCLOW as the Battery page reads it
constexpr std::uint8_t writeId = 120; // and writes it

// One input as the Battery page's "UDCLOW": volts with one decimal.
class RegisterInputTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        input = std::make_unique<RegisterInput>(20, 20, 130, 45, FL_FLOAT_INPUT, 0.1, 6550.0, 0.1, readId, writeId,
            Battery::ToRegisterDeci{}, Battery::FromRegisterDeci{});
        showWindow();
    }

    // A pass in which the page may send and nothing was answered.
    Request sendTurn(Microseconds now = start) { return input->step(true, Response{}, Request{}, now); }
    // A pass that delivers an answer while another requester has the turn.
    void deliver(const Request& answered, const Response& response, Microseconds now = start)
    {
        EXPECT_EQ(input->step(false, response, answered, now), Request{});
    }

    // Started and read: Ready with the value of the word.
    void readValue(std::uint16_t word)
    {
        input->start();
        const Request read = sendTurn();
        ASSERT_EQ(read, readRegisterRequest(readId));
        deliver(read, value16(word));
        ASSERT_EQ(input->state(), State::Ready);
    }

    // Ready with 12.0 V read, 12.3 V typed and sent: the write is handed out.
    Request writeTwelvePointThree()
    {
        readValue(120);
        typeInto(*input, "12.3");
        input->send();
        return sendTurn();
    }

    std::unique_ptr<RegisterInput> input;
};

TEST_F(RegisterInputTest, IsHiddenUntilStartedAndReadsAtItsFirstSendTurn)
{
    EXPECT_EQ(input->state(), State::Hidden);
    EXPECT_FALSE(input->spinner()->visible());
    EXPECT_FALSE(input->stateBox()->visible());
    EXPECT_EQ(sendTurn(), Request{});

    input->start();
    EXPECT_EQ(input->step(false, Response{}, Request{}, start), Request{});
    EXPECT_EQ(input->state(), State::Start);

    const Request read = sendTurn();
    EXPECT_EQ(read, readRegisterRequest(readId));
    EXPECT_EQ(input->state(), State::Reading);
    EXPECT_FALSE(input->spinner()->visible());

    deliver(read, value16(123));
    EXPECT_EQ(input->state(), State::Ready);
    EXPECT_EQ(input->knownValue(), 12.3);
    EXPECT_EQ(input->spinner()->value(), 12.3);
    EXPECT_EQ(shownText(*input), "12.3");
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(0, 179, 0));
    EXPECT_EQ(input->stateBox()->box(), FL_RFLAT_BOX);
    EXPECT_TRUE(input->spinner()->visible());
    EXPECT_TRUE(input->stateBox()->visible());
}

TEST_F(RegisterInputTest, AnEditTurnsBlueAndGoingBackTurnsGreen)
{
    readValue(120);
    pressUp(*input);
    EXPECT_EQ(shownText(*input), "12.1");
    EXPECT_TRUE(input->differs());
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(51, 119, 255));
    pressDown(*input);
    EXPECT_FALSE(input->differs());
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(0, 179, 0));

    typeInto(*input, "99.9");
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(51, 119, 255));
    typeInto(*input, "12");
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(0, 179, 0));
    EXPECT_EQ(input->state(), State::Ready);
}

// A typed value between two words stays as typed; an arrow step from it goes to the word
// above or below and holds that word's value, so the field shows what a send writes.
TEST_F(RegisterInputTest, AnArrowStepFromBetweenTwoWordsGoesToTheNextWord)
{
    struct Case {
        void (*press)(const RegisterInput&);
        const char* shown;
        std::uint16_t word;
    };
    for (const Case& row : {Case{pressUp, "12.4", 124}, Case{pressDown, "12.3", 123}}) {
        readValue(120);
        typeInto(*input, "12.35");
        EXPECT_EQ(shownText(*input), "12.35");
        EXPECT_EQ(input->spinnerWord(), 123);
        row.press(*input);
        EXPECT_EQ(shownText(*input), row.shown);
        EXPECT_EQ(input->spinner()->value(), input->wordValue(row.word));
        EXPECT_EQ(input->spinnerWord(), row.word);
    }
}

struct HalfStepCase {
    const char* typed;
    bool differs;
};

std::ostream& operator<<(std::ostream& out, const HalfStepCase& row)
{
    return out << row.typed;
}

class HalfStep : public RegisterInputTest, public ::testing::WithParamInterface<HalfStepCase> { };

// Known 12.0 V, step 0.1: only more than half a step away is a change worth sending.
TEST_P(HalfStep, DecidesWhetherTheSpinnerDiffers)
{
    readValue(120);
    typeInto(*input, GetParam().typed);
    EXPECT_EQ(input->differs(), GetParam().differs);
    EXPECT_EQ(input->stateBox()->color(), GetParam().differs ? fl_rgb_color(51, 119, 255) : fl_rgb_color(0, 179, 0));

    input->send();
    EXPECT_EQ(input->state(), GetParam().differs ? State::Writing : State::Ready);
}

INSTANTIATE_TEST_SUITE_P(Editors, HalfStep,
    ::testing::Values(HalfStepCase{"12.05", false}, HalfStepCase{"11.95", false}, HalfStepCase{"12.06", true},
        HalfStepCase{"11.94", true}, HalfStepCase{"12.0", false}));

TEST_F(RegisterInputTest, AnAcknowledgedWriteIsYellowForTwoSecondsThenReadBack)
{
    const Request write = writeTwelvePointThree();
    EXPECT_EQ(write, writeRegisterRequest(writeId, 123));
    EXPECT_EQ(input->state(), State::Writing);
    EXPECT_EQ(input->knownValue(), 12.3);
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(255, 128, 0));

    deliver(write, writeAck(), start);
    EXPECT_EQ(input->state(), State::Settling);
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(255, 238, 0));

    EXPECT_EQ(sendTurn(start + 2'000'000), Request{}); // the hold ends strictly after two seconds
    EXPECT_EQ(input->state(), State::Settling);
    deliver(Request{}, Response{}, start + 2'000'001);
    EXPECT_EQ(input->state(), State::Reading);
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(255, 238, 0)); // until the value is back

    const Request read = sendTurn(start + 2'000'002);
    EXPECT_EQ(read, readRegisterRequest(readId));
    deliver(read, value16(124), start + 2'000'003);
    EXPECT_EQ(input->state(), State::Ready);
    EXPECT_EQ(input->knownValue(), 12.4); // the device's value, not the one typed
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(0, 179, 0));
}

struct NamedAnswer {
    const char* name;
    Response response;
};

std::ostream& operator<<(std::ostream& out, const NamedAnswer& row)
{
    return out << row.name;
}

class FailedWrite : public RegisterInputTest, public ::testing::WithParamInterface<NamedAnswer> { };

// Anything but an acknowledgement, a lost request (kind None) included, is red for five
// seconds; then the value is read back, so no write waits for ever.
TEST_P(FailedWrite, IsRedForFiveSecondsThenReadBack)
{
    const Request write = writeTwelvePointThree();
    deliver(write, GetParam().response, start);
    EXPECT_EQ(input->state(), State::Settling);
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(230, 0, 38));

    EXPECT_EQ(sendTurn(start + 5'000'000), Request{});
    EXPECT_EQ(sendTurn(start + 5'000'001), readRegisterRequest(readId));
    deliver(readRegisterRequest(readId), value16(120));
    EXPECT_EQ(input->knownValue(), 12.0);
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(0, 179, 0));
}

INSTANTIATE_TEST_SUITE_P(Editors, FailedWrite,
    ::testing::Values(
        NamedAnswer{"exception", exception()}, NamedAnswer{"lost", lost()}, NamedAnswer{"value", value16(123)}));

class FailedRead : public RegisterInputTest, public ::testing::WithParamInterface<NamedAnswer> { };

// An exception or a lost read keeps the input Reading; it asks again at each send turn (after
// the third exception in a row only once the pause has passed, see RefusedRead below).
TEST_P(FailedRead, IsRepeatedAtEachSendTurn)
{
    input->start();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Request read = sendTurn();
        ASSERT_EQ(read, readRegisterRequest(readId)) << attempt;
        deliver(read, GetParam().response);
        EXPECT_EQ(input->state(), State::Reading);
        EXPECT_FALSE(input->spinner()->visible());
    }
    deliver(sendTurn(start + vetla::gui::refusedReadPause + 1), value16(5));
    EXPECT_EQ(input->state(), State::Ready);
}

INSTANTIATE_TEST_SUITE_P(Editors, FailedRead,
    ::testing::Values(NamedAnswer{"exception", exception()}, NamedAnswer{"lost", lost()},
        NamedAnswer{"acknowledgement", writeAck()}));

// A read the device refuses is asked again at the next send turn; the third refusal in a row
// turns the box red with the exception code in the tooltip, and from then on the read goes out
// once every 5 s until a value comes.
TEST_F(RegisterInputTest, ARefusedReadShowsAfterThreeRefusalsAndIsAskedEveryFiveSeconds)
{
    const Response refusal = exception(3); // code 4
    const Request read = readRegisterRequest(readId);
    input->start();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_EQ(sendTurn(), read) << attempt;
        deliver(read, refusal);
        EXPECT_EQ(input->refusals(), attempt);
        EXPECT_FALSE(input->stateBox()->visible()) << attempt;
        EXPECT_EQ(input->stateBox()->tooltip(), nullptr);
    }
    ASSERT_EQ(sendTurn(), read);
    deliver(read, refusal, start + 100);
    EXPECT_EQ(input->state(), State::Reading);
    EXPECT_TRUE(input->stateBox()->visible());
    EXPECT_FALSE(input->spinner()->visible()); // no value to show yet
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(230, 0, 38));
    ASSERT_NE(input->stateBox()->tooltip(), nullptr);
    EXPECT_STREQ(input->stateBox()->tooltip(),
        "The device refuses this read: exception 4, device failure. Asked again every 5 s.");

    // The page's turns go to others meanwhile.
    EXPECT_EQ(sendTurn(start + 100), Request{});
    EXPECT_EQ(sendTurn(start + 100 + 5'000'000), Request{});
    EXPECT_EQ(sendTurn(start + 100 + 5'000'001), read);
    deliver(read, refusal, start + 6'000'000);
    EXPECT_EQ(sendTurn(start + 10'000'000), Request{});
    EXPECT_EQ(sendTurn(start + 11'000'001), read);

    deliver(read, value16(120), start + 11'000'002);
    EXPECT_EQ(input->state(), State::Ready);
    EXPECT_EQ(input->refusals(), 0);
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(0, 179, 0));
    EXPECT_EQ(input->stateBox()->tooltip(), nullptr);
    EXPECT_EQ(input->spinner()->tooltip(), nullptr);
    EXPECT_TRUE(input->spinner()->visible());
}

// After a write the read-back may be refused too: the red frame then stands around the value
// last read, and withdrawing the page forgets the refusals.
TEST_F(RegisterInputTest, ARefusedReadBackFramesTheLastValueInRed)
{
    const Response refusal = exception(1); // code 2
    const Request write = writeTwelvePointThree();
    deliver(write, writeAck());
    const Request read = readRegisterRequest(readId);
    Microseconds now = start + vetla::gui::acknowledgedHold + 1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_EQ(sendTurn(now), read) << attempt;
        deliver(read, refusal, now);
    }
    EXPECT_TRUE(input->spinner()->visible());
    EXPECT_EQ(input->knownValue(), 12.3);
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(230, 0, 38));
    EXPECT_STREQ(input->spinner()->tooltip(),
        "The device refuses this read: exception 2, illegal data address. Asked again every 5 s.");

    input->withdraw();
    EXPECT_EQ(input->refusals(), 0);
    EXPECT_EQ(input->stateBox()->tooltip(), nullptr);
    input->start();
    EXPECT_EQ(sendTurn(now), read);
}

TEST(ReadRefusalText, NamesTheExceptionCode)
{
    const std::pair<std::uint16_t, const char*> rows[] = {
        {0, "The device refuses this read: exception 1, illegal function. Asked again every 5 s."},
        {1, "The device refuses this read: exception 2, illegal data address. Asked again every 5 s."},
        {2, "The device refuses this read: exception 3, illegal data value. Asked again every 5 s."},
        {3, "The device refuses this read: exception 4, device failure. Asked again every 5 s."},
        {7, "The device refuses this read: exception 8. Asked again every 5 s."},
    };
    for (const auto& [word, text] : rows) {
        EXPECT_EQ(vetla::gui::readRefusalText(exception(word)), text);
    }
}

TEST_F(RegisterInputTest, TheSpinnerSnapsBackOutsideReady)
{
    const Request write = writeTwelvePointThree();
    typeInto(*input, "50"); // Writing
    EXPECT_EQ(input->spinner()->value(), 12.3);
    pressUp(*input);
    EXPECT_EQ(input->spinner()->value(), 12.3);
    EXPECT_EQ(shownText(*input), "12.3");

    deliver(write, writeAck()); // Settling
    typeInto(*input, "50");
    EXPECT_EQ(input->spinner()->value(), 12.3);

    deliver(Request{}, Response{}, start + 2'000'001); // Reading
    ASSERT_EQ(input->state(), State::Reading);
    pressDown(*input);
    EXPECT_EQ(input->spinner()->value(), 12.3);
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(255, 238, 0));
}

TEST_F(RegisterInputTest, AnswersToOtherRequestsAreNotTaken)
{
    input->start();
    const Request read = sendTurn();
    deliver(readRegisterRequest(51), value16(7));
    deliver(writeRegisterRequest(readId, 7), value16(7));
    EXPECT_EQ(input->state(), State::Reading);
    deliver(read, value16(7));
    EXPECT_EQ(input->state(), State::Ready);
}

TEST_F(RegisterInputTest, WithdrawHidesItAndDropsAWriteNotYetHandedOut)
{
    readValue(120);
    typeInto(*input, "12.3");
    input->send(); // pending, the page has not had its turn yet
    input->withdraw();
    EXPECT_EQ(input->state(), State::Hidden);
    EXPECT_FALSE(input->spinner()->visible());
    EXPECT_FALSE(input->stateBox()->visible());
    EXPECT_EQ(sendTurn(), Request{});

    input->start();
    const Request read = sendTurn();
    EXPECT_EQ(read, readRegisterRequest(readId));
    deliver(read, value16(120));
    EXPECT_EQ(input->state(), State::Ready);
    EXPECT_TRUE(input->spinner()->visible());
}

// A write whose answer never comes (the link dropped it at a disconnection): the shell
// withdraws and later starts the page, and the input reads the device's value again.
TEST_F(RegisterInputTest, StartAfterAWriteWithoutAnswerReadsTheDevicesValue)
{
    const Request write = writeTwelvePointThree();
    ASSERT_EQ(write, writeRegisterRequest(writeId, 123));
    input->withdraw();
    input->start();
    const Request read = sendTurn();
    EXPECT_EQ(read, readRegisterRequest(readId));
    deliver(write, writeAck()); // a late answer to the old write is not taken
    EXPECT_EQ(input->state(), State::Reading);
    deliver(read, value16(118));
    EXPECT_EQ(input->knownValue(), 11.8);
    EXPECT_EQ(input->stateBox()->color(), fl_rgb_color(0, 179, 0));
}

// Two single editors of a page, "UDCLOW" and "UDCSTART".
class WriteSingleTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        for (std::size_t index = 0; index < singles.size(); ++index) {
            const int x = 20 + static_cast<int>(index) * 166;
            singles[index] = new WriteSingle(x, 0, 161, 65, FL_FLOAT_INPUT, 0.1, 6550.0, 0.1, readIds[index],
                writeIds[index], Battery::ToRegisterDeci{}, Battery::FromRegisterDeci{}, 30, "V", labels[index]);
        }
        showWindow();
    }

    Request pageStep(bool canSend, const Response& response = Response{}, const Request& answered = Request{},
        Microseconds now = start)
    {
        const std::array<EditorRef, 2> set{singles[0], singles[1]};
        return vetla::gui::editorSetStep(set, rotatingIndex, canSend, response, answered, now);
    }

    void readBoth()
    {
        for (WriteSingle* single : singles) {
            single->start();
        }
        for (int turn = 0; turn < 2; ++turn) {
            const Request read = pageStep(true);
            ASSERT_EQ(read.kind, vetla::protocol::RequestKind::ReadRegister);
            pageStep(false, value16(120), read);
        }
    }

    static constexpr std::array<std::uint8_t, 2> readIds{50, 46};
    static constexpr std::array<std::uint8_t, 2> writeIds{120, 116};
    static constexpr std::array<const char*, 2> labels{"UDCLOW", "UDCSTART"};
    std::array<WriteSingle*, 2> singles{};
    std::uint64_t rotatingIndex = 0;
};

TEST_F(WriteSingleTest, IsLaidOutAsLabelInputAndSendButton)
{
    const WriteSingle& single = *singles[0];
    EXPECT_EQ(single.children(), 4); // label, state box, spinner, send button
    EXPECT_STREQ(single.labelBox->label(), "UDCLOW");
    EXPECT_EQ(single.labelBox->labelsize(), 12);
    EXPECT_EQ(single.labelBox->align(), FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    const Fl_Box* stateBox = single.input->stateBox();
    const Fl_Spinner* spinner = single.input->spinner();
    const std::vector<std::array<int, 4>> expected{
        {20, 0, 130, 19}, {20, 19, 130, 45}, {25, 24, 120, 35}, {151, 19, 30, 45}};
    const std::vector<const Fl_Widget*> widgets{single.labelBox, stateBox, spinner, single.sendButton.get()};
    for (std::size_t index = 0; index < widgets.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(widgets[index]->x(), expected[index][0]);
        EXPECT_EQ(widgets[index]->y(), expected[index][1]);
        EXPECT_EQ(widgets[index]->w(), expected[index][2]);
        EXPECT_EQ(widgets[index]->h(), expected[index][3]);
    }
    EXPECT_STREQ(single.sendButton->unit()->label(), "V");
    EXPECT_TRUE(single.sendButton->unit()->visible());
    EXPECT_EQ(single.sendButton->unit()->box(), FL_NO_BOX);
    EXPECT_STREQ(single.sendButton->sendArrow()->label(), "@+5>");
    EXPECT_FALSE(single.sendButton->sendArrow()->visible());
    EXPECT_EQ(single.input->minimum(), 0.1);
    EXPECT_EQ(single.input->maximum(), 6550.0);
    EXPECT_EQ(spinner->step(), 0.1);
    // The spinner reaches half a word tolerance beyond the range, so that an arrow step onto
    // an end word, a hair off in binary, does not wrap round.
    EXPECT_EQ(spinner->minimum(), 0.1 - 0.1 * vetla::gui::wordTolerance / 2);
    EXPECT_EQ(spinner->maximum(), 6550.0 + 0.1 * vetla::gui::wordTolerance / 2);
}

TEST_F(WriteSingleTest, TheArrowShowsWhileAChangeWaitsAndItsPressWrites)
{
    readBoth();
    WriteSingle& single = *singles[0];
    typeInto(*single.input, "12.3");
    EXPECT_FALSE(single.sendButton->arrowShown()); // shown by the page's next step
    pageStep(false);
    EXPECT_TRUE(single.sendButton->arrowShown());
    EXPECT_TRUE(single.sendButton->sendArrow()->visible());
    EXPECT_FALSE(single.sendButton->unit()->visible());

    typeInto(*single.input, "12");
    pageStep(false);
    EXPECT_FALSE(single.sendButton->arrowShown());
    EXPECT_TRUE(single.sendButton->unit()->visible());

    typeInto(*single.input, "12.3");
    pageStep(false);
    single.sendButton->sendArrow()->do_callback(); // the user presses the arrow
    EXPECT_EQ(single.input->state(), State::Writing);
    EXPECT_EQ(pageStep(true), writeRegisterRequest(120, 123));
    EXPECT_FALSE(single.sendButton->arrowShown());
}

TEST_F(WriteSingleTest, WithdrawTurnsTheArrowBackIntoTheUnit)
{
    readBoth();
    typeInto(*singles[0]->input, "12.3");
    pageStep(false);
    ASSERT_TRUE(singles[0]->sendButton->arrowShown());
    singles[0]->withdraw();
    EXPECT_FALSE(singles[0]->sendButton->arrowShown());
    EXPECT_FALSE(singles[0]->sendButton->sendArrow()->visible());
    EXPECT_TRUE(singles[0]->sendButton->unit()->visible());
    EXPECT_FALSE(singles[0]->input->spinner()->visible());
}

TEST_F(WriteSingleTest, TwoEditorsWantingToSendTakeTurns)
{
    readBoth();
    ASSERT_EQ(rotatingIndex, 0U); // past the second editor, which read last
    typeInto(*singles[0]->input, "12.3");
    typeInto(*singles[1]->input, "13.3");
    singles[1]->sendButton->sendArrow()->do_callback();
    singles[0]->sendButton->sendArrow()->do_callback();

    EXPECT_EQ(pageStep(false), Request{});
    const Request first = pageStep(true);
    EXPECT_EQ(first, writeRegisterRequest(120, 123));
    EXPECT_EQ(rotatingIndex, 1U);
    EXPECT_EQ(singles[1]->input->state(), State::Writing);

    // The answer reaches its editor while the page may not send.
    EXPECT_EQ(pageStep(false, writeAck(), first), Request{});
    EXPECT_EQ(singles[0]->input->state(), State::Settling);
    EXPECT_EQ(pageStep(true), writeRegisterRequest(116, 133));
    EXPECT_EQ(rotatingIndex, 0U);
}

// Keys pressed in a field as a keyboard would: the field has the focus and FLTK hands each
// key to it first, then to its parents, then as a shortcut to the window.
class FieldKeysTest : public WriteSingleTest {
protected:
    void focusField(const WriteSingle& single)
    {
        Fl_Input* text = spinnerText(*single.input);
        text->take_focus();
        text->position(0, text->size()); // all selected: typing replaces it
        ASSERT_EQ(Fl::focus(), text);
    }
    void typeKeys(const char* keys)
    {
        for (const char* key = keys; *key != '\0'; ++key) {
            const char typed[2] = {*key, '\0'};
            pressKey(*window, *key, typed);
        }
    }
    void pressTab() { pressKey(*window, FL_Tab, "\t"); }
};

// Escape drops what was typed and what Tab staged: the field shows the device's value again,
// green, with nothing to send, and the window stays open.
TEST_F(FieldKeysTest, EscapeRestoresTheDevicesValueAndKeepsTheWindowOpen)
{
    readBoth();
    WriteSingle& single = *singles[0];
    struct Case {
        const char* name;
        bool tabBeforeEscape; // the typed value was staged by leaving the field, then Escape in it
    };
    const std::array<Case, 2> cases{{{"typed", false}, {"staged by Tab", true}}};
    for (const Case& scenario : cases) {
        SCOPED_TRACE(scenario.name);
        focusField(single);
        typeKeys("13.5");
        ASSERT_EQ(shownText(*single.input), "13.5");
        if (scenario.tabBeforeEscape) {
            pressTab();
            ASSERT_TRUE(single.input->differs());
            pageStep(false);
            ASSERT_TRUE(single.sendButton->arrowShown());
            focusField(single);
        }
        pressEscape(*window);
        EXPECT_TRUE(window->shown());
        EXPECT_EQ(shownText(*single.input), "12.0");
        EXPECT_FALSE(single.input->differs());
        EXPECT_EQ(single.input->stateBox()->color(), fl_rgb_color(0, 179, 0));
        pressTab(); // leaving the field stages nothing
        EXPECT_FALSE(single.input->differs());
        EXPECT_EQ(pageStep(true), Request{});
        EXPECT_FALSE(single.sendButton->arrowShown());
        EXPECT_EQ(single.input->state(), State::Ready);
    }
}

// Enter sends a typed value at once, and a value staged before (by Tab) when the field is
// entered again; Enter on an unchanged value sends nothing.
TEST_F(FieldKeysTest, EnterSendsTheTypedOrStagedValue)
{
    readBoth();
    WriteSingle& single = *singles[0];
    focusField(single);
    pressEnter(*window);
    EXPECT_EQ(single.input->state(), State::Ready);

    typeKeys("13.5");
    pressEnter(*window);
    EXPECT_EQ(single.input->state(), State::Writing);
    EXPECT_EQ(pageStep(true), writeRegisterRequest(120, 135));

    WriteSingle& other = *singles[1];
    focusField(other);
    typeKeys("7.5");
    pressTab();
    ASSERT_TRUE(other.input->differs());
    ASSERT_EQ(other.input->state(), State::Ready);
    focusField(other);
    pressEnter(*window);
    EXPECT_EQ(other.input->state(), State::Writing);
    EXPECT_EQ(pageStep(true), writeRegisterRequest(116, 75));
}

// One row of the Wind page's curve, "Y 00...07 Voltage".
class CurveTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        curve = new Curve<8>(20, 455, 660, 65, FL_FLOAT_INPUT, 0.1, 6550.0, 0.1,
            vetla::gui::consecutiveRegisterIds<8>(96), vetla::gui::consecutiveRegisterIds<8>(122),
            Wind::ToRegisterDeci{}, Wind::FromRegisterDeci{}, 30, "V", "Y 00\u202607 Voltage");
        showWindow();
    }

    Request curveStep(bool canSend, const Response& response = Response{}, const Request& answered = Request{},
        Microseconds now = start)
    {
        return curve->step(canSend, response, answered, now);
    }

    // Reads the points with the given indices, one per send turn, each answered at once.
    std::vector<std::uint8_t> readPoints(std::size_t count)
    {
        std::vector<std::uint8_t> ids;
        for (std::size_t turn = 0; turn < count; ++turn) {
            const Request read = curveStep(true);
            ids.push_back(read.payload[0]);
            curveStep(false, value16(100), read);
        }
        return ids;
    }

    Curve<8>* curve = nullptr;
};

TEST_F(CurveTest, IsLaidOutAsARowOfPointsAndOneSendButton)
{
    EXPECT_EQ(curve->labelBox->x(), 20);
    EXPECT_EQ(curve->labelBox->w(), 77);
    EXPECT_EQ(curve->labelBox->h(), 19);
    EXPECT_EQ(curve->labelBox->labelsize(), 12);
    EXPECT_EQ(curve->labelBox->align(), FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    for (std::size_t index = 0; index < 8; ++index) {
        const Fl_Box* stateBox = curve->points[index]->stateBox();
        EXPECT_EQ(stateBox->x(), 21 + static_cast<int>(index) * 78) << index;
        EXPECT_EQ(stateBox->y(), 474);
        EXPECT_EQ(stateBox->w(), 77);
        EXPECT_EQ(stateBox->h(), 45);
    }
    EXPECT_EQ(curve->sendButton->x(), 645);
    EXPECT_EQ(curve->sendButton->y(), 474);
    EXPECT_EQ(curve->sendButton->w(), 30);
    EXPECT_EQ(curve->sendButton->h(), 45);
}

TEST_F(CurveTest, ReadsItsPointsInOrderOnePerSendTurn)
{
    curve->start();
    EXPECT_EQ(readPoints(8), (std::vector<std::uint8_t>{96, 97, 98, 99, 100, 101, 102, 103}));
    EXPECT_EQ(curveStep(true), Request{});
    for (const auto& point : curve->points) {
        EXPECT_EQ(point->state(), State::Ready);
    }
}

TEST_F(CurveTest, TheArrowWaitsUntilEveryPointIsReady)
{
    curve->start();
    readPoints(7);
    const Request lastRead = curveStep(true);
    ASSERT_EQ(lastRead, readRegisterRequest(103));
    typeInto(*curve->points[2], "48.5");
    curveStep(false);
    EXPECT_FALSE(curve->sendButton->arrowShown());

    curveStep(false, value16(100), lastRead);
    EXPECT_TRUE(curve->sendButton->arrowShown());
}

struct EditedPointsCase {
    std::uint64_t rotatingIndex; // where the curve's rotation stands when the arrow is pressed
    std::array<std::size_t, 2> order;
};

std::ostream& operator<<(std::ostream& out, const EditedPointsCase& row)
{
    return out << "from point " << row.rotatingIndex;
}

class EditedPoints : public CurveTest, public ::testing::WithParamInterface<EditedPointsCase> { };

// Points 2 and 5 edited: each writes its own word at its own send turn, in the curve's
// rotating order; the other points stay green.
TEST_P(EditedPoints, AreWrittenAloneInRotatingOrder)
{
    curve->start();
    readPoints(8);
    typeInto(*curve->points[2], "48.5");
    typeInto(*curve->points[5], "20");
    curveStep(false);
    ASSERT_TRUE(curve->sendButton->arrowShown());
    curve->sendButton->sendArrow()->do_callback();
    curve->rotatingIndex = GetParam().rotatingIndex;

    for (std::size_t point : GetParam().order) {
        const Request write = curveStep(true);
        EXPECT_EQ(write, point == 2 ? writeRegisterRequest(124, 485) : writeRegisterRequest(127, 200));
        EXPECT_EQ(curve->rotatingIndex, (point + 1) % 8);
        curveStep(false, writeAck(), write);
    }
    EXPECT_EQ(curveStep(true), Request{});
    for (std::size_t index = 0; index < 8; ++index) {
        const bool edited = index == 2 || index == 5;
        EXPECT_EQ(curve->points[index]->state(), edited ? State::Settling : State::Ready) << index;
        if (!edited) {
            EXPECT_EQ(curve->points[index]->stateBox()->color(), fl_rgb_color(0, 179, 0)) << index;
        }
    }
    EXPECT_FALSE(curve->sendButton->arrowShown());
}

INSTANTIATE_TEST_SUITE_P(Editors, EditedPoints,
    ::testing::Values(EditedPointsCase{0, {2, 5}}, EditedPointsCase{3, {5, 2}}, EditedPointsCase{6, {2, 5}}));

} // namespace
