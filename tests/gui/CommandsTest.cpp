// The Commands page in a real window: its layout, the two-part switches, the request each
// send arrow builds, and the one command that may wait for the link at a time. Buttons are
// pressed through their callbacks and, where the widget tree matters, with real mouse events.
#include "gui/pages/Commands.hpp"

#include "WindowPixels.hpp"

#include "protocol/Request.hpp"
#include "support/MouseClick.hpp"
#include "support/TableRows.hpp"
#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

using vetla::gui::Commands;
using vetla::gui::Led;
using vetla::protocol::Request;
using vetla::protocol::RequestKind;

// Each test gets a 700 by 800 window holding one Commands page at (15, 260, 670, 535), with its
// rows laid out from there.
class CommandsPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips before any widget is made, so no FLTK window is opened without an X display.
        KORVANT_SKIP_WITHOUT_X_DISPLAY();
        window = std::make_unique<Fl_Window>(0, 0, 700, 800);
        // Made while the window is the current group, so the window takes the page as a child and
        // deletes it; the raw pointer owns nothing.
        page = new Commands(15, 260, 670, 535);
        // Closes the window's group so that widgets made later in a test are not added to it.
        window->end();
        window->show();
        // Runs pending events once, so the window is shown and laid out before a test reads
        // positions or clicks.
        Fl::check();
    }

    // A left click as the user makes it over the widget's middle, then what it redraws.
    void click(const Fl_Widget* widget)
    {
        // A real event reaches only a visible widget under the pointer, unlike do_callback, which
        // runs the callback of a hidden widget too.
        vetla::test::clickMiddleOf(*window, *widget);
        Fl::check();
    }

    // Destroying the window at the end of each test also deletes the page it holds.
    std::unique_ptr<Fl_Window> window;
    Commands* page = nullptr;
};

// One expected rectangle; the name goes into SCOPED_TRACE so a failure says which widget moved.
struct Box {
    const char* name;
    const Fl_Widget* widget;
    int x;
    int y;
    int w;
    int h;
};

TEST_F(CommandsPage, LaysOutItsRowsInFiveColumns)
{
    const Commands::FlipButton* cv = page->cvSwitch();
    const Commands::FlipButton* inverter = page->inverterSwitch();
    const Led& cvLed = page->cvModeLed();
    const Led& relayLed = page->relayLed();
    // Rows start at y 305 and are 45 apart; the columns start at x 35, 170, 275, 380, 415 and 520.
    // The eeprom label is 260 wide because it also covers the switch and setpoint columns, which
    // that row leaves empty. An indicator 19 high sits 13 below its row's top: 305 + (45 - 19) / 2
    // = 318.
    const std::array boxes{
        Box{"CV label", page->child(0), 35, 305, 130, 45},
        Box{"Inverter label", page->child(1), 35, 350, 130, 45},
        Box{"Reset label", page->child(2), 35, 395, 130, 45},
        Box{"Eeprom label", page->child(3), 35, 440, 260, 45},
        Box{"CV switch", cv, 170, 305, 100, 45},
        Box{"CV On", cv->onButton(), 170, 305, 50, 45},
        Box{"CV Off", cv->offButton(), 220, 305, 50, 45},
        Box{"Inverter switch", inverter, 170, 350, 100, 45},
        Box{"Inverter On", inverter->onButton(), 170, 350, 50, 45},
        Box{"Inverter Off", inverter->offButton(), 220, 350, 50, 45},
        Box{"setpoint", page->setpoint(), 275, 305, 100, 45},
        Box{"CV send", page->cvSend(), 380, 305, 30, 45},
        Box{"Inverter send", page->inverterSend(), 380, 350, 30, 45},
        Box{"Reset send", page->resetSend(), 380, 395, 30, 45},
        Box{"Eeprom send", page->eepromSend(), 380, 440, 30, 45},
        Box{"CV MODE", &cvLed, 415, 318, 98, 19},
        Box{"CV MODE text", cvLed.child(0), 420, 320, 65, 15},
        Box{"CV MODE lamp", cvLed.lampWidget(), 490, 320, 15, 15},
        Box{"RELAY ON", &relayLed, 415, 363, 98, 19},
        Box{"RELAY ON text", relayLed.child(0), 420, 365, 65, 15},
        Box{"RELAY ON lamp", relayLed.lampWidget(), 490, 365, 15, 15},
        Box{"CV result", page->resultBox(0), 520, 305, 160, 45},
        Box{"Inverter result", page->resultBox(1), 520, 350, 160, 45},
        Box{"Reset result", page->resultBox(2), 520, 395, 160, 45},
        Box{"Eeprom result", page->resultBox(3), 520, 440, 160, 45},
    };
    // Checks all four edges of every box, so a wrong size shows up as well as a wrong place.
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.name);
        EXPECT_EQ(box.widget->x(), box.x);
        EXPECT_EQ(box.widget->y(), box.y);
        EXPECT_EQ(box.widget->w(), box.w);
        EXPECT_EQ(box.widget->h(), box.h);
    }

    const std::array<const char*, 4> labels{
        "CV Mode", "Inverter Control", "Reset Inverter", "Write Eeprom (attention!)"};
    // The first four children are the row labels, in row order.
    for (int row = 0; row < 4; ++row) {
        EXPECT_STREQ(page->child(row)->label(), labels[static_cast<std::size_t>(row)]);
        EXPECT_EQ(page->child(row)->align(), FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    }
    // In FLTK's symbol syntax "@>" draws an arrow and "+5" enlarges it, so the arrows carry no
    // text.
    for (const Fl_Button* arrow : {page->cvSend(), page->inverterSend(), page->resetSend(), page->eepromSend()}) {
        EXPECT_STREQ(arrow->label(), "@+5>");
    }
    for (const Led* led : {&cvLed, &relayLed}) {
        // Drawn inside-left, a name starts 3 pixels into its box and must end before the lamp.
        const Fl_Widget* name = led->child(0);
        int width = 0;
        int height = 0;
        // Measures the label in its own font and size, as it would be drawn.
        name->measure_label(width, height);
        // With a 65-wide name box, the name may be at most 62 pixels wide.
        EXPECT_LE(width + 3, name->w()) << name->label();
    }
    EXPECT_STREQ(cvLed.name(), "CV MODE");
    EXPECT_STREQ(relayLed.name(), "RELAY ON");
    // Labels, switches, setpoint, arrows, indicators and the four results, nothing else.
    EXPECT_EQ(page->children(), 17);
}

