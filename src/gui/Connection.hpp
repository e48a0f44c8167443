// The connection panel: the strip at the top of the window that opens and closes the serial
// port, holds the device's bus address and shows the link status and the device's
// identification (manufacturer, model, serial number).
//
// The panel also owns everything that belongs to the link: the port, the link state and the
// scheduler state. Its handlers only open, close and prepare; all traffic happens in the
// link and scheduler steps, which reach the panel through the public members below.
//
// Grid of the design frame (790 x 130), scaled to the rectangle given to the constructor:
//   [port][Connect][Disconnect][ status            ][auto][addr]
//   [ manufacturer      ][ model             ][ serial number   ]
#pragma once

#include "gui/LabelText.hpp"
#include "gui/LinkTrouble.hpp"
#include "platform/PortNames.hpp"
#include "platform/UartErrors.hpp"
#include "protocol/Link.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Scheduler.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace vetla::gui {

// Highest bus address the address input accepts: the top of the Modbus unicast range, which the
// address search also reaches, so that a reconnect asks the device the search found.
inline constexpr std::uint8_t highestDeviceAddress = 247;

// The address input's rule: one or more decimal digits and nothing else give that number,
// capped at 247; anything else gives 0. Digits beyond the cap are still checked but no longer
// accumulated, so a very long number cannot overflow into a small one.
inline std::uint8_t parseDeviceAddress(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    unsigned value = 0;
    for (const char* character = text; *character != '\0'; ++character) {
        if (*character < '0' || *character > '9') {
            return 0;
        }
        if (value <= highestDeviceAddress) {
            value = value * 10 + static_cast<unsigned>(*character - '0');
        }
    }
    return static_cast<std::uint8_t>(value > highestDeviceAddress ? highestDeviceAddress : value);
}

template <class Uart>
class Connection : public Fl_Group {
public:
    Connection(int x, int y, int width, int height, const char* portName, const char* label, std::uint64_t slots)
        : Fl_Group(0, 0, 790, 130, label)
        , slotCount(slots)
        , slotIndex(slots + 1)
    {
        port.error = vetla::platform::uartError::none;
        vetla::protocol::linkReset(link);
        box(FL_UP_BOX);

        portNameInput = new Fl_Input(10, 10, 120, 50);
        portNameInput->value(portName);
        // Enter in the port box connects, as the Connect button would.
        portNameInput->when(FL_WHEN_ENTER_KEY_ALWAYS);
        portNameInput->callback(portEnteredCallback, this);

        connectPushButton = new Fl_Button(140, 10, 100, 50, "Connect");
        connectPushButton->callback(connectCallback, this);

        disconnectPushButton = new Fl_Button(250, 10, 100, 50, "Disconnect");
        disconnectPushButton->callback(disconnectCallback, this);
        disconnectPushButton->deactivate();

        statusTextBox = new Fl_Box(360, 10, 290, 50);
        statusTextBox->box(FL_DOWN_BOX);

        autoCheckButton = new Fl_Check_Button(660, 10, 60, 50, "auto");
        autoCheckButton->value(1);
        autoCheckButton->callback(autoCallback, this);

        deviceAddressInput = new Fl_Input(730, 10, 50, 50);
        deviceAddressInput->value("00");
        deviceAddressInput->deactivate();

        for (std::size_t index = 0; index < identificationTextBoxes.size(); ++index) {
            const int left = 10 + static_cast<int>(index) * 260;
            identificationTextBoxes[index] = new Fl_Box(left, 70, 250, 50);
            identificationTextBoxes[index]->box(FL_DOWN_BOX);
            refreshIdentification(index);
        }

        end();
        refreshStatus();
        // The group is its own resizable, so this scales every child into the rectangle.
        resize(x, y, width, height);
    }

    ~Connection() override { port.close(); }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // What the link and scheduler steps use (vetla::protocol::SchedulerPanel).
    Uart port{};
    vetla::protocol::LinkState link{};
    std::uint8_t deviceAddress = 0;
    std::uint8_t shownStatus = vetla::platform::uartError::none;
    std::uint64_t slotCount;
    std::uint64_t slotIndex;
    vetla::protocol::Request schedulerRequest{};
    std::array<vetla::protocol::Text, 3> identification{};

