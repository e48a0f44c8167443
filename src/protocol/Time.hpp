// Times in the protocol are signed microseconds of a clock that never steps (Time::now of the
// platform), counted from an unspecified start. Only differences and comparisons of them mean
// anything; the protocol never reads a clock itself, every step takes `now` from its caller.
#pragma once

#include <cstdint>
#include <limits>

namespace vetla::protocol {

using Microseconds = std::int64_t;

// "Never" or "off".
inline constexpr Microseconds never = std::numeric_limits<Microseconds>::max();

} // namespace vetla::protocol