TEST_F(CommandsPage, TheSetpointSpinsInTenthsFromTwentyFourVolts)
{
    Fl_Spinner* setpoint = page->setpoint();
    // A float input lets the field take the fractional tenths.
    EXPECT_EQ(setpoint->type(), FL_FLOAT_INPUT);
    EXPECT_DOUBLE_EQ(setpoint->minimum(), 0.1);
    // 6553.5 V is 65535 tenths, the largest value a 16-bit payload word holds.
    EXPECT_DOUBLE_EQ(setpoint->maximum(), 6553.5);
    EXPECT_DOUBLE_EQ(setpoint->step(), 0.1);
    EXPECT_DOUBLE_EQ(setpoint->value(), 24.0);
    // The spinner's first child is its text field, which shows the value with one decimal.
    const auto* input = static_cast<const Fl_Input_*>(setpoint->child(0));
    EXPECT_STREQ(input->value(), "24.0");
}

TEST_F(CommandsPage, ASwitchStartsOffAndGreysTheSideNotChosen)
{
    for (Commands::FlipButton* flip : {page->cvSwitch(), page->inverterSwitch()}) {
        Fl_Button* on = flip->onButton();
        Fl_Button* off = flip->offButton();
        // Both sides are radio buttons in one group, so setting one clears the other and their
        // values add up to 1.
        EXPECT_EQ(on->type(), FL_RADIO_BUTTON);
        EXPECT_EQ(off->type(), FL_RADIO_BUTTON);
        EXPECT_STREQ(on->label(), "On");
        EXPECT_STREQ(off->label(), "Off");
        // The side not chosen is drawn in FLTK's inactive shade of the normal label colour.
        EXPECT_NE(flip->normalLabelColor(), flip->inactiveLabelColor());
        EXPECT_EQ(flip->inactiveLabelColor(), fl_inactive(flip->normalLabelColor()));

        EXPECT_FALSE(flip->isOn());
        EXPECT_EQ(off->value(), 1);
        EXPECT_EQ(on->labelcolor(), flip->inactiveLabelColor());
        EXPECT_EQ(off->labelcolor(), flip->normalLabelColor());

        click(on);
        EXPECT_TRUE(flip->isOn());
        EXPECT_EQ(on->value() + off->value(), 1);
        EXPECT_EQ(on->labelcolor(), flip->normalLabelColor());
        EXPECT_EQ(off->labelcolor(), flip->inactiveLabelColor());

        // Pressing the side that is already chosen neither clears it nor swaps the colours.
        click(on); // the chosen side stays chosen
        EXPECT_TRUE(flip->isOn());
        EXPECT_EQ(on->labelcolor(), flip->normalLabelColor());

        // Without any mouse event the callback alone must move the choice and recolour both sides.
        off->do_callback();
        EXPECT_FALSE(flip->isOn());
        EXPECT_EQ(on->value() + off->value(), 1);
        EXPECT_EQ(on->labelcolor(), flip->inactiveLabelColor());
        EXPECT_EQ(off->labelcolor(), flip->normalLabelColor());
    }
    EXPECT_EQ(page->pendingCommand().kind, RequestKind::None); // choosing a side sends nothing
    EXPECT_TRUE(page->sendArrowsShown());
}

