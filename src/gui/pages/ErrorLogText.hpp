// The device's error log as the Error page shows it and as it is saved: the twenty error
// names, the text of one counter and the whole saved text. Free of FLTK.
//
// The saved text, nine lines:
//   <model>-<serial>
//   (empty)
//   <time stamp>
//   (empty)
//   five lines of four "name padded to 15: value in 5" items, joined by five spaces;
//   the first four lines end in a line feed, the last in five spaces.
// The writer adds one more line feed after the text.
#pragma once

#include "protocol/Response.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vetla::gui {

inline constexpr std::size_t errorCount = 20;

// In the order of the log's words; the page shows them in four columns of five.
inline constexpr std::array<const char*, errorCount> errorNames{"AC_Max", "AC_Min", "DC_Max", "DC_Min", "Freq_Max",
    "Freq_Min", "OT1", "OT2", "OT3", "OT4-UACDIFF", "OT5_CURENSENS", "COM-error", "Grid-OFF", "Ext.P.Red", "Rds_off",
    "Over_Current", "High_Pac_REL", "SDLATCH", "AVERAGE", "OVERHEAT"};

struct ErrorLogEntry {
    std::uint16_t value = 0;
    bool absent = true;

    friend bool operator==(const ErrorLogEntry&, const ErrorLogEntry&) = default;
};

using ErrorLog = std::array<ErrorLogEntry, errorCount>;

// The log of an answer: present with its twenty words for an ErrorLog answer, else all absent.
ErrorLog errorLogOf(const vetla::protocol::Response& response);

// What an entry's box shows: empty when absent, "----" for 0xFFFF (not available), else the
// unsigned decimal.
std::string errorValueText(ErrorLogEntry entry);

// The saved text without its final line feed; the device texts are written as they are.
std::string errorLogText(
    std::string_view model, std::string_view serialNumber, std::string_view timeStamp, const ErrorLog& log);

} // namespace vetla::gui
