// The value ranges a device answer's one-byte fields must keep. The parser's field table checks
// them as the bytes arrive, the decoder checks the complete record again, and the display texts
// judge a stored answer by them; each rule is written here once so the three cannot drift apart.
//
// Ranges are given as the payload stores the field (0x3E byte 3 arrives as 1..3 and is stored
// less one); the parser's table adds its offset back for the wire.
#pragma once

#include <cstdint>
#include <span>

namespace vetla::protocol {

// An inclusive range of a one-byte field.
struct ByteRange {
    std::uint8_t lowest = 0;
    std::uint8_t highest = 0xFF;

    constexpr bool holds(unsigned value) const { return value >= lowest && value <= highest; }
};

// 0x31 (FactoryValues words 1, 2, 3): the production date, with a two-digit year.
inline constexpr ByteRange factoryDay{1, 31};
inline constexpr ByteRange factoryMonth{1, 12};
inline constexpr ByteRange factoryYear{0, 99};

constexpr bool isValidFactoryDate(unsigned day, unsigned month, unsigned year)
{
    return factoryDay.holds(day) && factoryMonth.holds(month) && factoryYear.holds(year);
}

// 0x33 (Data33 word 4): byte 11 of the answer.
inline constexpr ByteRange data33Byte11{0, 10};

// payload: the words of a Data33 answer, at least five.
constexpr bool isValidData33(std::span<const std::uint16_t> payload)
{
    return data33Byte11.holds(payload[4]);
}

// 0x3E (OperatingData3e words 1, 2, 3, 10, 11): bytes 3 (1..3, stored less one), 4, 5 (the
// module count), 17 and 18 of the answer.
inline constexpr ByteRange operatingByte3{0, 2};
inline constexpr ByteRange operatingByte4{1, 10};
inline constexpr ByteRange operatingModules{1, 32};
inline constexpr ByteRange operatingByte17{0, 3};
inline constexpr ByteRange operatingByte18{0, 15};

// payload: the words of an OperatingData3e answer, at least twelve.
constexpr bool isValidOperatingData(std::span<const std::uint16_t> payload)
{
    return operatingByte3.holds(payload[1]) && operatingByte4.holds(payload[2]) && operatingModules.holds(payload[3])
        && operatingByte17.holds(payload[10]) && operatingByte18.holds(payload[11]);
}

// The exception codes 1..4 an exception answer may carry (stored less one).
inline constexpr ByteRange exceptionCode{1, 4};

} // namespace vetla::protocol
