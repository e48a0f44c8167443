// The serial ports of a Linux machine. USB adapters appear as ttyUSB* (FTDI, CP210x, PL2303,
// CH340) or ttyACM* (CDC class); udev names them by adapter in /dev/serial/by-id. The kernel
// makes a ttyS* for every possible built-in UART whether one is fitted or not; /sys tells the
// real ones by a non-zero UART type. Simulator links are symbolic links named korvant-sim* that
// lead to a live pseudo-terminal.
#include "platform/PortList.hpp"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vetla::platform {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    const std::unique_ptr<DIR, DirectoryCloser> listing(::opendir(folder.c_str()));
    if (!listing) {
        return names;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    return names;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The number after a device name's prefix ("ttyUSB12" -> 12), or -1 when the rest is no number.
long numberAfter(std::string_view name, std::string_view prefix)
{
    if (!startsWith(name, prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 6) {
        return -1;
    }
    long number = 0;
    for (const char digit : name.substr(prefix.size())) {
        if (digit < '0' || digit > '9') {
            return -1;
        }
        number = number * 10 + (digit - '0');
    }
    return number;
}

std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adapter names by the device they lead to ("ttyUSB0" -> "FTDI FT232R USB UART A50285BI").
std::map<std::string, std::string> adapterNames(const std::string& dev)
{
    std::map<std::string, std::string> names;
    const std::string folder = dev + "/serial/by-id";
    for (const std::string& link : namesIn(folder)) {
        char target[512] = {};
        const ssize_t length = ::readlink((folder + "/" + link).c_str(), target, sizeof target - 1);
        if (length > 0) {
            names.emplace(baseName(std::string(target, static_cast<std::size_t>(length))), adapterNameOf(link));
        }
    }
    return names;
}

bool realUart(const std::string& sys, const std::string& name)
{
    std::ifstream type(sys + "/class/tty/" + name + "/type");
    int uartType = 0;
    return type >> uartType && uartType != 0;
}

bool simulatorLink(const std::string& path, const std::string& name)
{
    // run.sh's link, or one the user placed with --link; never the simulator's own temporary
    // name while it replaces a link ("<link>.korvant-sim-<pid>").
    if (!startsWith(name, "korvant-sim") || name.find(".korvant-sim-") != std::string::npos) {
        return false;
    }
    struct stat link { };
    struct stat target { };
    return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) == 0
        && S_ISCHR(target.st_mode);
}

} // namespace

PortListPlaces systemPortListPlaces()
{
    PortListPlaces places;
    const char* temporary = std::getenv("TMPDIR");
    places.simulatorFolders.push_back(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp");
    if (places.simulatorFolders.front() != "/tmp") {
        places.simulatorFolders.push_back("/tmp");
    }
    return places;
}

std::vector<SerialPortEntry> listSerialPorts(const PortListPlaces& places)
{
    struct Found {
        int group; // 0 USB adapters, 1 built-in ports, 2 simulator links
        long number;
        std::string name;
        SerialPortEntry entry;
    };
    std::vector<Found> found;
    const std::map<std::string, std::string> adapters = adapterNames(places.dev);
    for (const std::string& name : namesIn(places.dev)) {
        const std::string path = places.dev + "/" + name;
        for (const std::string_view prefix : {"ttyUSB", "ttyACM"}) {
            const long number = numberAfter(name, prefix);
            if (number < 0) {
                continue;
            }
            const auto adapter = adapters.find(name);
            const std::string label = adapter != adapters.end() ? adapter->second : "USB serial adapter";
            found.push_back({0, number, name, {path, label + " (" + name + ")", true}});
        }
        const long builtIn = numberAfter(name, "ttyS");
        if (builtIn >= 0 && realUart(places.sys, name)) {
            const std::string label = "Built-in serial port COM" + std::to_string(builtIn + 1) + " (" + name + ")";
            found.push_back({1, builtIn, name, {path, label, false}});
        }
    }
    for (const std::string& folder : places.simulatorFolders) {
        for (const std::string& name : namesIn(folder)) {
            const std::string path = folder + "/" + name;
            if (simulatorLink(path, name)) {
                found.push_back({2, 0, name, {path, "Simulated converter (" + name + ")", false}});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& left, const Found& right) {
        if (left.group != right.group) {
            return left.group < right.group;
        }
        if (left.name.substr(0, 6) != right.name.substr(0, 6)) {
            return left.name < right.name; // ttyACM before ttyUSB
        }
        return left.number != right.number ? left.number < right.number : left.name < right.name;
    });
    std::vector<SerialPortEntry> ports;
    for (Found& entry : found) {
        ports.push_back(std::move(entry.entry));
    }
    return ports;
}

std::vector<SerialPortEntry> listSerialPorts()
{
    return listSerialPorts(systemPortListPlaces());
}

} // namespace vetla::platform
