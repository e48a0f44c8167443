// The program's clock on Windows: microseconds of the wall clock since 1970.
#pragma once

#include <cstdint>

namespace vetla::windows {

struct Time {
    static std::int64_t now();
};

} // namespace vetla::windows
