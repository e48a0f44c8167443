// The "Error" page: the device's error log, twenty counters in four columns of five, with
// "Read Error Log" (the shell fetches the log again) and "Save Error Log" (a text file). Both
// buttons are shown only while a log is shown.
//
//   [AC_Max  ][Freq_Min ][OT5_CURENSENS][Read Error Log]
//   [AC_Min  ][OT1      ][COM-error    ][Over_Current  ]
//   ...          five rows ...
//                                       [Save Error Log]
#pragma once

#include "gui/pages/ErrorLogText.hpp"
#include "gui/widgets/Value.hpp"
#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <FL/Fl_Group.H>

#include <array>
#include <ctime>
#include <functional>
#include <string>

class Fl_Button;
class Fl_Widget;

namespace vetla::gui {

class Error : public Fl_Group {
public:
    Error(int x, int y, int width, int height, std::function<void()> readCallback);
    ~Error() override = default;

    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    // Every answer of the polled error-log request, and an answer of kind None when it is
    // dropped: shows the log, or empties the boxes and hides the buttons.
    void showErrorLog(const vetla::protocol::Response& response);

    // "Save Error Log": the native save dialog, then the log as it was shown when the button was
    // pressed goes to the chosen path (polling goes on while the dialog is open, and a device
    // lost meanwhile would leave the page blank).
    void saveErrorLog();

    // Writes the shown log to path, stamped with the given wall-clock time. On failure shows
    // "Could not write: <path>"; the page is left as it was. Returns whether it was written.
    bool saveErrorLogTo(const std::string& path, std::time_t wallClock);

    std::function<void()> readCallback;
    Fl_Button* saveButton = nullptr;
    Fl_Button* readButton = nullptr;
    std::array<Value*, errorCount> entries{};
    std::string savePath;
    // Written by the shell every pass. The saved file's time stamps are read from the wall
    // clock when saving, so they show local time whatever clock the program runs on.
    vetla::protocol::Microseconds now = 0;
    vetla::protocol::Text manufacturer{};
    vetla::protocol::Text model{};
    vetla::protocol::Text serialNumber{};
    ErrorLog errorLog{};

private:
    std::string errorLogTextAt(std::time_t wallClock) const;
    bool writeErrorLog(const std::string& path, const std::string& text);
    static void onRead(Fl_Widget*, void* page);
    static void onSave(Fl_Widget*, void* page);
};

} // namespace vetla::gui
