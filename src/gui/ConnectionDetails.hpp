// The strip under the connection panel, for what a technician needs beside it: the port picker
// under the port box, the reason a port could not be opened, the link's health figures with a
// "Copy" for a service report, and the About box. It shows what it is given and hands choices
// back through its hooks; it knows neither the port nor the link.
//
//   [Ports v][ link health: requests, answers, time-outs, ...          ][ Copy  ]
//   [ reason why the port could not be opened                          ][ About ]
#pragma once

#include "platform/PortList.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Button.H>

#include <functional>
#include <string>
#include <vector>

namespace vetla::gui {

// A drop-down that asks for its entries each time it is opened, so that an adapter plugged in
// a moment ago is there.
class PortPicker : public Fl_Menu_Button {
public:
    PortPicker(int x, int y, int width, int height, const char* label);

    // The entries, asked for when the menu opens.
    std::function<std::vector<vetla::platform::SerialPortEntry>()> listPorts;
    // Called with the chosen entry's port.
    std::function<void(const std::string& port)> portChosen;

    // Fills the menu anew from listPorts.
    void refresh();
    // The ports of the entries the menu shows, in menu order.
    const std::vector<vetla::platform::SerialPortEntry>& entries() const { return shownEntries; }
    // As if the user chose the entry at `index`.
    void choose(std::size_t index);

    int handle(int event) override;

private:
    static void chosenCallback(Fl_Widget*, void* picker);
    std::vector<vetla::platform::SerialPortEntry> shownEntries;
};

class ConnectionDetails : public Fl_Group {
public:
    ConnectionDetails(int x, int y, int width, int height);

    ConnectionDetails(const ConnectionDetails&) = delete;
    ConnectionDetails& operator=(const ConnectionDetails&) = delete;

    // The reason line; an empty reason hides it.
    void showReason(const std::string& reason);
    // The health line.
    void showHealth(const std::string& figures);

    // Called by "Copy": puts the text it returns on the clipboard.
    std::function<std::string()> reportText;

    PortPicker* portPicker() const { return portPickerMenu; }
    Fl_Box* reasonBox() const { return reasonTextBox; }
    Fl_Box* healthBox() const { return healthTextBox; }
    Fl_Button* aboutButton() const { return aboutPushButton; }
    Fl_Button* copyButton() const { return copyPushButton; }

    // What "Copy" puts on the clipboard (both the selection and the clipboard buffers).
    void copyReport();

private:
    static void aboutCallback(Fl_Widget*, void*);
    static void copyCallback(Fl_Widget*, void* details);

    PortPicker* portPickerMenu = nullptr;
    Fl_Box* reasonTextBox = nullptr;
    Fl_Box* healthTextBox = nullptr;
    Fl_Button* aboutPushButton = nullptr;
    Fl_Button* copyPushButton = nullptr;
};

// The About box's text: program version, toolkit version and the licences.
std::string aboutText(const std::string& programVersion, int fltkApiVersion);

// The program's version, as the build gives it.
const char* programVersion();

// Shows the About box.
void showAbout();

} // namespace vetla::gui
