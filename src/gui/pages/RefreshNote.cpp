// The refresh note; see RefreshNote.hpp.
#include "gui/pages/RefreshNote.hpp"

#include "gui/LocalTime.hpp"

#include <ctime>

namespace vetla::gui {

std::string refreshNote(bool refreshRuns, vetla::protocol::Microseconds valuesShownAt)
{
    if (refreshRuns) {
        return "";
    }
    // A time of zero or below means no value is shown.
    if (valuesShownAt <= 0) {
        return "Refresh off: no values shown";
    }
    // Whole seconds go to localTimeText; if it returns an empty text, the note says "an unknown
    // time".
    const std::string time = localTimeText(static_cast<std::time_t>(valuesShownAt / 1'000'000), "%H:%M:%S");
    return "Refresh off: values of " + (time.empty() ? std::string("an unknown time") : time);
}

} // namespace vetla::gui
