// The program's clock on POSIX systems: microseconds of the wall clock since 1970.
#pragma once

#include <cstdint>

namespace vetla::posix {

struct Time {
    static std::int64_t now();
};

} // namespace vetla::posix
