// What the Windows port test and its Linux driver send each other over the pseudo-terminal. The
// bytes include those a cooked line would translate or swallow (newline, carriage return,
// interrupt, flow control, end of file), so only a raw byte pipe passes them unchanged.
#pragma once

#include <array>
#include <cstdint>

namespace vetla::winetest {

// The exchanges: the greeting in one write and the answer read in one piece, then the same
// byte by byte.
inline constexpr int rounds = 2;

// Sent by the port under test.
inline constexpr std::array<std::uint8_t, 10> greeting = {0x00, 0x0A, 0x0D, 0x03, 0x11, 0x13, 0x1A, 0x7F, 0x80, 0xFF};

// Sent back by the driver once the greeting has arrived.
inline constexpr std::array<std::uint8_t, 8> answer = {0xFF, 0x13, 0x11, 0x0D, 0x0A, 0x00, 0x55, 0xAA};

// Bytes nobody asked for: the driver leaves them waiting before the test program starts, which
// the first open must discard, and sends them again right after the answer, for the port's
// discardInput to drop.
inline constexpr std::array<std::uint8_t, 6> stale = {0x01, 0x03, 0x02, 0x4B, 0x56, 0x33};

} // namespace vetla::winetest
