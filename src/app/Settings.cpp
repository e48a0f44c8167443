// Remembered settings through Fl_Preferences; see Settings.hpp. Every value read is checked as
// if it came from outside, because the store is a text file the user (or a crash) may change.
#include "Settings.hpp"

#include <FL/Fl_Preferences.H>

#include <array>
#include <cstddef>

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

bool onlyDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

Settings loadSettings(const Settings& defaults)
{
    Fl_Preferences store(Fl_Preferences::USER, vendor, application);
    Settings settings = defaults;
    const std::string port = readText(store, "port", defaults.port, 255);
    settings.port = port.empty() ? defaults.port : port;
    const std::string address = readText(store, "address", defaults.address, 3);
    settings.address = onlyDigits(address) ? address : defaults.address;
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
