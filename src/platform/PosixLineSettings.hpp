// How the POSIX port turns the line-setting codes into termios settings. Kept apart from the port
// so a test can check every field: a pseudo-terminal forces 8 data bits and no parity whatever
// it is asked, so only a real serial port would show them.
#pragma once

#include <cstdint>
#include <termios.h>

namespace vetla::posix {

// Raw bytes at the rate of the baud index, with the given data bits, parity and stop bits and no
// flow control; reads return at once with what has arrived. The codes must already have been
// checked.
void applyLineSettings(
    termios& settings, std::uint8_t baud, std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits);

} // namespace vetla::posix
