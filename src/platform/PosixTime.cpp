// Reads CLOCK_REALTIME: the program's times are wall-clock times, shown and logged as such.
#include "platform/PosixTime.hpp"

#include <time.h>

namespace vetla::posix {

std::int64_t Time::now()
{
    timespec current{};
    clock_gettime(CLOCK_REALTIME, &current);
    return static_cast<std::int64_t>(current.tv_sec) * 1'000'000 + current.tv_nsec / 1'000;
}

} // namespace vetla::posix
