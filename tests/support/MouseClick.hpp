// A left click as the user makes it: press and release at a point of a shown window, sent
// through FLTK's own event dispatch to whatever widget is there, so that the widget tree (which
// widget covers which) takes part as it does for a real click.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

namespace vetla::test {

// At (x, y) in the window's coordinates.
inline void clickAt(Fl_Window& window, int x, int y)
{
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window.x() + x;
    Fl::e_y_root = window.y() + y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_is_click = 0;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, &window);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, &window);
}

// Over the middle of the widget.
inline void clickMiddleOf(Fl_Window& window, const Fl_Widget& widget)
{
    clickAt(window, widget.x() + widget.w() / 2, widget.y() + widget.h() / 2);
}

} // namespace vetla::test
