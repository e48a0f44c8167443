// Why a port could not be opened, in words a technician can act on. The port itself reports
// only "COULD_NOT_OPEN_DEVICE"; after such a failure the program looks once more, without
// disturbing anyone, and names the cause: no such port, no permission (with the command that
// grants it), a program holding the port, a lock file left by one, or no serial port at all.
#pragma once

#include <cstdint>
#include <string>

namespace vetla::platform {

enum class OpenProblem : std::uint8_t {
    Unknown,
    NoSuchPort,
    PermissionDenied,
    InUse,
    Locked,
    NotASerialPort, // a regular file, /dev/null, a folder: opened, but no serial line
};

struct OpenFailure {
    OpenProblem problem = OpenProblem::Unknown;
    std::string port{};     // the device as opened, e.g. /dev/ttyUSB0 or COM3
    std::string group{};    // PermissionDenied: the device's group, a name or else its number ("" if unknown)
    long process = 0;       // InUse, Locked: the holder's process id, 0 if unknown
    std::string program{};  // its name, "" if unknown
    std::string lockFile{}; // Locked: the lock file's path
    std::string detail{};   // Unknown: the system's own words, if any

    friend bool operator==(const OpenFailure&, const OpenFailure&) = default;
};

// The reason in one short line; empty when nothing is known.
std::string openFailureReason(const OpenFailure& failure);

// Looks at the port named as in the port box (after the failed open) and finds the cause.
OpenFailure diagnoseOpenFailure(const std::string& portName);

// Whether the port named as in the port box exists now (an adapter pulled out takes its device
// with it). Looks without opening it.
bool portPresent(const std::string& portName);

} // namespace vetla::platform
