// The names proposed for saved files and the time stamps a person reads in them, in one place.
//
// Time stamps come from the wall clock in local time and are taken as a parameter, so the same
// second gives the same text everywhere (and tests are exact). The device's model and serial
// number go into the proposed names; they are made safe for a file name here, so a device can
// never choose the folder a file lands in. File contents keep those texts as they are.
#pragma once

#include "protocol/Response.hpp"

#include <ctime>
#include <string>
#include <string_view>

namespace vetla::gui {

// Seconds of the wall clock since 1970, as the system keeps them.
std::time_t wallClockNow();

// Local time as in file names: 2024-05-01_13h_45m_10s. Empty if the time cannot be converted.
std::string fileNameStamp(std::time_t wallClock);
// Local time as in file texts: 2024-05-01_13:45:10. Empty if the time cannot be converted.
std::string textStamp(std::time_t wallClock);

// A device text usable inside a file name: path separators, characters Windows forbids in
// names, control characters and ".." become '_'. Other characters (UTF-8 included) stay.
std::string pathSafe(std::string_view deviceText);

// An identification text of the connection panel (model, serial number) up to its terminating
// zero, never past its end.
std::string_view panelText(const vetla::protocol::Text& text);

// "<model>-<serial>-<stamp>.csv"
std::string csvFileName(std::string_view model, std::string_view serialNumber, std::time_t wallClock);
// "Error-<model>-<serial>-<stamp>.txt"
std::string errorLogFileName(std::string_view model, std::string_view serialNumber, std::time_t wallClock);
// "<model>-<serial>-<stamp>.json", a parameter set
std::string parameterSetFileName(std::string_view model, std::string_view serialNumber, std::time_t wallClock);
// "Trend-<model>-<serial>-<stamp><extension>", the trend's picture (".png") or data (".csv")
std::string trendFileName(
    std::string_view model, std::string_view serialNumber, std::time_t wallClock, std::string_view extension);

} // namespace vetla::gui
