// The line under the refresh slider while the refresh is off: the values on the page are then
// not read again by themselves, so the page says how old they are.
#pragma once

#include "protocol/Time.hpp"

#include <string>

namespace vetla::gui {

// "" while the refresh runs; with it off "Refresh off: values of 14:03:12" for the newest value
// shown (valuesShownAt, wall-clock microseconds), or "Refresh off: no values shown" (0).
std::string refreshNote(bool refreshRuns, vetla::protocol::Microseconds valuesShownAt);

} // namespace vetla::gui