TEST_F(CommandsPage, TheTwoSidesOfASwitchDrawAsOneBox)
{
    // The program's scheme rounds the corners of button boxes. Where the two sides meet, the
    // top and bottom edges must run on as the edges of one box, with no corners cut into them:
    // along each of the outermost rows, the pixels beside the joint have the colour of the
    // middle of their side.
    using vetla::test::pixelAt;
    // The CV switch is on and the inverter switch off, so the joint is drawn once with each side
    // pressed.
    page->cvSwitch()->choose(true); // one switch pressed on each side
    Fl::scheme("plastic");
    window->redraw();
    for (Commands::FlipButton* flip : {page->cvSwitch(), page->inverterSwitch()}) {
        const Fl_Button* on = flip->onButton();
        const Fl_Button* off = flip->offButton();
        // The joint is the off side's first column; the on side's last column lies just left of
        // it.
        const int joint = off->x();
        const int onMiddle = on->x() + on->w() / 2;
        const int offMiddle = off->x() + off->w() / 2;
        const int top = flip->y();
        // The bottom edge is the last pixel row, y + h - 1.
        const int bottom = flip->y() + flip->h() - 1;
        // The outer corners are rounded, as a cut corner at the joint would be; until they
        // show, the window has not been drawn on the screen yet.
        const auto cornersShow = [&] {
            return pixelAt(*window, on->x(), top) != pixelAt(*window, onMiddle, top)
                && pixelAt(*window, off->x() + off->w() - 1, bottom) != pixelAt(*window, offMiddle, bottom);
        };
        // Waits in 10 ms steps for up to 5 seconds while the window manager maps and draws the
        // window.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!cornersShow() && std::chrono::steady_clock::now() < end) {
            Fl::wait(0.01);
        }
        // Stops here if the corners never appeared, since comparing pixels of an undrawn window
        // proves nothing.
        ASSERT_TRUE(cornersShow());
        // Three rows at each edge, where a rounded corner would change the colour beside the
        // joint.
        for (const int row : {top, top + 1, top + 2, bottom - 2, bottom - 1, bottom}) {
            EXPECT_EQ(pixelAt(*window, joint - 1, row), pixelAt(*window, onMiddle, row)) << "row " << row - top;
            EXPECT_EQ(pixelAt(*window, joint, row), pixelAt(*window, offMiddle, row)) << "row " << row - top;
        }
    }
    // Restores the default scheme so that later tests draw as usual.
    Fl::scheme("none");
}

// One row of the table: prepare sets the switches and setpoint, arrow picks the send button to
// press, and expected is the request it must build.
struct RowCase {
    const char* name;
    std::function<void(Commands&)> prepare;
    std::function<Fl_Button*(Commands&)> arrow;
    Request expected;
};

// Payload bytes left out of the list stay zero.
Request request(RequestKind kind, std::array<std::uint8_t, 8> payload = {})
{
    return Request{payload, kind};
}

