// The axes of the trend: a value axis per quantity whose ticks fall on 1, 2 or 5 times a power
// of ten and whose ends are whole ticks, and the time axis whose ticks fall on round clock
// times. Pure arithmetic, no FLTK.
#pragma once

#include "protocol/Time.hpp"

#include <string>
#include <vector>

namespace vetla::gui {

struct ValueAxis {
    double low = 0.0;
    double high = 1.0;
    double step = 0.2;
};

// An axis holding every value from smallest to largest (in any order) with at most maxTicks
// steps between its ends. Equal values get a range around them; values that are not finite
// (no value in view at all) give 0 to 1.
ValueAxis valueAxis(double smallest, double largest, int maxTicks);
// The ticks from low to high.
std::vector<double> axisTicks(const ValueAxis& axis);
// The decimals a tick label needs for the axis's step (0 for steps of 1 and more).
int axisDecimals(const ValueAxis& axis);
// A tick's text with those decimals: "0.5", "20000", "-2".
std::string axisLabel(double value, int decimals);

struct TimeAxis {
    vetla::protocol::Microseconds first = 0; // the first tick at or after the range's start
    vetla::protocol::Microseconds step = 0;
};

// Ticks on whole seconds, minutes or hours of the wall clock (clockOffset: wall-clock
// microseconds minus the trend's time), at most maxTicks of them in [start, end].
TimeAxis timeAxis(vetla::protocol::Microseconds start, vetla::protocol::Microseconds end,
    vetla::protocol::Microseconds clockOffset, int maxTicks);

} // namespace vetla::gui
