// Program entry: one window on the first serial port, its main loop, and nothing else.
// The command line is not used; the port is chosen in the window.
#include "Korvant.hpp"

#include "platform/Platform.hpp"

int main(int argc, char** argv)
{
    static_cast<void>(argc);
    static_cast<void>(argv);
    auto* window = new vetla::gui::Korvant<vetla::platform::Uart, vetla::platform::Time>("COM1");
    window->run();
    delete window;
    return 0;
}
