// Remembered settings through Fl_Preferences; see Settings.hpp. Every value read is checked as
// if it came from outside, because the store is a text file the user (or a crash) may change.
#include "Settings.hpp"

#include <FL/Fl_Preferences.H>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vetla::app {

namespace {

constexpr const char* vendor = "korvant";
constexpr const char* application = "korvant";
constexpr int positionLimit = 100'000;

// Texts the program puts into an input box or opens as a path: printable, one line, bounded.
bool plausibleText(const std::string& text, std::size_t longest)
{
    if (text.size() > longest) {
        return false;
    }
    for (const char character : text) {
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) {
            return false;
        }
    }
    return true;
}

std::string readText(Fl_Preferences& store, const char* key, const std::string& fallback, std::size_t longest)
{
    if (!store.entryExists(key)) {
        return fallback;
    }
    std::array<char, 1024> buffer{};
    store.get(key, buffer.data(), "", static_cast<int>(buffer.size()));
    const std::string text = buffer.data();
    return plausibleText(text, longest) ? text : fallback;
}

int readNumber(Fl_Preferences& store, const char* key, int fallback, int lowest, int highest)
{
    if (!store.entryExists(key)) {
        return fallback;
    }
    int value = fallback;
    store.get(key, value, fallback);
    return value >= lowest && value <= highest ? value : fallback;
}

// The store is read whole by the toolkit when it is opened: a FIFO there would hold the
// program up before its window shows, a huge file would fill the memory. A settings file is
// well under a kilobyte.
constexpr std::uintmax_t largestStore = 64 * 1024;

// Where the toolkit keeps the store on this system (FLTK 1.3: ~/.fltk, 1.4: the XDG config
// folder, or the older place when a store is there). Windows keeps it in the user's
// application data, where no FIFO can be made.
std::vector<std::filesystem::path> storePaths()
{
    std::vector<std::filesystem::path> paths;
#ifndef _WIN32
    const std::string file = std::string(application) + ".prefs";
    if (const char* home = std::getenv("HOME")) {
        paths.push_back(std::filesystem::path(home) / ".fltk" / vendor / file);
        paths.push_back(std::filesystem::path(home) / ".config" / vendor / file);
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) {
        paths.push_back(std::filesystem::path(config) / vendor / file);
    }
#endif
    return paths;
}

// No store yet, or a small regular file.
bool storeIsSafeToOpen()
{
    for (const auto& path : storePaths()) {
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (status.type() == std::filesystem::file_type::not_found) {
            continue;
        }
        if (status.type() != std::filesystem::file_type::regular
            || std::filesystem::file_size(path, error) > largestStore || error) {
            return false;
        }
    }
    return true;
}

// A Modbus bus address as the address box takes it: 0 to 247, in digits only.
bool busAddress(const std::string& text)
{
    constexpr int highestAddress = 247;
    return !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos
        && std::stoi(text) <= highestAddress;
}

} // namespace

Settings loadSettings(const Settings& defaults)
{
    if (!storeIsSafeToOpen()) {
        return defaults;
    }
    Fl_Preferences store(Fl_Preferences::USER, vendor, application);
    Settings settings = defaults;
    const std::string port = readText(store, "port", defaults.port, 255);
    settings.port = port.empty() ? defaults.port : port;
    const std::string address = readText(store, "address", defaults.address, 3);
    settings.address = busAddress(address) ? address : defaults.address;
    settings.autoAddress = readNumber(store, "auto", defaults.autoAddress ? 1 : 0, 0, 1) == 1;
    settings.refreshTenths = readNumber(store, "refreshTenths", defaults.refreshTenths, 0, refreshOffTenths - 1);
    settings.csvInterval = readNumber(store, "csvInterval", defaults.csvInterval, 0, 3);
    if (store.entryExists("windowX") && store.entryExists("windowY")) {
        const int x = readNumber(store, "windowX", positionLimit + 1, -positionLimit, positionLimit);
        const int y = readNumber(store, "windowY", positionLimit + 1, -positionLimit, positionLimit);
        if (x <= positionLimit && y <= positionLimit) {
            settings.windowPosition = std::pair{x, y};
        }
    }
    settings.csvFolder = readText(store, "csvFolder", defaults.csvFolder, 4096);
    settings.errorLogFolder = readText(store, "errorLogFolder", defaults.errorLogFolder, 4096);
    return settings;
}

void saveSettings(const Settings& settings)
{
    if (!storeIsSafeToOpen()) {
        return;
    }
    Fl_Preferences store(Fl_Preferences::USER, vendor, application);
    store.set("port", settings.port.c_str());
    store.set("address", settings.address.c_str());
    store.set("auto", settings.autoAddress ? 1 : 0);
    store.set("refreshTenths", settings.refreshTenths);
    store.set("csvInterval", settings.csvInterval);
    if (settings.windowPosition) {
        store.set("windowX", settings.windowPosition->first);
        store.set("windowY", settings.windowPosition->second);
    }
    store.set("csvFolder", settings.csvFolder.c_str());
    store.set("errorLogFolder", settings.errorLogFolder.c_str());
    store.flush();
}

} // namespace vetla::app
