// Times in the protocol are signed microseconds of the wall clock since 1970.
#pragma once

#include <cstdint>
#include <limits>

namespace vetla::protocol {

using Microseconds = std::int64_t;

// "Never" or "off".
inline constexpr Microseconds never = std::numeric_limits<Microseconds>::max();

} // namespace vetla::protocol
