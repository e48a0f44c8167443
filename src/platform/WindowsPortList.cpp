// The serial ports of a Windows machine: the system's COM port list in the registry
// (HARDWARE\DEVICEMAP\SERIALCOMM), which every serial driver fills in as its ports appear, each
// value naming the driver's kernel device and holding the COM name.
#include "platform/PortList.hpp"

#include <windows.h>

#include <algorithm>

namespace vetla::platform {

PortListPlaces systemPortListPlaces()
{
    return {};
}

std::vector<SerialPortEntry> listSerialPorts(const PortListPlaces&)
{
    std::vector<SerialPortEntry> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD index = 0;; ++index) {
        char deviceName[256] = {};
        BYTE comName[64] = {};
        DWORD deviceLength = sizeof deviceName;
        DWORD comLength = sizeof comName - 1;
        DWORD type = 0;
        const LONG status = RegEnumValueA(key, index, deviceName, &deviceLength, nullptr, &type, comName, &comLength);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS || type != REG_SZ) {
            continue;
        }
        ports.push_back(windowsPortEntry(reinterpret_cast<const char*>(comName), deviceName));
    }
    RegCloseKey(key);
    // COM2 before COM10: by the number, USB adapters first.
    std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& left, const SerialPortEntry& right) {
        if (left.usbAdapter != right.usbAdapter) {
            return left.usbAdapter;
        }
        return left.port.size() != right.port.size() ? left.port.size() < right.port.size() : left.port < right.port;
    });
    return ports;
}

std::vector<SerialPortEntry> listSerialPorts()
{
    return listSerialPorts(systemPortListPlaces());
}

} // namespace vetla::platform
