// The Battery, Solar and Wind pages in a real window: every editor where it belongs with its
// label, unit, range and registers, the order in which a started page reads its values, and a
// value typed, sent, acknowledged and read back through the page's own step.
#include "EditorTestSupport.hpp"

#include "gui/pages/Battery.hpp"
#include "gui/pages/Solar.hpp"
#include "gui/pages/Wind.hpp"

#include "protocol/Request.hpp"

#include <FL/Fl_Input_.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using namespace vetla::test;
using vetla::gui::Battery;
using vetla::gui::Curve;
using vetla::gui::Solar;
using vetla::gui::Wind;
using vetla::gui::WriteSingle;
using vetla::protocol::readRegisterRequest;
using vetla::protocol::RequestKind;
using vetla::protocol::writeRegisterRequest;
using State = RegisterInput::State;

// The clock value every step is given; only differences from it matter, such as the two seconds of
// yellow after an acknowledgement.
constexpr Microseconds start = 1'700'000'000'000'000;
// The labels' characters beyond ASCII, as their UTF-8 bytes.
const std::string ellipsis = "\xE2\x80\xA6"; // U+2026
const std::string deltaV = "\xCE\x94V";      // U+0394 and V

// The three pages where the shell puts them, one over the other as in the tab set.
class PagesTest : public WindowTest {
protected:
    // WindowTest::SetUp may skip the test (no display); then no page is built. The three pages
    // share one rectangle and belong to the window, which deletes them.
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        battery = new Battery(15, 260, 670, 535);
        solar = new Solar(15, 260, 670, 535);
        wind = new Wind(15, 260, 670, 535);
        showWindow();
    }

    // A turn in which the page may send: nothing answered, nothing pending. It returns an empty
    // Request when the page has nothing to send.
    template <class Page>
    static Request sendTurn(Page& page, Microseconds now = start)
    {
        return page.step(true, Response{}, Request{}, now);
    }

    // Starts the page and answers every read at once with word; returns the ids read, in order.
    template <class Page>
    static std::vector<int> readAll(Page& page, std::uint16_t word = 100)
    {
        page.start();
        std::vector<int> ids;
        // Each read is answered at once in a separate step that must not itself ask for anything;
        // the loop ends at the first send turn that yields no request.
        for (Request read = sendTurn(page); vetla::protocol::isPresent(read); read = sendTurn(page)) {
            EXPECT_EQ(read.kind, RequestKind::ReadRegister);
            // The first payload word of a read request is the register id.
            ids.push_back(read.payload[0]);
            EXPECT_EQ(page.step(false, value16(word), read, start), Request{});
            // Stops a page that never finishes reading; the largest page here reads 39 values.
            if (ids.size() > 100) {
                break;
            }
        }
        return ids;
    }

    Battery* battery = nullptr;
    Solar* solar = nullptr;
    Wind* wind = nullptr;
};

struct SingleLayout {
    const char* label;
    const char* unit;
    int x;
    int y;
    double minimum;
    double maximum;
    double step;
    int inputType; // whole numbers only with an integral step
};

// Every single is 161 by 65 with a 30 px send button; FL_INT_INPUT or FL_FLOAT_INPUT is the
// spinner's input type.
void expectSingle(const WriteSingle& single, const SingleLayout& expected)
{
    SCOPED_TRACE(expected.label);
    EXPECT_STREQ(single.labelBox->label(), expected.label);
    EXPECT_STREQ(single.sendButton->unit()->label(), expected.unit);
    EXPECT_EQ(single.x(), expected.x);
    EXPECT_EQ(single.y(), expected.y);
    EXPECT_EQ(single.w(), 161);
    EXPECT_EQ(single.h(), 65);
    EXPECT_EQ(single.sendButton->w(), 30);
    EXPECT_EQ(single.input->minimum(), expected.minimum);
    EXPECT_EQ(single.input->maximum(), expected.maximum);
    EXPECT_EQ(single.input->spinner()->step(), expected.step);
    EXPECT_EQ(single.input->spinner()->type(), expected.inputType);
}

