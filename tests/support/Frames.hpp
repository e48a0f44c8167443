// Wire frames as the tests write them: a frame's bytes with the Modbus CRC appended.
#pragma once

#include "protocol/Crc.hpp"

#include <cstdint>
#include <vector>

namespace vetla::test {

using Bytes = std::vector<std::uint8_t>;

// The frame followed by its CRC, low byte first, as it goes on the wire.
inline Bytes withCrc(Bytes frame)
{
    const std::uint16_t crc = protocol::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

} // namespace vetla::test
