// The names of the port list that do not depend on the system: the adapter names in udev's
// by-id links, the labels of Windows COM ports, and which port a first start proposes.
#include "platform/PortList.hpp"

#include <array>

namespace vetla::platform {

std::string adapterNameOf(std::string_view byIdName)
{
    std::string_view name = byIdName;
    for (const std::string_view bus : {"usb-", "pci-", "platform-"}) {
        if (name.substr(0, bus.size()) == bus) {
            name.remove_prefix(bus.size());
            break;
        }
    }
    // udev ends the name with the interface ("-if00") and, for multi-port chips, the port.
    const auto interface = name.rfind("-if");
    if (interface != std::string_view::npos && interface > 0) {
        name = name.substr(0, interface);
    }
    std::string readable;
    for (const char character : name) {
        readable.push_back(character == '_' ? ' ' : character);
    }
    return readable;
}

SerialPortEntry windowsPortEntry(std::string_view comName, std::string_view deviceName)
{
    // Kernel device names of the common USB serial drivers (FTDI, Silicon Labs, Prolific, WCH,
    // the USB CDC class driver); the built-in UART driver names its ports \Device\SerialN.
    constexpr std::array<std::string_view, 6> usbDrivers = {"VCP", "USBSER", "Silabser", "Prolific", "CH341", "wch"};
    bool usb = false;
    for (const std::string_view driver : usbDrivers) {
        if (deviceName.find(driver) != std::string_view::npos) {
            usb = true;
        }
    }
    const bool builtIn = deviceName.find("\\Device\\Serial") == 0;
    std::string label(comName);
    if (usb) {
        label += " - USB serial adapter";
    } else if (builtIn) {
        label += " - built-in serial port";
    }
    return {std::string(comName), label, usb};
}

std::string proposedPort(const std::vector<SerialPortEntry>& ports, const std::string& fallback)
{
    for (const SerialPortEntry& entry : ports) {
        if (entry.usbAdapter) {
            return entry.port;
        }
    }
    return fallback;
}

} // namespace vetla::platform
