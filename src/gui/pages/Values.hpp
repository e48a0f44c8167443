// The "Values" page: the device's live values in 17 value boxes and five status lamps, the
// refresh control ("Refreshinterval" slider, "Get values once") and the CSV logging controls.
//
// The page does no device traffic. The shell installs two hooks (the refresh and CSV periods
// go to sliderCallback, "Get values once" calls sendCallback), writes the identification
// texts and the time into it on every main-loop pass, and its display callbacks fill the
// boxes and lamps.
//
// Grid: cells 65 pixels high, four to a row; cell n at column n mod 4, row n div 4 + 1.
//   row 0      [Get values once] [======= Refreshinterval =======] [ 3]
//                                 [ Refresh off: values of 14:03 ]   (only while off)
//   rows 1-5   values 0..16 in cells 0..16
//   row 5/6    LEDs 0..3 in cells 20..23
//   row 6      LED 4 in cell 24, "Trend" in cell 25, the CSV interval in cell 26, the CSV button
//              in cell 27
#pragma once

#include "gui/pages/CsvLog.hpp"
#include "gui/pages/CsvLogFile.hpp"
#include "gui/pages/ValueBoxes.hpp"
#include "gui/widgets/Led.hpp"
#include "gui/widgets/Value.hpp"
#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <FL/Fl_Group.H>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Slider;

namespace vetla::gui {

class Values : public Fl_Group {
public:
    using Microseconds = vetla::protocol::Microseconds;
    // Called with (refresh period, CSV period); `never` means off.
    using SliderCallback = std::function<void(const Microseconds&, const Microseconds&)>;
    using SendCallback = std::function<void()>;
    using TrendCallback = std::function<void()>;

    Values(int x, int y, int width, int height);

    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;

    // Derives the refresh period from the slider, shows it (or "off" with "Get values once")
    // and hands (refresh period, csvPeriod) to sliderCallback.
    void applyRefreshInterval();

    // The AC voltage box shows the first phase with a non-zero reading, else the first with
    // any text, else phase A.
    void setPhase(std::size_t phase, std::string_view text, const char* unit);
    // A value box (a liveValue index) shows text with unit; an empty text hides the box.
    void showValue(std::size_t box, std::string_view text, const char* unit);
    // A status lamp (a statusLed index) lit or dark; without a state its lamp is hidden.
    void showLamp(std::size_t lamp, std::optional<bool> lit);
    // The two "Op.State" boxes: the state's name and its number (kept in opStateDigits).
    void showOperatingState(const char* name, const std::array<char, 3>& digits);
    void clearOperatingState();

    // The CSV button: while logging is off, the save dialog (proposed name from the model, the
    // serial number and the wall clock) and, unless cancelled, startCsvLoggingTo with the
    // chosen path; while logging runs, stopCsvLogging.
    void toggleCsvLogging();

    // Writes the header line into path (replacing the file) and starts logging with the period
    // of the interval choice. A file that cannot be written shows "Could not write: <path>"
    // and logging stays off; returns whether it started. firstRow is the row as the boxes
    // showed it when Start was pressed, written as the first row; without it the first row
    // reads the boxes at the first pass.
    bool startCsvLoggingTo(const std::string& path, std::optional<std::string> firstRow = std::nullopt);
    void stopCsvLogging();

    // Called every main-loop pass after `now` is set: appends a row when one is due (the first
    // pass after the start, then once more than a period has passed since the last attempt).
    // At most one row per pass, and no rows to catch up after a late pass.
    void logCsvRowIfDue();
    // When the next CSV row is due (0: at once); never while no log runs.
    Microseconds nextCsvRowAt() const { return csvRowDueAt(csvLastWrite, csvPeriod); }

    // "Trend": calls trendCallback.
    Fl_Button* trend() const { return trendButton; }

    struct Phase {
        const char* unit = nullptr;
        std::string text;
    };

    Fl_Slider* refreshSlider = nullptr;
    Fl_Box* refreshText = nullptr;
    // Under the slider while the refresh is off: how old the values shown are.
    Fl_Box* refreshNoteBox = nullptr;
    Fl_Button* getOnceButton = nullptr;
    Fl_Choice* csvIntervalChoice = nullptr;
    std::array<Value*, liveValue::count> liveValues{};
    std::array<Led*, statusLed::count> leds{};
    Fl_Button* csvButton = nullptr;
    std::array<char, 3> opStateDigits{};
    SliderCallback sliderCallback;
    SendCallback sendCallback;
    // Installed by the shell: opens the trend window.
    TrendCallback trendCallback;
    std::array<char, 4> refreshTextBuffer{};
    Microseconds now = 0; // time of the current main-loop pass, for durations only
    Microseconds csvLastWrite = 0;
    Microseconds csvPeriod = vetla::protocol::never;
    std::string csvPath;
    std::array<Phase, 3> phases{};
    vetla::protocol::Text manufacturer{};
    vetla::protocol::Text model{};
    vetla::protocol::Text serialNumber{};

private:
    static void sliderMoved(Fl_Widget*, void* page);
    void showRefreshNote();

    bool refreshRuns = true;
    Microseconds valuesShownAt = 0; // when a live value was last shown
    static void getOncePressed(Fl_Widget*, void* page);
    static void csvPressed(Fl_Widget*, void* page);
    static void trendPressed(Fl_Widget*, void* page);

    // The first row, taken when Start was pressed: while the save dialog is open the link is
    // not served, and a read it cut off would otherwise blank a value in that row.
    std::optional<std::string> csvFirstRow;
    // The CSV file's writes and the sign on csvButton while rows fail.
    std::unique_ptr<CsvLogFile> csvFile;
    // "Trend", beside the CSV log's controls in the free cell of their row.
    Fl_Button* trendButton = nullptr;
};

} // namespace vetla::gui
