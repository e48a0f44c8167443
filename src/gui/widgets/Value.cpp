// The value box; see Value.hpp.
#include "gui/widgets/Value.hpp"

#include "gui/LabelText.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

namespace vetla::gui {

Value::Value(int x, int y, int width, int height, const char* label, int unitWidth)
    : Fl_Group(x, y, width, height)
{
    const int labelHeight = 3 * height / 10;
    const int valueHeight = 7 * height / 10;
    const int valueTop = y + labelHeight;

    background = new Fl_Box(x, valueTop, width - unitWidth, valueHeight);
    background->box(FL_RFLAT_BOX);
    background->color(static_cast<Fl_Color>(valueBackgroundColor));
    background->hide();

    labelBox = new Fl_Box(x, y, width, labelHeight);
    labelBox->label(label);
    labelBox->labelsize(12);
    labelBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    textBox = new Fl_Box(x + 5, valueTop + 5, width - unitWidth - 10, valueHeight - 10);
    textBox->box(FL_DOWN_BOX);
    textBox->align(FL_ALIGN_INSIDE | FL_ALIGN_RIGHT);
    textBox->hide();

    unitBox = new Fl_Box(x + width - unitWidth, valueTop, unitWidth, valueHeight);
    unitBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    end();
}

void Value::set(std::string_view newText, const char* unit)
{
    if (newText.empty()) {
        background->hide();
        textBox->hide();
    } else {
        background->show();
        textBox->show();
    }
    text.assign(newText);
    if (text.find('@') == std::string::npos) {
        textBox->label(text.c_str());
    } else {
        // Qualified: the member labelText() would hide the free function.
        escapedText = vetla::gui::labelText(text);
        textBox->label(escapedText.c_str());
    }
    unitBox->label(unit);
    // The boxes without a frame do not paint their background: let the window repaint the
    // whole rectangle, so no old text or unit stays behind. Only while the value is on show: on
    // a tab not shown the rectangle belongs to another page, whose labels may run into it from
    // outside (the Battery page's curve labels do) and would be painted over; the tab is drawn
    // whole when it is shown.
    if (Fl_Window* shownIn = window(); shownIn != nullptr && visible_r()) {
        shownIn->damage(FL_DAMAGE_ALL, x(), y(), w(), h());
    }
}

const char* Value::shownUnit() const
{
    return unitBox->label();
}

bool Value::valueVisible() const
{
    return background->visible() && textBox->visible();
}

const char* Value::labelText() const
{
    return labelBox->label();
}

} // namespace vetla::gui
