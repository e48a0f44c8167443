// Finding the other users of a serial device from what the system shows, without ever waiting:
// lock files are opened without blocking and read only when they are plain files (a lock
// directory is writable by everyone, so a FIFO placed there must not stall the open), and only
// descriptors that lead into /dev are examined, so a file on a hung network mount held by some
// other process cannot stall it either.
//
// A process that holds the master side of the same pseudo-terminal is the other end of the
// line, not a rival: socat, the usual way to reach a serial server on the network or to cable
// two programs together, keeps both ends of its pseudo-terminals open. Linux names the
// terminal a master descriptor leads to as "tty-index" in /proc/<pid>/fdinfo.
#include "platform/PosixPortUsers.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace vetla::posix {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// A process ID written in decimal, with nothing else but the spaces and the newline around it
// that lock files pad it with.
std::optional<pid_t> processIdOf(std::string_view text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return std::nullopt;
    }
    long value = 0;
    std::size_t position = begin;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        value = value * 10 + (text[position] - '0');
        if (value > INT_MAX) {
            return std::nullopt;
        }
    }
    const bool onlyDigits = position > begin && text.find_first_not_of(" \t\r\n", position) == std::string_view::npos;
    if (!onlyDigits || value == 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(value);
}

bool alive(pid_t process)
{
    // EPERM: the process exists but belongs to another user.
    return ::kill(process, 0) == 0 || errno == EPERM;
}

// The owner named in a lock file, if it is a plain file that names one.
std::optional<pid_t> lockOwner(const std::string& path)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file == -1) {
        return std::nullopt;
    }
    struct stat info { };
    char text[32] = {};
    ssize_t length = -1;
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
        length = ::read(file, text, sizeof text - 1);
    }
    ::close(file);
    if (length <= 0) {
        return std::nullopt;
    }
    return processIdOf(std::string_view(text, static_cast<std::size_t>(length)));
}

