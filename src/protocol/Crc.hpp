// Modbus RTU CRC-16: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
// On the wire the low byte goes first.
#pragma once

#include <cstdint>
#include <span>

namespace vetla::protocol {

inline constexpr std::uint16_t crcInitial = 0xFFFF;

// Runs one byte through the CRC.
constexpr std::uint16_t crcUpdate(std::uint16_t crc, std::uint8_t byte)
{
    crc = static_cast<std::uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit) {
        const bool lowBitSet = (crc & 1u) != 0;
        crc = static_cast<std::uint16_t>(crc >> 1);
        if (lowBitSet) {
            crc = static_cast<std::uint16_t>(crc ^ 0xA001u);
        }
    }
    return crc;
}

constexpr std::uint16_t crc16(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = crcInitial;
    for (const std::uint8_t byte : bytes) {
        crc = crcUpdate(crc, byte);
    }
    return crc;
}

} // namespace vetla::protocol