    // Finds why the port named in the port box could not be opened, in one line ("" when
    // unknown); set by the shell, which knows the platform.
    std::function<std::string(const std::string& port)> explainOpenFailure;
    // Called whenever the status box has been refreshed, for what is shown beside the panel.
    std::function<void()> statusChanged;
    // Whether the port named in the port box exists now (set by the shell, which knows the
    // platform); without it a failed port is never taken for a port that went away.
    std::function<bool(const std::string& port)> portPresent;

    // Why the last Connect failed, why the device does not answer or why the port stopped, in
    // words ("" after a success, a disconnect, or when unknown); after the port came back, that
    // it did.
    const std::string& openFailureReason() const { return lastOpenFailureReason; }

    // Run by the link right after a write or read closed the port: back to the closed layout,
    // showing why.
    void portFailureRefresh()
    {
        if (connectPushButton == nullptr) {
            return;
        }
        showClosedLayout();
        shownStatus = port.error;
        const std::string portName = portNameInput->value();
        portGone = portPresent && !portPresent(portName);
        if (portGone) {
            // Disconnect stays, to stop waiting for the port.
            startWatching(portReturn);
            disconnectPushButton->activate();
        }
        showReason(portFailureReason(portGone, shownStatus == vetla::platform::uartError::readFailed));
        refreshStatus();
    }

    // Run every main-loop pass: while a port that went away is watched, connects again when it
    // is back under the same name. Returns whether it connected.
    bool stepPortReturn(vetla::protocol::Microseconds now)
    {
        if (!portReturn.watching) {
            return false;
        }
        const std::string portName = portNameInput->value();
        if (!portReturnStep(portReturn, now, [&] { return portPresent && portPresent(portName); })) {
            return false;
        }
        connect();
        if (!port.isOpen()) {
            // A device node that has just come back may not yet carry its group's permission:
            // the open is tried again at the next look, with its reason shown meanwhile.
            portReturn = PortReturnWatch{true, now + portLookPeriod};
            disconnectPushButton->activate();
            return false;
        }
        showReason(reconnectedReason());
        refreshStatus();
        return true;
    }

    // When stepPortReturn next has something to do; never while nothing is watched.
    vetla::protocol::Microseconds portReturnDue() const { return vetla::gui::portReturnDue(portReturn); }

    // Each box shows its text exactly as the device sent it: the label is a copy in which FLTK
    // reads no symbols, while identification[] keeps the text itself for the shell. Setting the
    // label redraws the box.
    void refreshIdentification(std::size_t index)
    {
        identificationTextBoxes[index]->copy_label(labelText(identification[index].data()).c_str());
    }

    bool autoChecked() const { return autoCheckButton->value() != 0; }

    // Run when the identification has found the device: from now on the status says so.
    void uncheckAuto()
    {
        autoCheckButton->value(0);
        if (unansweredIdentifications > 0) {
            showReason(""); // the device answers after all
        }
        refreshStatus();
    }

    // The search moved on to the next address, which the status names too.
    void showDeviceAddress()
    {
        deviceAddressInput->value(std::to_string(deviceAddress).c_str());
        refreshStatus();
    }

    // An identification attempt went unanswered (or was answered with no text).
    void identificationFailed()
    {
        ++unansweredIdentifications;
        if (!autoChecked()) {
            showReason(noAnswerReason(deviceAddress));
        }
        refreshStatus();
    }

    // Failed identification attempts since Connect.
    std::uint64_t unansweredIdentifications = 0;

    // The status box's text: a port failure by name; with the port open, whether the device
    // has answered: "SEARCHING n" while the identification tries address n, "NO_ANSWER" once it
    // has failed at a fixed address, "CONNECTED" once the device has identified itself.
    const char* statusText() const
    {
        if (shownStatus < vetla::platform::uartError::none) {
            return portGone ? "PORT_GONE" : vetla::platform::uartErrorName(shownStatus);
        }
        if (!port.isOpen()) {
            return "NOT_CONNECTED";
        }
        const bool identifying = slotIndex >= slotCount + 2;
        if (!identifying) {
            return "CONNECTED";
        }
        if (unansweredIdentifications > 0 && !autoChecked()) {
            return "NO_ANSWER";
        }
        searchingStatusText = "SEARCHING " + std::to_string(deviceAddress);
        return searchingStatusText.c_str();
    }

