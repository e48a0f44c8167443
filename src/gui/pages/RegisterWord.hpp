// The last step of every To-converter: the formula's result truncated toward zero (not
// rounded) and taken as an unsigned 16-bit register word. The spinners keep every value within
// its editor's range, so the result always fits a 64-bit integer.
#pragma once

#include <cstdint>

namespace vetla::gui {

constexpr std::uint16_t truncatedWord(double value)
{
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(value));
}

} // namespace vetla::gui
