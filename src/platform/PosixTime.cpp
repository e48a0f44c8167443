// Reads CLOCK_MONOTONIC: every deadline, quiet time and period of the program is measured on a
// clock that never steps, so time synchronisation or a user setting the clock cannot stretch
// or cut them. Time stamps that people read take the wall clock separately.
#include "platform/PosixTime.hpp"

#include <time.h>

namespace vetla::posix {

std::int64_t Time::now()
{
    timespec current{};
    clock_gettime(CLOCK_MONOTONIC, &current);
    return static_cast<std::int64_t>(current.tv_sec) * 1'000'000 + current.tv_nsec / 1'000;
}

} // namespace vetla::posix
