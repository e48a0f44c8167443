// The serial ports of this machine, with names a technician recognises, for the port picker.
// The POSIX twin reads /dev (and /sys for which built-in ports are real UARTs); the Windows twin
// reads the system's COM port list. Neither opens a port, so listing never disturbs a device
// or another program that uses one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vetla::platform {

struct SerialPortEntry {
    std::string port;        // what goes into the port box and is opened
    std::string label;       // what the picker shows
    bool usbAdapter = false; // a USB serial adapter: the first one is proposed on a first start

    friend bool operator==(const SerialPortEntry&, const SerialPortEntry&) = default;
};

// Where the POSIX listing looks; tests point it at a fake tree.
struct PortListPlaces {
    std::string dev = "/dev";
    std::string sys = "/sys";
    // Folders where korvant-sim's pseudo-terminal links are found (its --link, as run.sh
    // places it in $TMPDIR).
    std::vector<std::string> simulatorFolders;
};

// The places of this machine: /dev, /sys, and $TMPDIR (or /tmp) for simulator links.
PortListPlaces systemPortListPlaces();

// USB adapters first (in the kernel's numbering), then the built-in ports, then simulator links.
std::vector<SerialPortEntry> listSerialPorts(const PortListPlaces& places);
std::vector<SerialPortEntry> listSerialPorts();

// The adapter's name in a /dev/serial/by-id entry, e.g. "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
// gives "FTDI FT232R USB UART A50285BI".
std::string adapterNameOf(std::string_view byIdName);

// The picker's label for a Windows COM port from its kernel device name in the system's list,
// e.g. ("COM5", "\Device\VCP0") gives "COM5 - USB serial adapter".
SerialPortEntry windowsPortEntry(std::string_view comName, std::string_view deviceName);

// The port a first start proposes: the first USB adapter, else the given default.
std::string proposedPort(const std::vector<SerialPortEntry>& ports, const std::string& fallback);

} // namespace vetla::platform
