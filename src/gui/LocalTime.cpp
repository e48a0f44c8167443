// Local time as text; see LocalTime.hpp.
#include "gui/LocalTime.hpp"

#include <array>

namespace vetla::gui {

std::string localTimeText(std::time_t wallClock, const char* pattern)
{
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &wallClock) != 0) {
        return {};
    }
#else
    if (localtime_r(&wallClock, &local) == nullptr) {
        return {};
    }
#endif
    std::array<char, 64> buffer{};
    // strftime returns 0 when the text and its terminator do not fit in 64 chars, so the result is
    // then empty too.
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), pattern, &local);
    return std::string(buffer.data(), length);
}

} // namespace vetla::gui
