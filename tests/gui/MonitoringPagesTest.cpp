// The Values and Statices pages in a real window: their grid, the refresh control with its
// hooks, and the choice of the shown AC voltage phase.
#include "gui/pages/RefreshNote.hpp"
#include "gui/pages/Static.hpp"
#include "gui/pages/Values.hpp"
#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using vetla::gui::Static;
using vetla::gui::Values;
using vetla::protocol::Microseconds;
using vetla::protocol::never;

// Each test builds one page inside a 700 by 800 window; the page is never deleted by the test
// because the window, made first, is still the current group and takes the page as its child.
class MonitoringPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVANT_SKIP_WITHOUT_X_DISPLAY();
        // Fl_Window begins its own group when constructed, so every page made with new before
        // show() is added to this window and deleted together with it.
        window = std::make_unique<Fl_Window>(0, 0, 700, 800);
    }

    // Must be called after the page is built: end() stops later widgets from joining the window,
    // show() maps it, and one Fl::check() handles the pending events without waiting, so the
    // geometry read afterwards is the one on screen.
    void show()
    {
        window->end();
        window->show();
        Fl::check();
    }

    std::unique_ptr<Fl_Window> window;
};

struct Box {
    int x;
    int y;
    int w;
    int h;
};

// Checks the four coordinates one by one, so a failure names the widget and the one coordinate
// that is off.
void expectBox(const Fl_Widget* widget, Box expected, const std::string& name)
{
    EXPECT_EQ(widget->x(), expected.x) << name;
    EXPECT_EQ(widget->y(), expected.y) << name;
    EXPECT_EQ(widget->w(), expected.w) << name;
    EXPECT_EQ(widget->h(), expected.h) << name;
}

TEST_F(MonitoringPages, ValuesStandOnTheGrid)
{
    // The page's origin (15, 260) is the one the expected boxes below are computed from; the same
    // rectangle is used in every test of this fixture.
    auto* page = new Values(15, 260, 670, 535);
    show();
    expectBox(page->getOnceButton, {20, 269, 124, 30}, "get once");
    expectBox(page->refreshSlider, {149, 275, 402, 20}, "slider");
    expectBox(page->refreshText, {551, 260, 134, 50}, "refresh text");
    EXPECT_STREQ(page->refreshSlider->label(), "Refreshinterval");
    // Position 0.2 is a three second refresh (see the slider rows below), which is why the
    // get-once button starts hidden.
    EXPECT_DOUBLE_EQ(page->refreshSlider->value(), 0.2);
    EXPECT_FALSE(page->getOnceButton->visible());

    const std::vector<std::string> labels{"AC Power", "AC Current", "AC Voltage", "Frequency", "PMAX",
        "DC Power (est.)", "DC Voltage", "Energy", "Temp", "Op.State", "Op.State", "Time", "Tnightoff", "Startdelay",
        "cosPHI - Target", "cosPHI", "DAC"};
    for (std::size_t index = 0; index < labels.size(); ++index) {
        // Four columns 166 px apart and rows 65 px high, the first row at 325: index 9, the second
        // "Op.State", is column 1, row 2, so its box is (186, 455).
        const int column = static_cast<int>(index % 4);
        const int row = static_cast<int>(index / 4);
        expectBox(page->liveValues[index], {20 + 166 * column, 325 + 65 * row, 161, 65}, labels[index]);
        EXPECT_EQ(page->liveValues[index]->labelText(), labels[index]);
        EXPECT_TRUE(page->liveValues[index]->visible());
        EXPECT_FALSE(page->liveValues[index]->valueVisible());
    }

    const std::vector<std::string> names{"RELAY ON", "UAC OK", "FREQ OK", "WR WORKING", "PMAX Active"};
    for (std::size_t index = 0; index < names.size(); ++index) {
        // The LEDs continue the same grid from cell 20, after the 17 values, leaving cells 17 to
        // 19 empty: cell 20 is column 0, row 5, so top is 260 + 65 * 6 = 650, and cell 24, "PMAX
        // Active", wraps to column 0 of the next row at 715.
        const int cell = 20 + static_cast<int>(index);
        const int left = 20 + 166 * (cell % 4);
        const int top = 260 + 65 * (cell / 4 + 1);
        // The LED box sits 13 px down in its cell; its name child and lamp share a baseline 22 px
        // down, the lamp 130 px to the right.
        expectBox(page->leds[index], {left, top + 13, 159, 39}, names[index]);
        expectBox(page->leds[index]->child(0), {left + 5, top + 22, 120, 21}, names[index] + " name");
        expectBox(page->leds[index]->lampWidget(), {left + 130, top + 22, 21, 21}, names[index] + " lamp");
        EXPECT_STREQ(page->leds[index]->name(), names[index].c_str());
    }

    expectBox(page->csvIntervalChoice, {352, 715, 161, 45}, "csv interval");
    expectBox(page->csvButton, {518, 715, 161, 45}, "csv button");
    EXPECT_STREQ(page->csvButton->label(), "Start csv Logging");
    ASSERT_EQ(page->csvIntervalChoice->size(), 5); // four items and the terminator
    EXPECT_STREQ(page->csvIntervalChoice->text(0), "3 s");
    EXPECT_STREQ(page->csvIntervalChoice->text(3), "600 s");
    EXPECT_EQ(page->csvIntervalChoice->value(), 0);
    // CSV logging is off on a fresh page: no period and no write time yet.
    EXPECT_EQ(page->csvPeriod, never);
    EXPECT_EQ(page->csvLastWrite, 0);
}