std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Pseudo-terminal slaves are numbered anew in each devpts instance (every container has its
// own), so for them the same device number means the same device only on the same instance.
bool isPseudoTerminalSlave(dev_t device)
{
    const unsigned int number = major(device);
    return number >= 136 && number <= 143; // UNIX98_PTY_SLAVE_MAJOR and the seven after it
}

// The N of /dev/pts/N: the slave majors count on from 136 in steps of 256 minors.
unsigned int slaveIndex(dev_t device)
{
    return (major(device) - 136) * 256 + minor(device);
}

// The terminal index in the fdinfo text of a pseudo-terminal master, if it shows one.
std::optional<unsigned int> ttyIndexIn(std::string_view fdinfo)
{
    constexpr std::string_view key = "tty-index:";
    const auto at = fdinfo.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto begin = fdinfo.find_first_not_of(" \t", at + key.size());
    if (begin == std::string_view::npos || fdinfo[begin] < '0' || fdinfo[begin] > '9') {
        return std::nullopt;
    }
    unsigned long value = 0;
    for (std::size_t position = begin; position < fdinfo.size() && fdinfo[position] >= '0' && fdinfo[position] <= '9';
         ++position) {
        value = value * 10 + static_cast<unsigned long>(fdinfo[position] - '0');
        if (value > UINT_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<unsigned int>(value);
}

// The terminal index of descriptor `name` of a process, if it is a pseudo-terminal master.
std::optional<unsigned int> masterIndexOf(const std::string& processPath, int descriptors, const char* name)
{
    char leadsTo[16] = {};
    const ssize_t length = ::readlinkat(descriptors, name, leadsTo, sizeof leadsTo - 1);
    const std::string_view target(leadsTo, length > 0 ? static_cast<std::size_t>(length) : 0);
    if (target != "/dev/ptmx" && target != "/dev/pts/ptmx") {
        return std::nullopt;
    }
    const int file = ::open((processPath + "/fdinfo/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file == -1) {
        return std::nullopt;
    }
    char text[512] = {};
    const ssize_t read = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (read <= 0) {
        return std::nullopt;
    }
    return ttyIndexIn(std::string_view(text, static_cast<std::size_t>(read)));
}

bool sameDevice(const struct stat& target, const struct stat& candidate)
{
    if (!S_ISCHR(candidate.st_mode) || candidate.st_rdev != target.st_rdev) {
        return false;
    }
    return !isPseudoTerminalSlave(target.st_rdev) || candidate.st_dev == target.st_dev;
}

// Whether one of the descriptors of a process (/proc/<pid>) leads to the target, and the
// process is not the line's other end, holding the master side of the same pseudo-terminal.
bool holdsAsRival(const std::string& processPath, const struct stat& target)
{
    const int descriptors = ::open((processPath + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptors == -1) {
        return false; // gone meanwhile, or another user's process that we may not look into
    }
    const Directory listing(::fdopendir(descriptors));
    if (!listing) {
        ::close(descriptors);
        return false;
    }
    const bool pseudoTerminal = isPseudoTerminalSlave(target.st_rdev);
    bool holdsTarget = false;
    bool holdsMaster = false;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        // Only the start of the target matters; readlink truncates the rest.
        char leadsTo[8] = {};
        const ssize_t length = ::readlinkat(descriptors, entry->d_name, leadsTo, sizeof leadsTo);
        if (length < 5 || std::string_view(leadsTo, 5) != "/dev/") {
            continue;
        }
        struct stat held { };
        if (::fstatat(descriptors, entry->d_name, &held, 0) == 0 && sameDevice(target, held)) {
            holdsTarget = true;
        } else if (pseudoTerminal && !holdsMaster) {
            holdsMaster = masterIndexOf(processPath, descriptors, entry->d_name) == slaveIndex(target.st_rdev);
        }
    }
    return holdsTarget && !holdsMaster;
}

} // namespace

bool openInAnotherProcess(int descriptor)
{
    struct stat target { };
    if (::fstat(descriptor, &target) != 0 || !S_ISCHR(target.st_mode)) {
        return false;
    }
    const Directory processes(::opendir("/proc"));
    if (!processes) {
        return false; // no /proc: nothing to see
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(processes.get())) {
        const auto process = processIdOf(entry->d_name);
        if (!process || *process == self) {
            continue;
        }
        if (holdsAsRival("/proc/" + std::string(entry->d_name), target)) {
            return true;
        }
    }
    return false;
}

bool lockedByAnotherProcess(const std::string& devicePath, std::span<const char* const> directories)
{
    return lockFileOwner(devicePath, directories).has_value();
}

std::optional<LockFileOwner> lockFileOwner(const std::string& devicePath, std::span<const char* const> directories)
{
    std::vector<std::string> names = {baseName(devicePath)};
    if (char* resolved = ::realpath(devicePath.c_str(), nullptr)) {
        const std::string deviceName = baseName(resolved);
        std::free(resolved);
        if (deviceName != names.front()) {
            names.push_back(deviceName);
        }
    }
    const pid_t self = ::getpid();
    for (const char* directory : directories) {
        for (const std::string& name : names) {
            const std::string path = std::string(directory) + "/LCK.." + name;
            const auto owner = lockOwner(path);
            if (owner && *owner != self && alive(*owner)) {
                return LockFileOwner{*owner, path};
            }
        }
    }
    return std::nullopt;
}

std::optional<pid_t> processHoldingDevice(const std::string& devicePath)
{
    struct stat target { };
    if (::stat(devicePath.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) {
        return std::nullopt;
    }
    const Directory processes(::opendir("/proc"));
    if (!processes) {
        return std::nullopt;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(processes.get())) {
        const auto process = processIdOf(entry->d_name);
        if (process && *process != self && holdsAsRival("/proc/" + std::string(entry->d_name), target)) {
            return process;
        }
    }
    return std::nullopt;
}

} // namespace vetla::posix
