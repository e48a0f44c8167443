// A key pressed on a window as FLTK hands it on: to the widget with the focus first, then as a
// shortcut to the rest of the window (where Escape asks the window to close).
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

namespace vetla::test {

inline void pressKey(Fl_Window& window, int key, const char* text)
{
    Fl::e_keysym = key;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = 1;
    Fl::e_state = 0;
    Fl::handle(FL_KEYBOARD, &window);
    Fl::check();
}

inline void pressEscape(Fl_Window& window)
{
    pressKey(window, FL_Escape, "\033");
}

inline void pressEnter(Fl_Window& window)
{
    pressKey(window, FL_Enter, "\r");
}

} // namespace vetla::test
