// Program entry: one window, its main loop, and nothing else. The command line is not used; the
// port is chosen in the window. The settings of the last run (port, address, intervals, window
// place, save folders) are taken over at the start and kept at the end.
#include "Korvant.hpp"
#include "RememberedSettings.hpp"
#include "Settings.hpp"

#include "gui/ProgramIcon.hpp"
#include "platform/Platform.hpp"
#include "platform/PortList.hpp"

#include <FL/Fl_Window.H>

int main(int argc, char** argv)
{
    static_cast<void>(argc);
    static_cast<void>(argv);
    // The desktop entry's window class and icon, so that the desktop shows Korvant's icon.
    Fl_Window::default_xclass("korvant");
    Fl_Window::default_icon(&vetla::gui::programIcon());

    const vetla::app::Settings settings
        = vetla::app::loadSettings(vetla::app::firstStartSettings(vetla::platform::listSerialPorts()));
    auto* window = new vetla::gui::Korvant<vetla::platform::Uart, vetla::platform::Time>(settings.port.c_str());
    vetla::app::applySettings(*window, settings);
    window->run();
    vetla::app::saveSettings(vetla::app::settingsOf(*window, settings));
    delete window;
    return 0;
}
