// Layout of a protocol fuzzer input, shared by the harness and the seed generator.
//
//   byte 0      request kind (taken modulo 15)
//   bytes 1..8  request payload
//   byte 9      device address
//   byte 10     flags (below)
//   then pairs  (time code, line byte): the clock moves by the time code, then the line byte
//               reaches the codec in one step
#pragma once

#include "protocol/Time.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vetla::protocol::fuzzing {

inline constexpr std::size_t headerSize = 11;

enum Flag : std::uint8_t {
    // Append the correct CRC of the bytes received since the request after the last pair.
    appendCrc = 0x01,
    // Reset the codec on every error, as the link does; otherwise wait out the error hold.
    resetOnError = 0x02,
};

// Time codes above the plain steps do something special.
inline constexpr std::uint8_t oneMicrosecond = 250;
inline constexpr std::uint8_t errorHold = 251;
inline constexpr std::uint8_t pastErrorHold = 252;
inline constexpr std::uint8_t pastGap = 253;
// Feed the correct CRC of the bytes received so far before this pair's byte.
inline constexpr std::uint8_t insertCrc = 254;
inline constexpr std::uint8_t pastResponseTimeout = 255;

inline constexpr Microseconds plainStep = 500; // time codes 0..249 move by code * 500 µs

// The time a code moves the clock by; the CRC code does not move it.
constexpr Microseconds timeOf(
    std::uint8_t code, Microseconds gapTimeout, Microseconds responseTimeout, Microseconds errorHoldTime)
{
    switch (code) {
    case oneMicrosecond:
        return 1;
    case errorHold:
        return errorHoldTime;
    case pastErrorHold:
        return errorHoldTime + 1;
    case pastGap:
        return gapTimeout + 1;
    case insertCrc:
        return 0;
    case pastResponseTimeout:
        return responseTimeout + 1;
    default:
        return code * plainStep;
    }
}

} // namespace vetla::protocol::fuzzing
