// The serial port's error codes with their names, and the line-setting codes with the table of
// supported baud rates. Both port classes (Windows and POSIX) report failures with these codes,
// and the connection panel shows the names verbatim, so the two must never drift apart.
#pragma once

#include "protocol/PortErrors.hpp"

#include <array>
#include <cstdint>

namespace vetla::platform {

// Codes kept in Uart::error: the protocol's port codes, which the link reads.
namespace uartError = protocol::portError;

inline constexpr std::array<const char*, 10> uartErrorNames = {
    "INVALID_BAUDRATE",
    "INVALID_DATA_BITS",
    "INVALID_STOP_BITS",
    "COULD_NOT_OPEN_DEVICE",
    "COULD_NOT_GET_COMM_STATE",
    "COULD_NOT_SET_COMM_STATE",
    "COULD_NOT_SET_COMM_TIMEOUTS",
    "WRITE_FAILED",
    "READ_FAILED",
    "CLOSED",
};
static_assert(uartErrorNames.size() == uartError::none, "one name per failure code");

// The name of an error code, or nullptr for 10 (no error) and above.
inline constexpr const char* uartErrorName(std::uint8_t code)
{
    return code < uartErrorNames.size() ? uartErrorNames[code] : nullptr;
}

// Baud rates for the indices 2..16; -1 marks an index that is rejected.
inline constexpr std::uint8_t firstBaudIndex = 2;
inline constexpr std::array<std::int32_t, 15> baudRates = {
    110,
    -1,
    -1,
    -1,
    300,
    600,
    1200,
    -1,
    2400,
    4800,
    9600,
    19200,
    38400,
    57600,
    115200,
};

// The baud rate of an index, or -1 when the index is not supported. The subtraction wraps
// indices 0 and 1 to large values, so one bound check rejects both ends.
inline constexpr std::int32_t baudRateOf(std::uint8_t index)
{
    const auto offset = static_cast<std::uint8_t>(index - firstBaudIndex);
    return offset < baudRates.size() ? baudRates[offset] : -1;
}

// Line-setting codes above these are rejected.
inline constexpr std::uint8_t largestDataBitsCode = 3; // 0..3 = 5..8 data bits
inline constexpr std::uint8_t largestStopBitsCode = 1; // 0 = one, 1 = two stop bits

// The checks made before any port is touched, in their order: baud index, data bits, stop
// bits. Returns the first failure's code, or uartError::none.
inline constexpr std::uint8_t checkLineSettings(std::uint8_t baud, std::uint8_t dataBits, std::uint8_t stopBits)
{
    if (baudRateOf(baud) == -1) {
        return uartError::invalidBaudrate;
    }
    if (dataBits > largestDataBitsCode) {
        return uartError::invalidDataBits;
    }
    if (stopBits > largestStopBitsCode) {
        return uartError::invalidStopBits;
    }
    return uartError::none;
}

// Parity codes; any other value means no parity.
inline constexpr std::uint8_t evenParity = 0;
inline constexpr std::uint8_t oddParity = 1;

// The device's line, 57600 baud 8N1, in these codes: what Connect opens the port with.
inline constexpr std::uint8_t baud57600 = 15;
inline constexpr std::uint8_t noParity = 2;
inline constexpr std::uint8_t eightDataBits = 3; // 0..3 = 5..8 data bits
inline constexpr std::uint8_t oneStopBit = 0;
static_assert(baudRateOf(baud57600) == 57600);
static_assert(checkLineSettings(baud57600, eightDataBits, oneStopBit) == uartError::none);
static_assert(noParity != evenParity && noParity != oddParity);

} // namespace vetla::platform
