// The program's clock on Windows: microseconds of a clock that never steps, counted from an
// unspecified start (the system's boot).
#pragma once

#include <cstdint>

namespace vetla::windows {

struct Time {
    static std::int64_t now();
};

} // namespace vetla::windows
