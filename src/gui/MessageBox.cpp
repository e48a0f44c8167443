// Messages; see MessageBox.hpp.
#include "gui/MessageBox.hpp"

#include "gui/LabelText.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_ask.H>

namespace vetla::gui {

bool needsScrolledBox(const std::string& message)
{
    return message.size() > longestAlertLine || message.find('\n') != std::string::npos;
}

void showMessage(const std::string& message)
{
    if (!needsScrolledBox(message)) {
        fl_alert("%s", labelText(message).c_str());
        return;
    }
    Fl_Double_Window window(560, 300, "Korvant");
    // The text display draws its text as it is: no '@' symbols, no format.
    Fl_Text_Buffer buffer;
    buffer.text(message.c_str());
    auto* display = new Fl_Text_Display(10, 10, 540, 240);
    display->buffer(&buffer);
    display->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    auto* close = new Fl_Return_Button(450, 260, 100, 28, "Close");
    close->callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    window.end();
    window.resizable(display);
    window.set_modal();
    window.show();
    while (window.shown()) {
        Fl::wait();
    }
    display->buffer(nullptr);
}

bool askUseTheSet(const std::string& question)
{
    // The toolkit gives Return to the middle button and Escape answers 0.
    return fl_choice("%s", nullptr, "Cancel", "Use the set", labelText(question).c_str()) == 2;
}

} // namespace vetla::gui