TEST_F(CommandsPage, EachArrowBuildsItsRowsRequest)
{
    const auto cvArrow = [](Commands& commands) { return commands.cvSend(); };
    const auto inverterArrow = [](Commands& commands) { return commands.inverterSend(); };
    // Returns a preparation that turns CV on and sets the given setpoint, so that cases differ
    // only in volts.
    const auto cvOnAt = [](double volts) {
        return [volts](Commands& commands) {
            commands.cvSwitch()->choose(true);
            commands.setpoint()->value(volts);
        };
    };
    // Payload words lie in memory low byte first.
    const std::array cases{
        RowCase{"CV on at 24.0 V", cvOnAt(24.0), cvArrow, request(RequestKind::CvModeOn, {0xF0, 0x00})},
        RowCase{"CV on at 6553.5 V", cvOnAt(6553.5), cvArrow, request(RequestKind::CvModeOn, {0xFF, 0xFF})},
        RowCase{"CV on at 0.15 V truncates", cvOnAt(0.15), cvArrow, request(RequestKind::CvModeOn, {0x01, 0x00})},
        RowCase{"CV on at 0.1 V", cvOnAt(0.1), cvArrow, request(RequestKind::CvModeOn, {0x01, 0x00})},
        RowCase{"CV off ignores the setpoint",
            [](Commands& commands) {
                // The setpoint is set while CV is on, then CV is turned off; the off request must
                // carry none of it.
                commands.cvSwitch()->choose(true);
                commands.setpoint()->value(100.0);
                commands.cvSwitch()->choose(false);
            },
            cvArrow, request(RequestKind::CvModeOff)},
        RowCase{"inverter on", [](Commands& commands) { commands.inverterSwitch()->choose(true); }, inverterArrow,
            request(RequestKind::InverterOn)},
        RowCase{"inverter off", [](Commands&) {}, inverterArrow, request(RequestKind::InverterOff)},
        RowCase{"reset", [](Commands&) {}, [](Commands& commands) { return commands.resetSend(); },
            request(RequestKind::WriteRegister, {55, 0, 1, 0})},
        RowCase{"eeprom", [](Commands&) {}, [](Commands& commands) { return commands.eepromSend(); },
            request(RequestKind::WriteRegister, {54, 0, 1, 0})},
    };
    // All cases share one page, so each must leave it as it found it: nothing waiting and both
    // switches off.
    for (const RowCase& row : cases) {
        SCOPED_TRACE(row.name);
        row.prepare(*page);
        // Presses the arrow through its callback, with no mouse event.
        row.arrow(*page)->do_callback();
        EXPECT_EQ(page->pendingCommand(), row.expected);
        // While a command waits, the send arrows are hidden.
        EXPECT_FALSE(page->sendArrowsShown());
        // Taking the command hands it out once, clears it and shows the arrows again.
        EXPECT_EQ(page->takePendingCommand(), row.expected);
        EXPECT_TRUE(page->sendArrowsShown());
        // The "inverter off" case relies on both switches being back off.
        page->cvSwitch()->choose(false);
        page->inverterSwitch()->choose(false);
    }
}

TEST_F(CommandsPage, TheSetpointSentIsTheOneShownAfterTheSpinnersArrows)
{
    // The spinner steps by adding 0.1 in binary floating point: two steps down from 24.0 hold
    // 23.799999999999997, which the field shows as 23.8.
    auto* down = static_cast<Fl_Button*>(page->setpoint()->child(2));
    down->do_callback();
    down->do_callback();
    const auto* input = static_cast<const Fl_Input_*>(page->setpoint()->child(0));
    // Unless the field shows 23.8 the later check would not test what the user sees.
    ASSERT_STREQ(input->value(), "23.8");

    page->cvSwitch()->choose(true);
    page->cvSend()->do_callback();
    // Truncating 237.99999999999997 tenths directly would give 237; the page sends 238, the tenths
    // the field shows.
    EXPECT_EQ(vetla::protocol::payloadWord(page->pendingCommand(), 0), 238);
}

TEST(SetpointTenths, TruncatesToTenthsWithinTheWordRange)
{
    struct Case {
        double volts;
        std::uint16_t tenths;
    };
    // 0.19 gives 1, so the conversion truncates rather than rounds; 1e9 is held at 65535 and -3.0
    // at 0, and the near-misses from binary steps give the tenths they display.
    for (const Case c : {Case{24.0, 240}, Case{0.15, 1}, Case{0.19, 1}, Case{6553.5, 65535},
             Case{23.799999999999997, 238}, Case{74.19999999999999, 742}, Case{1e9, 65535}, Case{-3.0, 0}}) {
        EXPECT_EQ(vetla::gui::setpointTenths(c.volts), c.tenths) << c.volts;
    }
}

