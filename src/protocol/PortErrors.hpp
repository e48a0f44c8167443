// The codes a serial port keeps in its `error` member: why it failed or closed, or none. The
// link reads them through its port concept; both port classes set them and the connection
// panel shows their names (platform/UartErrors.hpp), so they have this one home.
#pragma once

#include <cstdint>

namespace vetla::protocol {

// 0..9 name a failure; 10 means no error.
namespace portError {
inline constexpr std::uint8_t invalidBaudrate = 0;
inline constexpr std::uint8_t invalidDataBits = 1;
inline constexpr std::uint8_t invalidStopBits = 2;
inline constexpr std::uint8_t couldNotOpenDevice = 3;
inline constexpr std::uint8_t couldNotGetCommState = 4;
inline constexpr std::uint8_t couldNotSetCommState = 5;
inline constexpr std::uint8_t couldNotSetCommTimeouts = 6;
inline constexpr std::uint8_t writeFailed = 7;
inline constexpr std::uint8_t readFailed = 8;
inline constexpr std::uint8_t closed = 9; // A name only: no operation sets it.
inline constexpr std::uint8_t none = 10;
} // namespace portError

} // namespace vetla::protocol