    // The widgets, for the shell and for tests that press buttons and read labels.
    Fl_Input* portInput() const { return portNameInput; }
    Fl_Button* connectButton() const { return connectPushButton; }
    Fl_Button* disconnectButton() const { return disconnectPushButton; }
    Fl_Box* statusBox() const { return statusTextBox; }
    Fl_Check_Button* autoButton() const { return autoCheckButton; }
    Fl_Input* addressInput() const { return deviceAddressInput; }
    Fl_Box* identificationBox(std::size_t index) const { return identificationTextBoxes[index]; }

private:
    static void connectCallback(Fl_Widget*, void* panel) { static_cast<Connection*>(panel)->connect(); }
    static void disconnectCallback(Fl_Widget*, void* panel) { static_cast<Connection*>(panel)->disconnect(); }
    static void autoCallback(Fl_Widget*, void* panel) { static_cast<Connection*>(panel)->autoToggled(); }
    static void portEnteredCallback(Fl_Widget*, void* panel)
    {
        auto* connection = static_cast<Connection*>(panel);
        if (connection->connectPushButton->active()) {
            connection->connect();
        }
    }

    void connect()
    {
        if (portNameInput == nullptr || statusTextBox == nullptr || connectPushButton == nullptr) {
            return;
        }
        // A bare device name ("ttyUSB0") means the device of that name in /dev.
        const std::string portName = vetla::platform::openedPortName(portNameInput->value());
        stopWatching(portReturn);
        portGone = false;
        Uart opened = Uart::create(portName.c_str(), vetla::platform::baud57600, vetla::platform::noParity,
            vetla::platform::eightDataBits, vetla::platform::oneStopBit);
        port.close();
        port = std::move(opened);
        shownStatus = port.error;
        // A port that is no terminal fails at its line settings; the reason says so.
        const bool couldNotOpen = shownStatus == vetla::platform::uartError::couldNotOpenDevice
            || shownStatus == vetla::platform::uartError::couldNotGetCommState;
        showReason(couldNotOpen && explainOpenFailure ? explainOpenFailure(portNameInput->value()) : "");
        refreshStatus();

        if (!port.isOpen()) {
            // The status box keeps the failure's name through shownStatus; the port itself
            // goes back to "closed normally" so that the next attempt starts clean.
            port.error = vetla::platform::uartError::none;
            return;
        }
        connectPushButton->deactivate();
        disconnectPushButton->activate();
        deviceAddress = parseDeviceAddress(deviceAddressInput->value());
        showDeviceAddress();
        deviceAddressInput->deactivate();
        autoCheckButton->deactivate();
        unansweredIdentifications = 0;
        link.counters = vetla::protocol::LinkCounters{}; // the health figures of this connection
        vetla::protocol::startIdentification(*this);
        refreshStatus(); // the search begins
    }

    void disconnect()
    {
        if (statusTextBox == nullptr || connectPushButton == nullptr) {
            return;
        }
        // The link is left alone: the scheduler resets it on its next step, seeing the port
        // closed.
        port.close();
        port.error = vetla::platform::uartError::none;
        stopWatching(portReturn);
        portGone = false;
        showClosedLayout();
        shownStatus = vetla::platform::uartError::none;
        showReason("");
        refreshStatus();
    }

    void autoToggled()
    {
        if (autoChecked()) {
            deviceAddressInput->deactivate();
        } else {
            deviceAddressInput->activate();
        }
    }

    void showClosedLayout()
    {
        connectPushButton->activate();
        disconnectPushButton->deactivate();
        autoCheckButton->activate();
        if (!autoChecked()) {
            deviceAddressInput->activate();
        }
    }

    void refreshStatus()
    {
        statusTextBox->copy_label(statusText());
        if (statusChanged) {
            statusChanged();
        }
    }

    // The reason also shows as the status box's tooltip; it may name another program, so it
    // goes through labelText like every outside text.
    void showReason(std::string reason)
    {
        lastOpenFailureReason = std::move(reason);
        statusTextBox->copy_tooltip(lastOpenFailureReason.empty() ? nullptr : labelText(lastOpenFailureReason).c_str());
    }

    Fl_Input* portNameInput = nullptr;
    Fl_Button* connectPushButton = nullptr;
    Fl_Button* disconnectPushButton = nullptr;
    Fl_Box* statusTextBox = nullptr;
    Fl_Check_Button* autoCheckButton = nullptr;
    Fl_Input* deviceAddressInput = nullptr;
    std::array<Fl_Box*, 3> identificationTextBoxes{};
    std::string lastOpenFailureReason;
    mutable std::string searchingStatusText;
    bool portGone = false; // the last port failure was the port going away
    PortReturnWatch portReturn;
};

} // namespace vetla::gui
