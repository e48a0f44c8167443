// The main window's scroll on small screens; see WindowScroll.hpp.
#include "WindowScroll.hpp"

#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Window.H>

#include <algorithm>

namespace vetla::gui {

WindowScroll::WindowScroll(Fl_Window& scrolled, int width)
    : window(scrolled)
    , natural(scrolled.h())
    , barWidth(width)
{
    scrollBar = new Fl_Scrollbar(window.w() - barWidth, 0, barWidth, window.h());
    scrollBar->type(FL_VERTICAL);
    scrollBar->linesize(20);
    scrollBar->callback(WindowScroll::scrolled, this);
    scrollBar->hide();
}

void WindowScroll::layout()
{
    const int x = window.x();
    const int y = window.y();
    const int width = window.w();
    const int height = window.h();
    const int layoutHeight = std::max(height, natural);
    if (layoutHeight != height) {
        // The group's layout for the natural height, the window's own size kept: the toolkit
        // scales the children from the sizes they were built with, so this is the same
        // layout whatever it was before.
        window.Fl_Group::resize(x, y, width, layoutHeight);
        window.Fl_Widget::resize(x, y, width, height);
    }
    currentOffset = std::clamp(scrollBar->value(), 0, layoutHeight - height);
    if (currentOffset != 0) {
        for (int index = 0; index < window.children(); ++index) {
            Fl_Widget* child = window.child(index);
            if (child != scrollBar) {
                child->position(child->x(), child->y() - currentOffset);
            }
        }
    }
    scrollBar->resize(width - barWidth, 0, barWidth, height);
    scrollBar->value(currentOffset, height, 0, layoutHeight);
    if (layoutHeight > height) {
        scrollBar->show();
    } else {
        scrollBar->hide();
    }
    window.redraw();
}

void WindowScroll::scrolled(Fl_Widget*, void* data)
{
    Fl_Window& window = static_cast<WindowScroll*>(data)->window;
    window.resize(window.x(), window.y(), window.w(), window.h());
}

} // namespace vetla::gui
