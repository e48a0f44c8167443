// The program's clock on POSIX systems: microseconds of a clock that never steps, counted from
// an unspecified start (the system's boot).
#pragma once

#include <cstdint>

namespace vetla::posix {

struct Time {
    static std::int64_t now();
};

} // namespace vetla::posix
