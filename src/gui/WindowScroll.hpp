// A window lower than its content: the content keeps the height it was built for and a slim
// scroll bar in the window's right margin moves it, so that on a small screen every control
// can be reached and no box is squeezed. A window as high as its content, or higher, shows no
// bar and lays out as before.
#pragma once

class Fl_Scrollbar;
class Fl_Widget;
class Fl_Window;

namespace vetla::gui {

class WindowScroll {
public:
    // Creates the bar as the last child of the window, which must be the current group; the
    // window's height now is its content's natural height. A scroll of the bar calls the
    // window's resize with its own size, which is to run layout() (as its resize override does).
    WindowScroll(Fl_Window& window, int barWidth);

    WindowScroll(const WindowScroll&) = delete;
    WindowScroll& operator=(const WindowScroll&) = delete;

    // After the window's own resize: below the natural height the children are laid out for
    // it and moved up by the scroll offset; the bar shows only then.
    void layout();

    int naturalHeight() const { return natural; }
    int offset() const { return currentOffset; }
    Fl_Scrollbar* bar() const { return scrollBar; }

private:
    static void scrolled(Fl_Widget* widget, void* data);

    Fl_Window& window;
    Fl_Scrollbar* scrollBar = nullptr;
    int natural;
    int barWidth;
    int currentOffset = 0;
};

} // namespace vetla::gui