TEST_F(MonitoringPages, TheRefreshSliderHandsItsPeriodToTheHook)
{
    auto* page = new Values(15, 260, 670, 535);
    show();
    std::vector<std::pair<Microseconds, Microseconds>> handed;
    page->sliderCallback
        = [&](const Microseconds& period, const Microseconds& csv) { handed.emplace_back(period, csv); };

    struct Row {
        double position;
        const char* text;
        Microseconds period;
        bool getOnceShown;
    };
    // The rows follow 1 + 10 * position seconds, shown right-aligned in two characters (0.8 gives
    // " 9", 0.9 gives "10"), and position 1.0 turns the refresh off and brings the get-once button
    // back.
    const std::vector<Row> rows{
        {0.2, " 3", 3'000'000, false}, {0.0, " 1", 1'000'000, false}, {0.8, " 9", 9'000'000, false},
        {0.9, "10", 10'000'000, false}, {1.0, "off", never, true},
        {0.3, " 4", 4'000'000, false}, // back from "off": the button goes again
    };
    for (const Row& row : rows) {
        page->refreshSlider->value(row.position);
        // Setting value() does not run the slider's callback in FLTK, so it is run by hand.
        page->refreshSlider->do_callback();
        EXPECT_STREQ(page->refreshText->label(), row.text) << row.position;
        EXPECT_EQ(page->getOnceButton->visible() != 0, row.getOnceShown) << row.position;
        ASSERT_FALSE(handed.empty());
        // The CSV period handed with it stays never, since logging was not started.
        EXPECT_EQ(handed.back(), std::make_pair(row.period, never)) << row.position;
    }
    // Exactly one hook call per slider callback.
    EXPECT_EQ(handed.size(), rows.size());

    page->sliderCallback = nullptr;
    page->applyRefreshInterval(); // without a hook: only the text
    EXPECT_STREQ(page->refreshText->label(), " 4");
}

