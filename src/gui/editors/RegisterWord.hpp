// The last step of every To-converter and of the Commands page's set point: which register word a
// formula's result stands for.
//
// The result is measured in register steps, so one rule serves every conversion. A result
// within a thousandth of a step of a whole word is that word: it is the value the field shows
// for the word, carried a hair off by binary floating point (20.4 s / 0.08 is
// 254.99999999999997, but 20.4 is what word 255 shows; the spinner's arrows add 0.1 in binary
// too). Any other result is truncated toward zero (4.35 V is 43.5 tenths: word 43). A thousandth
// of a step lies far above those errors (below a millionth of a step over the whole word range)
// and far below any fraction a user means by typing more decimals.
#pragma once

#include <cmath>
#include <cstdint>

namespace vetla::gui {

inline constexpr double wordTolerance = 0.001;

// The whole word the result stands for, as a double (not yet limited to 16 bits).
inline double wholeWord(double result)
{
    const double nearest = std::round(result);
    return std::fabs(result - nearest) <= wordTolerance ? nearest : std::trunc(result);
}

// The register word of a To-converter. The spinners keep every value within its editor's
// range, so the result always fits a 64-bit integer.
inline std::uint16_t registerWord(double result)
{
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(wholeWord(result)));
}

} // namespace vetla::gui
