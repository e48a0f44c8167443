// The indicator lamp; see Led.hpp.
#include "gui/widgets/Led.hpp"

#include <FL/Fl_Box.H>

namespace vetla::gui {

Led::Led(Rectangle group, Rectangle nameBox, Rectangle lampBox, const char* name)
    : Fl_Group(group.x, group.y, group.w, group.h)
{
    // The Fl_Group constructor opens the group, so both boxes made below become its children.
    // end() closes it so that later widgets are not added to the lamp.
    box(FL_FLAT_BOX);

    textBox = new Fl_Box(nameBox.x, nameBox.y, nameBox.w, nameBox.h);
    textBox->label(name);
    textBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    lamp = new Fl_Box(lampBox.x, lampBox.y, lampBox.w, lampBox.h);
    lamp->box(FL_UP_BOX);

    end();
}

void Led::set(bool lit)
{
    on = lit;
    known = true;
    // The lamp is shown again because clear() may have hidden it; lit is green, unlit the
    // background grey.
    lamp->show();
    lamp->color(lit ? FL_GREEN : FL_BACKGROUND_COLOR);
    lamp->redraw();
}

void Led::clear()
{
    // Forgets the state: isOn and isKnown are false and the lamp is not drawn.
    on = false;
    known = false;
    lamp->hide();
}

void Led::resize(int x, int y, int width, int height)
{
    Fl_Group::resize(x, y, width, height);
    // The group has just scaled the lamp; its width is set to its height to keep it square, with
    // its left edge unchanged.
    lamp->resize(lamp->x(), lamp->y(), lamp->h(), lamp->h());
}

bool Led::lampVisible() const
{
    return lamp->visible() != 0;
}

Fl_Color Led::lampColor() const
{
    return lamp->color();
}

const char* Led::name() const
{
    return textBox->label();
}

} // namespace vetla::gui
