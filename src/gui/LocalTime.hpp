// Local time as text, for the time stamps of file names, file texts and the trend's clock.
#pragma once

#include <ctime>
#include <string>

namespace vetla::gui {

// The wall-clock second wallClock in local time, written with strftime's pattern (a literal of
// this program). Empty if the time cannot be converted.
std::string localTimeText(std::time_t wallClock, const char* pattern);

} // namespace vetla::gui