TEST_F(CommandsPage, OnlyOneCommandWaitsAndTheArrowsReturnAtTheHandOut)
{
    EXPECT_EQ(page->pendingCommand().kind, RequestKind::None);
    EXPECT_TRUE(page->sendArrowsShown());
    // Taking with nothing waiting returns a request of kind None and changes nothing.
    EXPECT_EQ(page->takePendingCommand().kind, RequestKind::None); // nothing waits: nothing handed out

    page->cvSwitch()->choose(true);
    // A real click, which can reach only a visible arrow.
    click(page->cvSend());
    const Request cvOn = request(RequestKind::CvModeOn, {0xF0, 0x00});
    EXPECT_EQ(page->pendingCommand(), cvOn);
    // All four arrows hide, not only the one pressed, so no other row can send while one waits.
    for (const Fl_Button* arrow : {page->cvSend(), page->inverterSend(), page->resetSend(), page->eepromSend()}) {
        EXPECT_FALSE(arrow->visible());
    }

    // A click where the hidden reset arrow stood reaches no arrow; a press that bypasses the
    // hidden arrow does not replace the waiting command either.
    click(page->resetSend());
    // The callback still runs on a hidden button; the page must not let it replace the waiting
    // request.
    page->eepromSend()->do_callback();
    // The request was built when the arrow was pressed; changing the setpoint now does not change
    // it.
    page->setpoint()->value(30.0);
    EXPECT_EQ(page->pendingCommand(), cvOn);

    EXPECT_EQ(page->takePendingCommand(), cvOn);
    EXPECT_EQ(page->pendingCommand().kind, RequestKind::None);
    // Taking it leaves a default Request, payload included, not just the kind reset.
    EXPECT_EQ(page->pendingCommand(), Request{});
    EXPECT_TRUE(page->sendArrowsShown());

    // Once the command is handed out, the arrows take real clicks again.
    click(page->resetSend());
    EXPECT_EQ(page->pendingCommand(), request(RequestKind::WriteRegister, {55, 0, 1, 0}));
}

} // namespace

namespace {

// The result of each kind of answer and its text; the acknowledgement's byte decides whether
// the device carried the command out.
TEST(CommandResults, FollowTheAnswerAndSayItWithTheTime)
{
    using vetla::gui::CommandResult;
    using vetla::protocol::Response;
    using vetla::protocol::ResponseKind;
    // Builds an answer with only its kind and first word set; everything else stays at its
    // default.
    const auto answer = [](ResponseKind kind, std::uint16_t first) {
        Response response;
        response.kind = kind;
        response.word[0] = first;
        return response;
    };
    struct Case {
        Response answer;
        CommandResult::Kind kind;
        const char* text;
    };
    // An exception's number in the text is the first word plus one, so 0 reads as exception 1 and
    // 3 as exception 4; a number with no known name, such as 10, gets no name.
    const Case cases[] = {
        {answer(ResponseKind::WriteAck, 0), CommandResult::Kind::Done, "done 10:00:01"},
        {answer(ResponseKind::InverterOnAck, 1), CommandResult::Kind::Done, "done 10:00:01"},
        {answer(ResponseKind::CvModeOnAck, 0), CommandResult::Kind::NotDone,
            "not done: the device declined it 10:00:01"},
        {answer(ResponseKind::Exception, 0), CommandResult::Kind::Refused,
            "refused: illegal function (exception 1) 10:00:01"},
        {answer(ResponseKind::Exception, 3), CommandResult::Kind::Refused,
            "refused: device failure (exception 4) 10:00:01"},
        {answer(ResponseKind::Exception, 9), CommandResult::Kind::Refused, "refused: (exception 10) 10:00:01"},
        {answer(ResponseKind::None, 0), CommandResult::Kind::NoAnswer, "no answer 10:00:01"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        // 77 stands for the time the answer came, kept as the result's at field.
        const CommandResult result = vetla::gui::commandResultOf(row.answer, 77);
        EXPECT_EQ(result.kind, row.kind);
        EXPECT_EQ(result.at, 77);
        EXPECT_EQ(vetla::gui::commandResultText(result, "10:00:01"), row.text);
    }
    // A default result says nothing, so its result box stays empty.
    EXPECT_EQ(vetla::gui::commandResultText(CommandResult{}, "10:00:01"), "");
    // A command sent but not yet answered shows when it was asked.
    EXPECT_EQ(vetla::gui::commandResultText(CommandResult{CommandResult::Kind::Waiting, 0, 0}, "10:00:01"),
        "asked 10:00:01, no answer yet");
}

} // namespace