// Curves are 65 px high like singles, but their width varies: 327 for the half-row curves, 660 for
// the full rows.
template <std::size_t N>
void expectCurve(const Curve<N>& curve, const std::string& label, const std::string& unit, int x, int y, int width)
{
    SCOPED_TRACE(label);
    EXPECT_EQ(curve.labelBox->label(), label);
    EXPECT_EQ(curve.sendButton->unit()->label(), unit);
    EXPECT_EQ(curve.x(), x);
    EXPECT_EQ(curve.y(), y);
    EXPECT_EQ(curve.w(), width);
    EXPECT_EQ(curve.h(), 65);
}

TEST_F(PagesTest, BatteryHasItsThirteenSinglesInFourColumnsAndItsFiveCurves)
{
    // Thirteen singles in four columns 166 px apart, rows 65 px apart from 260, so UDCHIGH starts
    // a fourth row alone at 455. The Deci range 0.1 to 6550 in steps of 0.1 is shared by ten of
    // them.
    const std::vector<SingleLayout> singles{
        {"UDCLOW", "V", 20, 260, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"UDCSTART", "V", 186, 260, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"MODUS", "", 352, 260, 0, 255.0, 1.0, FL_INT_INPUT},
        {"PMAX", "W", 518, 260, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"UMIN_ext", "V", 20, 325, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"Z_usolbatfilt", "s", 186, 325, 0, 0.5, 0.02, FL_FLOAT_INPUT},
        {"usolbaterr", "V", 352, 325, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"USOLBAT", "V", 518, 325, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"UMAX_ext", "V", 20, 390, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"S_BIOFF", "", 186, 390, 0, 2.0, 1.0, FL_INT_INPUT},
        {"pmaxerr", "W", 352, 390, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"PMAXcharge", "W", 518, 390, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"UDCHIGH", "V", 20, 455, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
    };
    ASSERT_EQ(battery->singles.size(), singles.size());
    for (std::size_t index = 0; index < singles.size(); ++index) {
        expectSingle(*battery->singles[index], singles[index]);
    }

    // Two half-width curves share the row at 520, and three full-width rows follow at 585, 650 and
    // 715.
    expectCurve(*battery->reductionCurve, "Ext10V_RED    [0.5V  |  5.0V  |  9.5V] % from PMAX", "%", 20, 520, 327);
    expectCurve(*battery->constantVoltageCurve, "Ext10V_CV    [0.5V  |  5.0V  |  9.5V]", "V", 352, 520, 327);
    expectCurve(*battery->correctionX, "UsolCor_KL    X 0" + ellipsis + "9", "DAC", 20, 585, 660);
    expectCurve(*battery->correctionY[0], "UsolCor_KL    Y 0" + ellipsis + "4", deltaV, 20, 650, 660);
    expectCurve(*battery->correctionY[1], "UsolCor_KL    Y 5" + ellipsis + "9", deltaV, 20, 715, 660);

    const RegisterInput& reduction = *battery->reductionCurve->points[0];
    EXPECT_EQ(reduction.minimum(), -100.0);
    EXPECT_EQ(reduction.maximum(), 100.0);
    // The correction points run symmetrically over 255 steps of 0.062055: word 0 is -127.5 steps
    // and word 255 is +127.5, so word 128 is half a step above zero.
    const RegisterInput& correction = *battery->correctionY[1]->points[4];
    EXPECT_EQ(correction.minimum(), -127.5 * 0.062055);
    EXPECT_EQ(correction.maximum(), 127.5 * 0.062055);
    EXPECT_EQ(correction.spinner()->step(), 0.062055);
    // The X points take only words 1 to 255.
    const RegisterInput& dac = *battery->correctionX->points[9];
    EXPECT_EQ(dac.minimum(), 1.0);
    EXPECT_EQ(dac.maximum(), 255.0);
}

TEST_F(PagesTest, SolarHasItsOneEditorWhereTheOtherPagesHaveTheirFirst)
{
    expectSingle(*solar->trackingConcept, {"Tracking Concept", "", 20, 260, 0, 2.0, 1.0, FL_INT_INPUT});
}

TEST_F(PagesTest, WindHasItsFourSinglesTheCaptionAndFourCurveRows)
{
    const std::vector<SingleLayout> singles{
        {"U_DC_START", "V", 20, 260, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"U_DC_HIGH", "V", 186, 260, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
        {"Z_PT1WINDUSOL", "s", 352, 260, 0.16, 20.4, 0.08, FL_FLOAT_INPUT},
        {"P_MAX", "W", 518, 260, 0.1, 6550.0, 0.1, FL_FLOAT_INPUT},
    };
    for (std::size_t index = 0; index < singles.size(); ++index) {
        expectSingle(*wind->singles[index], singles[index]);
    }
    // The caption spans the page's full width, without a box, on the row between the singles and
    // the curves.
    EXPECT_STREQ(wind->caption->label(), "WIND_CURVE");
    EXPECT_EQ(wind->caption->box(), FL_NO_BOX);
    EXPECT_EQ(wind->caption->align(), FL_ALIGN_CENTER);
    EXPECT_EQ(wind->caption->x(), 15);
    EXPECT_EQ(wind->caption->y(), 410);
    EXPECT_EQ(wind->caption->w(), 670);
    EXPECT_EQ(wind->caption->h(), 45);

    expectCurve(*wind->curves[0], "X 00" + ellipsis + "07 Power", "W", 20, 455, 660);
    expectCurve(*wind->curves[1], "Y 00" + ellipsis + "07 Voltage", "V", 20, 520, 660);
    expectCurve(*wind->curves[2], "X 08" + ellipsis + "15 Power", "W", 20, 585, 660);
    expectCurve(*wind->curves[3], "Y 08" + ellipsis + "15 Voltage", "V", 20, 650, 660);
    // A point's state box is 77 px wide, and the power rows reach 65500 W.
    EXPECT_EQ(wind->curves[0]->points[0]->stateBox()->w(), 77);
    EXPECT_EQ(wind->curves[0]->points[0]->maximum(), 65500.0);
}

TEST_F(PagesTest, AFreshPageShowsLabelsAndUnitsOnly)
{
    // An editor counts as hidden only when its spinner and its state box are both invisible and
    // its state is Hidden.
    const auto hidden = [](const RegisterInput& input) {
        return !input.spinner()->visible() && !input.stateBox()->visible() && input.state() == State::Hidden;
    };
    for (const WriteSingle* single : battery->singles) {
        EXPECT_TRUE(hidden(*single->input)) << single->labelBox->label();
        EXPECT_TRUE(single->sendButton->unit()->visible());
        EXPECT_FALSE(single->sendButton->sendArrow()->visible());
    }
    for (const auto& point : wind->curves[3]->points) {
        EXPECT_TRUE(hidden(*point));
    }
    EXPECT_TRUE(hidden(*solar->trackingConcept->input));
    // A page that has not been started sends nothing.
    EXPECT_EQ(sendTurn(*battery), Request{});
    EXPECT_EQ(sendTurn(*solar), Request{});
    EXPECT_EQ(sendTurn(*wind), Request{});
}

// The singles in member order, then the curves one point each per round, so the short
// curves are complete first.
TEST_F(PagesTest, BatteryReadsItsThirtyNineValuesInOrder)
{
    // After the thirteen singles, each round reads the next point of every curve not yet complete:
    // Ext10V_RED (151 to 153), Ext10V_CV (154 to 156), X (157 to 166) and the two Y rows (141 to
    // 145, 146 to 150). The three-point curves finish after round three, the Y rows after round
    // five, and X reads its last five points alone: 13 + 3 + 3 + 10 + 5 + 5 = 39.
    const std::vector<int> expected{50, 46, 43, 39, 44, 112, 48, 47, 45, 52, 113, 42, 51, // singles
        151, 154, 157, 141, 146, 152, 155, 158, 142, 147, 153, 156, 159, 143, 148,        // five curves
        160, 144, 149, 161, 145, 150,                                                     // X and the two Y rows
        162, 163, 164, 165, 166};                                                         // X alone
    EXPECT_EQ(readAll(*battery), expected);
}

TEST_F(PagesTest, WindReadsItsThirtySixValuesInOrder)
{
    // Four singles, then eight rounds of one point from each curve row in order, whose first
    // registers are 80, 96, 88 and 104: 4 + 32 = 36 reads.
    std::vector<int> expected{46, 51, 79, 39};
    for (int point = 0; point < 8; ++point) {
        for (int first : {80, 96, 88, 104}) {
            expected.push_back(first + point);
        }
    }
    EXPECT_EQ(readAll(*wind), expected);
}

TEST_F(PagesTest, SolarReadsItsOneValue)
{
    EXPECT_EQ(readAll(*solar), std::vector<int>{52});
    // With one editor the rotating index is back at 0 after the read.
    EXPECT_EQ(solar->rotatingIndex, 0U);
}

TEST_F(PagesTest, AWithdrawnPageHidesEverythingAndSendsNothing)
{
    readAll(*battery);
    // A typed value shows its row's arrow only after the page's next step, hence the send turn
    // before the check.
    typeInto(*battery->singles[0]->input, "12.3");
    sendTurn(*battery);
    ASSERT_TRUE(battery->singles[0]->sendButton->arrowShown());
    // Withdrawing hides the arrow, the spinners and the curve state boxes, and leaves nothing to
    // send.
    battery->withdraw();
    EXPECT_FALSE(battery->singles[0]->sendButton->arrowShown());
    EXPECT_FALSE(battery->singles[0]->input->spinner()->visible());
    EXPECT_FALSE(battery->correctionX->points[3]->stateBox()->visible());
    EXPECT_EQ(sendTurn(*battery), Request{});
    // Started again, it reads everything afresh.
    EXPECT_EQ(readAll(*battery).size(), 39U);
}

using AnyPage = std::variant<Battery*, Solar*, Wind*>;

// An input of a page and the arrow of its row.
struct Target {
    AnyPage page;
    RegisterInput* input;
    Fl_Button* arrow;
};

// Which editor to use, the text typed into it, the write request the arrow must produce, and the
// read that follows it.
struct WriteCase {
    const char* name;
    std::function<Target(Battery&, Solar&, Wind&)> target;
    const char* typed;
    Request write;
    Request readBack;
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& out, const WriteCase& row)
{
    return out << row.name;
}

class PageWrite : public PagesTest, public ::testing::WithParamInterface<WriteCase> { };

// The user types a value and presses the row's arrow; the page writes the word at its next
// send turn, shows yellow for two seconds after the acknowledgement, reads the value back
// and shows it in green.
TEST_P(PageWrite, SendsTheWordAndReadsTheValueBack)
{
    // The sequence: read everything so every editor holds a value, type (state box turns blue),
    // one step without sending shows the arrow, press it, the next send turn is the write, its
    // acknowledgement turns the box yellow, and the read-back request comes only after more than
    // two seconds: at exactly start + 2 s there is still nothing, one microsecond later the read.
    const WriteCase& row = GetParam();
    const Target target = row.target(*battery, *solar, *wind);
    const auto pageStep = [&](bool canSend, const Response& response, const Request& answered, Microseconds now) {
        // Calls step on whichever page the variant holds.
        return std::visit([&](auto* page) { return page->step(canSend, response, answered, now); }, target.page);
    };
    std::visit([](auto* page) { readAll(*page); }, target.page);
    RegisterInput& input = *target.input;

    typeInto(input, row.typed);
    EXPECT_EQ(input.stateBox()->color(), fl_rgb_color(51, 119, 255));
    pageStep(false, Response{}, Request{}, start);
    ASSERT_TRUE(target.arrow->visible());
    target.arrow->do_callback();

    const Request write = pageStep(true, Response{}, Request{}, start);
    EXPECT_EQ(write, row.write);
    pageStep(false, writeAck(), write, start);
    EXPECT_EQ(input.stateBox()->color(), fl_rgb_color(255, 238, 0));
    EXPECT_EQ(pageStep(true, Response{}, Request{}, start + 2'000'000), Request{});
    const Request read = pageStep(true, Response{}, Request{}, start + 2'000'001);
    EXPECT_EQ(read, row.readBack);
    // The read is answered with the word just written (payload word 1 of the write), so the value
    // read back matches what was typed and the editor becomes Ready and green with its arrow gone.
    pageStep(false, value16(vetla::protocol::payloadWord(row.write, 1)), read, start + 2'000'002);
    EXPECT_EQ(input.state(), State::Ready);
    EXPECT_EQ(input.stateBox()->color(), fl_rgb_color(0, 179, 0));
    EXPECT_FALSE(target.arrow->visible());
}

Target singleOf(AnyPage page, WriteSingle* single)
{
    return {page, single->input.get(), single->sendButton->sendArrow()};
}

// All points of a curve share the one arrow on the curve's send button.
template <std::size_t N>
Target pointOf(AnyPage page, Curve<N>* curve, std::size_t point)
{
    return {page, curve->points[point].get(), curve->sendButton->sendArrow()};
}

// The write register can differ from the read register (UDCLOW writes 120, reads 50). Worked
// words: "12.3" is 123 tenths; "-20" on Ext10V_RED is 80, that range's words being value + 100;
// "20.4" and "2.32" on Z_PT1WINDUSOL are 255 and 29 steps of 0.08; "0.031028" is half a step of
// 0.062055 above zero, word 128.
INSTANTIATE_TEST_SUITE_P(Pages, PageWrite,
    ::testing::Values(
        WriteCase{"UDCLOW", [](Battery& battery, Solar&, Wind&) { return singleOf(&battery, battery.singles[0]); },
            "12.3", writeRegisterRequest(120, 123), readRegisterRequest(50)},
        WriteCase{"Ext10V_RED_at_0V5",
            [](Battery& battery, Solar&, Wind&) { return pointOf(&battery, battery.reductionCurve, 0); }, "-20",
            writeRegisterRequest(151, 80), readRegisterRequest(151)},
        WriteCase{"Ext10V_CV_at_9V5",
            [](Battery& battery, Solar&, Wind&) { return pointOf(&battery, battery.constantVoltageCurve, 2); }, "48.5",
            writeRegisterRequest(140, 485), readRegisterRequest(156)},
        WriteCase{"TrackingConcept",
            [](Battery&, Solar& solar, Wind&) { return singleOf(&solar, solar.trackingConcept); }, "2",
            writeRegisterRequest(52, 2), readRegisterRequest(52)},
        WriteCase{"Z_PT1WINDUSOL", [](Battery&, Solar&, Wind& wind) { return singleOf(&wind, wind.singles[2]); },
            "20.4", writeRegisterRequest(79, 255), readRegisterRequest(79)},
        WriteCase{"Z_PT1WINDUSOL_2_32", [](Battery&, Solar&, Wind& wind) { return singleOf(&wind, wind.singles[2]); },
            "2.32", writeRegisterRequest(79, 29), readRegisterRequest(79)},
        WriteCase{"UsolCor_KL_Y_point_0",
            [](Battery& battery, Solar&, Wind&) { return pointOf(&battery, battery.correctionY[0], 0); }, "0.031028",
            writeRegisterRequest(141, 128), readRegisterRequest(141)},
        // Between two words: truncated, as before.
        WriteCase{"UDCSTART_between_words",
            [](Battery& battery, Solar&, Wind&) { return singleOf(&battery, battery.singles[1]); }, "4.35",
            writeRegisterRequest(116, 43), readRegisterRequest(46)},
        WriteCase{"Y_00_07_point_3", [](Battery&, Solar&, Wind& wind) { return pointOf(&wind, wind.curves[1], 3); },
            "48.5", writeRegisterRequest(125, 485), readRegisterRequest(99)}),
    [](const ::testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

// One click down from 300.2 V: the spinner subtracts 0.1 in binary floating point
// (300.09999999999997), yet it shows, writes and reads back 300.1.
TEST_F(PagesTest, AnArrowClickWritesTheWordItShows)
{
    // Word 3002 gives every editor it fits 300.2; UDCLOW starts from it.
    readAll(*battery, 3002);
    RegisterInput& udclow = *battery->singles[0]->input;
    pressDown(udclow);
    EXPECT_EQ(shownText(udclow), "300.1");
    EXPECT_EQ(udclow.spinner()->value(), 300.1);
    sendTurn(*battery);
    battery->singles[0]->sendButton->sendArrow()->do_callback();
    // 3001 tenths, the word of the 300.1 shown.
    EXPECT_EQ(sendTurn(*battery), writeRegisterRequest(120, 3001));
}

// What an editor shows for a word, typed back, and what one arrow step from it gives, checked
// for every word of every editor's range on the three pages. An arrow step past either end
// wraps round to the other, as the spinner does. Editors of one page with the same range and
// step share their converter pair (the Deci pair of ten Battery singles and a curve, for
// instance), and the points of a curve share everything: each such group is checked once.
TEST_F(PagesTest, EveryWordTypedOrSteppedIsTheWordWritten)
{
    // Every editor receives a value first, as a started page would.
    readAll(*battery);
    readAll(*solar);
    readAll(*wind);
    struct Editor {
        std::string name;
        const void* page;
        RegisterInput* input;
    };
    std::vector<Editor> editors;
    const auto collect = [&](const void* page, const auto& pageEditors) {
        for (const vetla::gui::EditorRef& editor : pageEditors) {
            std::visit(
                [&](auto* container) {
                    using Container = std::remove_pointer_t<decltype(container)>;
                    RegisterInput* input = nullptr;
                    if constexpr (std::is_same_v<Container, WriteSingle>) {
                        input = container->input.get();
                    } else {
                        input = container->points[0].get();
                    }
                    const bool checkedAlready = std::any_of(editors.begin(), editors.end(), [&](const Editor& other) {
                        return other.page == page && other.input->minimum() == input->minimum()
                            && other.input->maximum() == input->maximum()
                            && other.input->spinner()->step() == input->spinner()->step();
                    });
                    if (!checkedAlready) {
                        editors.push_back({container->labelBox->label(), page, input});
                    }
                },
                editor);
        }
    };
    collect(battery, battery->editors());
    collect(solar, solar->editors());
    collect(wind, wind->editors());
    // Battery: Deci, MODUS, S_BIOFF, Z_usolbatfilt, Ext10V_RED, UsolCor_KL X and Y; Solar: one;
    // Wind: Deci, Z_PT1WINDUSOL, the power rows.
    ASSERT_EQ(editors.size(), 11U);

    std::size_t wordsChecked = 0;
    std::string mismatches;
    for (const Editor& editor : editors) {
        RegisterInput& input = *editor.input;
        Fl_Spinner& spinner = *input.spinner();
        // The lowest and highest words come from setting the spinner to each end of the range and
        // reading its word.
        spinner.value(input.minimum());
        const unsigned lowest = input.spinnerWord();
        spinner.value(input.maximum());
        const unsigned highest = input.spinnerWord();
        std::size_t editorMismatches = 0;
        std::string firstMismatch;
        // Agreement needs both the word and the spinner value to match that word's value;
        // mismatches are counted per editor and only the first is described.
        const auto check = [&](const char* action, unsigned word, unsigned expected) {
            const bool agree = input.spinnerWord() == expected
                && spinner.value() == input.wordValue(static_cast<std::uint16_t>(expected));
            if (!agree && editorMismatches++ == 0) {
                firstMismatch = std::string(action) + " from word " + std::to_string(word) + " gives word "
                    + std::to_string(input.spinnerWord()) + " showing \"" + shownText(input) + "\", not "
                    + std::to_string(expected);
            }
        };
        for (unsigned word = lowest; word <= highest; ++word) {
            const double value = input.wordValue(static_cast<std::uint16_t>(word));
            spinner.value(value);
            const std::string shown = shownText(input);
            typeInto(input, shown.c_str());
            check("typing its text", word, word);
            spinner.value(value);
            pressUp(input);
            // Stepping up from the highest word wraps to the lowest, and down from the lowest to
            // the highest.
            check("up", word, word == highest ? lowest : word + 1);
            spinner.value(value);
            pressDown(input);
            check("down", word, word == lowest ? highest : word - 1);
            ++wordsChecked;
        }
        if (editorMismatches != 0) {
            mismatches += editor.name + ": " + std::to_string(editorMismatches) + " of "
                + std::to_string(3 * (highest - lowest + 1)) + " mismatch, the first " + firstMismatch + "\n";
        }
    }
    EXPECT_EQ(mismatches, "");
    // One count per group: three of 65500 (Battery Deci, Wind Deci, the power rows), MODUS 0 to
    // 255, S_BIOFF 0 to 2, Z_usolbatfilt 0 to 0.5 by 0.02 (26 words), Ext10V_RED -100 to 100
    // (201), X 1 to 255, Y 0 to 255, Solar 0 to 2, Z_PT1WINDUSOL 2 to 255 (254).
    EXPECT_EQ(wordsChecked, 3U * 65500U + 256U + 3U + 26U + 201U + 255U + 256U + 3U + 254U);
}

TEST_F(PagesTest, ReadValuesShowWithTheDecimalsOfTheirStep)
{
    readAll(*battery, 128);
    readAll(*wind, 255);
    readAll(*solar, 2);
    const RegisterInput& correction = *battery->correctionY[0]->points[0];
    // Word 128 is half a step above zero.
    EXPECT_EQ(correction.knownValue(), 0.5 * 0.062055);
    const std::string shown = shownText(correction);
    ASSERT_NE(shown.find('.'), std::string::npos);
    EXPECT_EQ(shown.size() - shown.find('.') - 1, 6U) << shown; // six decimals, as the step
    EXPECT_EQ(shown.substr(0, 7), "0.03102");
    EXPECT_EQ(shownText(*battery->singles[0]->input), "12.8");
    EXPECT_EQ(shownText(*battery->singles[2]->input), "128"); // MODUS
    // 255 * 0.08 = 20.4, shown with two decimals because the step has two.
    EXPECT_EQ(shownText(*wind->singles[2]->input), "20.40");  // Z_PT1WINDUSOL
    EXPECT_EQ(shownText(*solar->trackingConcept->input), "2");
}

TEST_F(PagesTest, TrackingConceptAndSbioffTakeOnlyZeroToTwo)
{
    readAll(*solar, 0);
    readAll(*battery, 0);
    // singles[9] is S_BIOFF; typed values outside 0 to 2 are clamped to the nearer end, 3 to 2 and
    // -1 to 0.
    for (RegisterInput* input : {solar->trackingConcept->input.get(), battery->singles[9]->input.get()}) {
        typeInto(*input, "3");
        EXPECT_EQ(input->spinner()->value(), 2.0);
        typeInto(*input, "-1");
        EXPECT_EQ(input->spinner()->value(), 0.0);
        EXPECT_EQ(input->spinner()->type(), FL_INT_INPUT);
    }
}

} // namespace
