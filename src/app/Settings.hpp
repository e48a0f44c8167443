// What the program remembers between runs: the port, the bus address and its "auto" box, the
// refresh and CSV intervals, the window's place and the folders of both save dialogs. They live
// in FLTK's per-user preferences store (on Linux under $XDG_CONFIG_HOME or ~/.fltk, on Windows
// in the user's application data). A missing, unreadable or damaged store, or a value out of
// range, gives that value's default: remembering is a convenience and never stops the program.
#pragma once

#include <optional>
#include <string>

namespace vetla::app {

struct Settings {
    std::string port = "COM1";
    std::string address = "00";
    bool autoAddress = true;
    int refreshTenths = 2; // the refresh slider's position, 0..9 (0.2: 3 seconds); off is never kept
    int csvInterval = 0;   // index of the CSV interval choice, 0..3 ("3 s")
    std::optional<std::pair<int, int>> windowPosition;
    std::string csvFolder;      // where the CSV log was last saved, "" if never
    std::string errorLogFolder; // where the error log was last saved, "" if never

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The slider's position for "off" (1.0).
inline constexpr int refreshOffTenths = 10;

// Only a running refresh is remembered: one left off would freeze the next session after its
// first reads without a word. With the refresh off, the position the run started with is kept.
inline int refreshTenthsToRemember(int shownTenths, int startedTenths)
{
    return shownTenths >= refreshOffTenths ? startedTenths : shownTenths;
}

// The remembered settings, each one that is missing or invalid taken from `defaults`.
Settings loadSettings(const Settings& defaults);

// Writes them to the store; a store that cannot be written is left as it is.
void saveSettings(const Settings& settings);

} // namespace vetla::app