// While the refresh is off the values are not read again by themselves: a line under the
// slider says so, with the time of the values shown.
TEST_F(MonitoringPages, WithTheRefreshOffALineSaysHowOldTheValuesAre)
{
    auto* page = new Values(15, 260, 670, 535);
    show();
    const Fl_Widget* note = page->refreshNoteBox;
    EXPECT_FALSE(note->visible()) << "hidden while the refresh runs";
    // The note must lie in the strip between the slider's bottom and the first value box.
    EXPECT_GE(note->y(), page->refreshSlider->y() + page->refreshSlider->h());
    EXPECT_LE(note->y() + note->h(), page->liveValues[0]->y());

    page->refreshSlider->value(1.0);
    page->refreshSlider->do_callback();
    EXPECT_TRUE(note->visible());
    EXPECT_STREQ(note->label(), "Refresh off: no values shown");

    page->now = 1'765'000'992'500'000;
    page->showValue(0, "1200", "W");
    // The text with a time is compared with refreshNote itself rather than with a fixed string.
    EXPECT_EQ(std::string(note->label()), vetla::gui::refreshNote(false, page->now));
    EXPECT_NE(std::string(note->label()).find("Refresh off: values of "), std::string::npos);

    page->showValue(0, "", "W"); // the link went: nothing shown any more
    EXPECT_STREQ(note->label(), "Refresh off: no values shown");

    page->refreshSlider->value(0.2);
    page->refreshSlider->do_callback();
    EXPECT_FALSE(note->visible());
}

TEST_F(MonitoringPages, GetValuesOnceCallsItsHookIfThereIsOne)
{
    auto* page = new Values(15, 260, 670, 535);
    show();
    page->getOnceButton->do_callback(); // nothing installed: nothing happens
    int presses = 0;
    page->sendCallback = [&] { ++presses; };
    page->getOnceButton->do_callback();
    EXPECT_EQ(presses, 1);
}

TEST_F(MonitoringPages, TheAcVoltageShowsTheFirstPhaseWithAReading)
{
    struct Row {
        std::vector<std::pair<std::string, const char*>> phases; // A, B, C
        std::string text;
        const char* unit;
    };
    // A phase reading 0.0 gives way to a later phase with another reading, empty phases are passed
    // over, a non-numeric reading such as "----" is shown as it is, an all-zero set still shows
    // 0.0, and three empty phases leave the box without a value.
    const std::vector<Row> rows{
        {{{"0.0", "V"}, {"231.4", "V"}, {"", nullptr}}, "231.4", "V"},
        {{{"----", "V"}, {"", nullptr}, {"0.0", "V"}}, "----", "V"},
        {{{"", nullptr}, {"", nullptr}, {"0.0", "V"}}, "0.0", "V"},
        {{{"229.9", "V"}, {"231.4", "V"}, {"230.0", "V"}}, "229.9", "V"},
        {{{"0.0", "V"}, {"0.0", "V"}, {"0.5", "V"}}, "0.5", "V"},
        {{{"", nullptr}, {"", nullptr}, {"", nullptr}}, "", nullptr},
    };
    auto* page = new Values(15, 260, 670, 535);
    show();
    for (const Row& row : rows) {
        for (std::size_t phase = 0; phase < 3; ++phase) {
            page->setPhase(phase, row.phases[phase].first, row.phases[phase].second);
        }
        const vetla::gui::Value* shown = page->liveValues[vetla::gui::liveValue::acVoltage];
        EXPECT_EQ(shown->shownText(), row.text);
        EXPECT_EQ(shown->valueVisible(), !row.text.empty());
        // Only whether a unit is set is compared, not its text.
        EXPECT_EQ(shown->shownUnit() == nullptr, row.unit == nullptr) << row.text;
    }
}

TEST_F(MonitoringPages, StaticShowsFiveLabelledBoxes)
{
    auto* page = new Static(15, 260, 670, 535);
    EXPECT_EQ(Fl_Group::current(), window.get()); // the page ended its own group
    show();
    const std::vector<std::string> labels{"SW-Version", "Production Date", "Reduction", "Module Power", "BOM"};
    const std::vector<Box> boxes{
        {20, 325, 161, 65}, {186, 325, 161, 65}, {352, 325, 161, 65}, {518, 325, 161, 65}, {20, 390, 161, 65}};
    ASSERT_EQ(page->children(), 5);
    for (std::size_t index = 0; index < labels.size(); ++index) {
        expectBox(page->values[index], boxes[index], labels[index]);
        EXPECT_EQ(page->values[index]->labelText(), labels[index]);
        EXPECT_TRUE(page->values[index]->visible());
        EXPECT_FALSE(page->values[index]->valueVisible());
    }
    EXPECT_EQ(page->parent(), window.get());
}

} // namespace
