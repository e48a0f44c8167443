// Who else is using a serial device. The port's flock and exclusive flag keep out programs that
// ask for them (a second Korvant); these checks find the programs that take no such lock, such as
// a Modbus poller, whose bytes and answers would otherwise mix with ours on the line.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

namespace vetla::posix {

// Where serial programs leave UUCP-style lock files ("LCK..ttyUSB0" holding the owner's PID).
inline constexpr std::array<const char*, 2> lockFileDirectories = {"/run/lock", "/var/lock"};

// True when a process other than this one holds the device of `descriptor` open, as far as /proc
// lets us see other processes' descriptors (all of them for root, the user's own otherwise).
bool openInAnotherProcess(int descriptor);

// True when one of `directories` holds a lock file for the device at `devicePath` (by its name
// and, for a symbolic link such as /dev/serial/by-id/..., by the name of the device it leads to)
// that names a live process other than this one. A lock of a dead process is stale and ignored.
bool lockedByAnotherProcess(const std::string& devicePath, std::span<const char* const> directories);

// The same checks, naming who: for telling the user why a port could not be opened.
struct LockFileOwner {
    pid_t process = 0;
    std::string lockFile;
};
std::optional<LockFileOwner> lockFileOwner(const std::string& devicePath, std::span<const char* const> directories);
// A process other than this one that holds the device at `devicePath` open, not counting the
// far end of the same pseudo-terminal (as openInAnotherProcess).
std::optional<pid_t> processHoldingDevice(const std::string& devicePath);

} // namespace vetla::posix
