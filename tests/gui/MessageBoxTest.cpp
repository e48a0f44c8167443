// The set tools' messages and their question, answered the way a user's keys would: the
// dialog's Return button pressed by a toolkit timeout inside the dialog's own loop.
#include "gui/MessageBox.hpp"

#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <string>

namespace {

// What the open dialog held when the timeout found it, before its Return button was pressed.
struct DialogSeen {
    // Set only if a shown modal window was open when the timeout ran.
    bool found = false;
    // Stays empty if no visible Return button was found or it had no label.
    std::string returnButton; // the label of the button Return presses
    bool scrolledText = false;
};

// Depth-first search: each child is tested before its own children, and a group is searched fully
// before the next sibling; returns the first match or nullptr.
Fl_Widget* findChild(Fl_Group* group, bool (*matches)(Fl_Widget*))
{
    for (int index = 0; index < group->children(); ++index) {
        Fl_Widget* child = group->child(index);
        if (matches(child)) {
            return child;
        }
        if (Fl_Group* inner = child->as_group(); inner != nullptr) {
            if (Fl_Widget* found = findChild(inner, matches)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Runs as a toolkit timeout inside the dialog's loop. It acts on the first shown modal window
// only, and re-arms every 0.01 s until such a window exists.
void pressReturn(void* data)
{
    auto* seen = static_cast<DialogSeen*>(data);
    for (Fl_Window* window = Fl::first_window(); window != nullptr; window = Fl::next_window(window)) {
        if (!window->modal() || !window->shown()) {
            continue;
        }
        seen->found = true;
        seen->scrolledText = findChild(window, [](Fl_Widget* widget) {
            return dynamic_cast<Fl_Text_Display*>(widget) != nullptr;
        }) != nullptr;
        Fl_Widget* button = findChild(window,
            [](Fl_Widget* widget) { return dynamic_cast<Fl_Return_Button*>(widget) != nullptr && widget->visible(); });
        if (button != nullptr) {
            seen->returnButton = button->label() != nullptr ? button->label() : "";
            // Running the callback answers the dialog as the key would, which ends its loop and
            // lets the call under test return.
            button->do_callback();
        }
        return;
    }
    Fl::repeat_timeout(0.01, pressReturn, data);
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override { KORVANT_SKIP_WITHOUT_X_DISPLAY(); }
};

TEST_F(Messages, ReturnOnTheOtherDeviceQuestionKeepsTheSetOut)
{
    DialogSeen seen;
    Fl::add_timeout(0.01, pressReturn, &seen);
    EXPECT_FALSE(vetla::gui::askUseTheSet("The set was saved from model \"A@B\". Use the set anyway?"));
    // If no dialog appeared, the timeout is still armed; removing it stops it firing later with a
    // pointer to this finished local.
    Fl::remove_timeout(pressReturn, &seen);
    EXPECT_TRUE(seen.found);
    EXPECT_EQ(seen.returnButton, "Cancel");
}

TEST_F(Messages, ALongListOfReasonsWrapsInAScrolledBox)
{
    std::string reasons = "The set contradicts itself:";
    for (int index = 0; index < 60; ++index) {
        reasons += " P" + std::to_string(index) + " is given the unit \"kV\", not \"V\";";
    }
    // Stops the test if the text is not judged long, since the scrolled-box checks below would
    // then prove nothing.
    ASSERT_TRUE(vetla::gui::needsScrolledBox(reasons));
    DialogSeen seen;
    Fl::add_timeout(0.01, pressReturn, &seen);
    vetla::gui::showMessage(reasons);
    Fl::remove_timeout(pressReturn, &seen);
    EXPECT_TRUE(seen.found);
    EXPECT_TRUE(seen.scrolledText);
    EXPECT_EQ(seen.returnButton, "Close");
    EXPECT_FALSE(vetla::gui::needsScrolledBox("The file is empty. Nothing is written."));
}

} // namespace
