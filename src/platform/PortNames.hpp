// How the port name the user types becomes the name the system opens. "COMn" names the n-th
// serial port on both systems; the rule that recognises it lives here once so that the POSIX
// and the Windows port agree on what counts as "COMn".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vetla::platform {

// n of a name "COMn": upper-case "COM" and the number in decimal digits without a leading zero.
// Up to nine digits keeps n well inside 32 bits. Nothing for any other text.
inline std::optional<std::uint32_t> comPortNumber(std::string_view name)
{
    constexpr std::string_view prefix = "COM";
    const bool plausible = name.size() > prefix.size() && name.size() <= prefix.size() + 9
        && name.substr(0, prefix.size()) == prefix && name[prefix.size()] != '0';
    if (!plausible) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (const char digit : name.substr(prefix.size())) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    return number;
}

// The name Windows opens for a port: the plain DOS names reach only COM1 to COM9, so COM10 and
// above (where USB adapters are often numbered) are opened through the device namespace as
// \\.\COMn. Any other text is opened as typed.
inline std::string windowsDeviceNameOf(const char* port)
{
    const std::string name = port == nullptr ? "" : port;
    const auto number = comPortNumber(name);
    if (number && *number >= 10) {
        return "\\\\.\\" + name;
    }
    return name;
}

// The port name as opened, from what the user typed or chose. On POSIX systems a bare device
// name such as "ttyUSB0" that names a device in `devices` (/dev) means that device; "COMn",
// paths and every other text stay as they are (the port maps "COMn" itself). On Windows every
// name stays as typed.
inline std::string openedPortName(std::string_view typed, const std::string& devices = "/dev")
{
#ifndef _WIN32
    const bool bareName = !typed.empty() && typed.find('/') == std::string_view::npos && !comPortNumber(typed)
        && typed != "." && typed != "..";
    if (bareName) {
        const std::string device = devices + "/" + std::string(typed);
        struct stat info { };
        if (::stat(device.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            return device;
        }
    }
#else
    static_cast<void>(devices);
#endif
    return std::string(typed);
}

} // namespace vetla::platform
