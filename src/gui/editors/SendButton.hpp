// The send control at the end of an editor row: the unit text while there is nothing to send,
// an arrow button in the same place while an edit is waiting. Pressing the arrow calls the
// owner's send callback.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

namespace vetla::gui {

template <class Callback>
class SendButton : public Fl_Group {
public:
    SendButton(int x, int y, int width, int height, const char* unit, Callback onSend)
        : Fl_Group(x, y, width, height)
        , callback(onSend)
        , unitBox(new Fl_Box(x, y, width, height, unit))
        , arrow(new Fl_Button(x, y, width, height, "@+5>"))
    {
        arrow->callback(arrowPressed, this);
        arrow->hide();
        end();
    }
    ~SendButton() override = default;

    SendButton(const SendButton&) = delete;
    SendButton& operator=(const SendButton&) = delete;

    // Shows the arrow while a send is due, the unit otherwise; touches the widgets only on a
    // change.
    void showArrow(bool due)
    {
        if (due && !shown) {
            arrow->show();
            unitBox->hide();
            shown = true;
        } else if (!due && shown) {
            arrow->hide();
            unitBox->show();
            shown = false;
        }
    }

    bool arrowShown() const { return shown; }
    Fl_Box* unit() const { return unitBox; }
    Fl_Button* sendArrow() const { return arrow; }

private:
    static void arrowPressed(Fl_Widget*, void* data) { static_cast<SendButton*>(data)->callback(); }

    Callback callback;
    Fl_Box* unitBox;
    Fl_Button* arrow;
    bool shown = false;
};

} // namespace vetla::gui
