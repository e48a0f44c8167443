// The window of a compare or a restore: one row per parameter of the page with its value in
// the file and on the device, the differing ones coloured; for a restore a tick per row (the
// differing ones ticked), a result column, progress, a summary and the reminder to store the
// values in the EEPROM, with the Commands page a click away.
//
//   [notice: which file, which device, what is missing or unknown          ]
//   [x] Parameter              In the file     On the device   Result
//   [x] UDCLOW                 48.0 V          52.0 V          confirmed
//   [x] UDCSTART               50.0 V          not read back   not confirmed: read it again [Read]
//   ...
//   [progress                                                              ]
//   [summary and reminder                                                  ]
//   [Restore ticked] [Open Commands page]                         [Close]
#pragma once

#include "SetCompare.hpp"

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>
#include <vector>

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Progress;
class Fl_Scroll;
class Fl_Widget;

namespace vetla::gui::sets {

class SetTableWindow : public Fl_Double_Window {
public:
    enum class Mode : std::uint8_t { Compare, Restore };

    SetTableWindow(Mode mode, const std::vector<CompareRow>& rows, const std::string& notice);
    ~SetTableWindow() override;

    SetTableWindow(const SetTableWindow&) = delete;
    SetTableWindow& operator=(const SetTableWindow&) = delete;

    Mode mode() const { return shownMode; }
    // One flag per row; rows that cannot be restored are never ticked.
    std::vector<bool> ticked() const;
    void setTicked(std::size_t row, bool tick);
    // A result that leaves the device's value unknown also says so in the device column and
    // shows the row's "Read".
    void setResult(std::size_t row, WriteResult result);
    // The device's value after a restore's read-back.
    void setDeviceText(std::size_t row, const std::string& text);
    void setProgress(std::size_t done, std::size_t total);
    // While a restore runs the ticks, Restore and Close are inactive.
    void setRestoring(bool restoring);
    // The restore's summary and the EEPROM reminder with the button to the Commands page.
    void showSummary(const std::string& summary);
    // The connection ended while the window was open: its device values are of a device that
    // may no longer be there, so Restore is no longer offered.
    void showStale();

    std::size_t rowCount() const { return rowWidgets.size(); }
    std::string rowText(std::size_t row) const; // "name | file | device | result", for tests
    bool rowDiffers(std::size_t row) const { return rowWidgets[row].differs; }
    const std::string& summaryText() const { return summary; }
    Fl_Button* restoreButton() const { return restore; }
    Fl_Button* commandsButton() const { return commands; }
    Fl_Button* closeButton() const { return close; }
    // The row's "Read", shown while its result leaves the device's value unknown.
    Fl_Button* readAgainButton(std::size_t row) const { return rowWidgets[row].readAgain; }

    std::function<void()> onRestore;                  // "Restore ticked"
    std::function<void()> onShowCommands;             // "Open Commands page"
    std::function<void(std::size_t row)> onReadAgain; // a row's "Read"

private:
    struct RowWidgets {
        Fl_Check_Button* tick = nullptr;
        Fl_Box* name = nullptr;
        Fl_Box* file = nullptr;
        Fl_Box* device = nullptr;
        Fl_Box* result = nullptr;
        Fl_Button* readAgain = nullptr;
        bool differs = false;
        bool restorable = false;
    };

    static void restorePressed(Fl_Widget*, void* data);
    static void commandsPressed(Fl_Widget*, void* data);
    static void readAgainPressed(Fl_Widget* button, void* data);
    static void closePressed(Fl_Widget*, void* data);

    Mode shownMode;
    bool restoring = false;
    bool restoreSummarised = false;
    std::string summary;
    Fl_Box* noticeBox = nullptr;
    Fl_Scroll* scroll = nullptr;
    std::vector<RowWidgets> rowWidgets;
    Fl_Progress* progress = nullptr;
    Fl_Box* summaryBox = nullptr;
    Fl_Button* restore = nullptr;
    Fl_Button* commands = nullptr;
    Fl_Button* close = nullptr;
};

} // namespace vetla::gui::sets
