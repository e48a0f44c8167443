// The display widgets in a real window: the value box's geometry and its two states, the
// indicator lamp's three states and its square lamp after a resize.
#include "gui/widgets/Led.hpp"
#include "gui/widgets/Value.hpp"
#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using vetla::gui::Led;
using vetla::gui::Rectangle;
using vetla::gui::Value;

// Each test gets a 400x300 window that SetUp leaves open as the current group, so every widget the
// test body builds with new becomes its child and is deleted with it when the unique_ptr goes.
class Widgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVANT_SKIP_WITHOUT_X_DISPLAY();
        window = std::make_unique<Fl_Window>(0, 0, 400, 300);
    }

    // A test that never shows its window leaves it the current group; the next test's window
    // would be added to it after it is gone.
    void TearDown() override { Fl_Group::current(nullptr); }

    // Ends the group so later widgets are not added to the window, maps it, and lets one pass draw
    // it; only the tests that read drawn or shown state call it.
    void show()
    {
        window->end();
        window->show();
        Fl::check();
    }

    std::unique_ptr<Fl_Window> window;
};

// The heights a Value is expected to split its total height into: the label strip above and the
// value strip below.
struct Strip {
    int height;
    int labelHeight;
    int valueHeight;
};

TEST_F(Widgets, ValueStripsFollowTheHeight)
{
    // Worked for height 65: label 19, value box at y 30+19=49 and 45 high; box width 161 less the
    // 30 of the unit gives 131, the unit starting at 20+131=151; the text is inset 5 on each side,
    // so x 25, width 131-10=121, height 45-10=35.
    for (const Strip strip : {Strip{65, 19, 45}, Strip{50, 15, 35}}) {
        SCOPED_TRACE(strip.height);
        auto* value = new Value(20, 30, 161, strip.height, "AC Power", 30);
        // The test reads the children in this order: 0 the background, 1 the label, 2 the text, 3
        // the unit.
        const Fl_Widget* label = value->child(1);
        const Fl_Widget* background = value->child(0);
        const Fl_Widget* text = value->child(2);
        const Fl_Widget* unit = value->child(3);
        EXPECT_EQ(label->h(), strip.labelHeight);
        EXPECT_EQ(background->y(), 30 + strip.labelHeight);
        EXPECT_EQ(background->h(), strip.valueHeight);
        EXPECT_EQ(background->w(), 131);
        EXPECT_EQ(text->x(), 25);
        EXPECT_EQ(text->y(), 30 + strip.labelHeight + 5);
        EXPECT_EQ(text->w(), 121);
        EXPECT_EQ(text->h(), strip.valueHeight - 10);
        EXPECT_EQ(unit->x(), 151);
        EXPECT_EQ(unit->w(), 30);
        EXPECT_EQ(background->color(), static_cast<Fl_Color>(0x20FF0000));
        EXPECT_EQ(value->labelText(), std::string("AC Power"));
        EXPECT_EQ(Fl_Group::current(), window.get()); // the value ended its own group
    }
}

TEST_F(Widgets, AValueWithUnitWidthOneSpansTheWidthLessOnePixel)
{
    // With a unit width of 1 the box is 161-1=160 wide and the text, inset 5 on each side, 150.
    auto* value = new Value(20, 30, 161, 65, "OT2", 1);
    EXPECT_EQ(value->child(0)->w(), 160);
    EXPECT_EQ(value->child(2)->w(), 150);
}

TEST_F(Widgets, AValueShowsItsTextOrOnlyItsLabel)
{
    auto* value = new Value(20, 30, 161, 65, "AC Voltage", 30);
    show();
    // Until the first set a new Value shows its label alone, with no unit.
    EXPECT_FALSE(value->valueVisible());
    EXPECT_EQ(value->shownUnit(), nullptr);

    value->set("----", "V");
    EXPECT_TRUE(value->valueVisible());
    EXPECT_EQ(value->shownText(), "----");
    EXPECT_STREQ(value->valueBox()->label(), "----");
    EXPECT_STREQ(value->shownUnit(), "V");
    Fl::check();

    // An empty text hides the value, and a null unit hides the unit too, while the label stays.
    value->set("", nullptr);
    EXPECT_FALSE(value->valueVisible());
    EXPECT_EQ(value->shownText(), "");
    EXPECT_EQ(value->shownUnit(), nullptr);
    EXPECT_EQ(value->labelText(), std::string("AC Voltage"));

    value->set("", "%"); // an absent value can still show its unit
    EXPECT_FALSE(value->valueVisible());
    EXPECT_STREQ(value->shownUnit(), "%");
    Fl::check();
}

TEST_F(Widgets, AValueShowsAnAtSignAsItIs)
{
    auto* value = new Value(20, 30, 161, 65, "SW-Version", 30);
    show();
    value->set("@-> 2.1@", nullptr);
    EXPECT_EQ(value->shownText(), "@-> 2.1@");
    EXPECT_STREQ(value->valueBox()->label(), "@@-> 2.1@@"); // FLTK draws "@@" as one '@'
    Fl::check();
    // A text without '@' reaches the box label unchanged.
    value->set("2.2", nullptr);
    EXPECT_STREQ(value->valueBox()->label(), "2.2");
}

TEST_F(Widgets, ALedIsUnknownOffOrOn)
{
    // The outer box, a 120-wide strip and a 21x21 square; the lamp is the part the resize test
    // checks for squareness.
    auto* led = new Led({20, 30, 159, 39}, {25, 39, 120, 21}, {150, 39, 21, 21}, "RELAY ON");
    show();
    EXPECT_TRUE(led->lampVisible()); // visible with the default colour until the first state
    EXPECT_FALSE(led->isKnown());
    EXPECT_EQ(led->box(), FL_FLAT_BOX);
    EXPECT_EQ(led->lampWidget()->box(), FL_UP_BOX);
    EXPECT_STREQ(led->name(), "RELAY ON");

    led->set(true);
    EXPECT_TRUE(led->lampVisible());
    EXPECT_TRUE(led->isOn());
    EXPECT_EQ(led->lampColor(), FL_GREEN);

    // clear both hides the lamp and makes the state unknown again; set(false) then shows it in the
    // background colour, so off and unknown differ in whether the lamp is visible.
    led->clear();
    EXPECT_FALSE(led->lampVisible());
    EXPECT_FALSE(led->isKnown());
    EXPECT_FALSE(led->isOn());

    led->set(false);
    EXPECT_TRUE(led->lampVisible());
    EXPECT_TRUE(led->isKnown());
    EXPECT_EQ(led->lampColor(), FL_BACKGROUND_COLOR);
    Fl::check();
}

TEST_F(Widgets, ALedKeepsItsLampSquareWhenResized)
{
    auto* led = new Led({20, 30, 159, 39}, {25, 39, 120, 21}, {150, 39, 21, 21}, "UAC OK");
    // Twice as wide, twice as high, and narrow but tall: in each case the lamp stays square and
    // keeps a height above zero. The window is not shown, as only geometry is checked.
    for (const Rectangle size : {Rectangle{20, 30, 318, 39}, Rectangle{10, 10, 159, 78}, Rectangle{0, 0, 80, 120}}) {
        led->resize(size.x, size.y, size.w, size.h);
        const Fl_Widget* lamp = led->lampWidget();
        EXPECT_EQ(lamp->w(), lamp->h()) << size.w << " x " << size.h;
        EXPECT_GT(lamp->h(), 0);
    }
}

} // namespace
