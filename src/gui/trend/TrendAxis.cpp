// The trend's axes; see TrendAxis.hpp.
#include "gui/trend/TrendAxis.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace vetla::gui {

using vetla::protocol::Microseconds;

// Picks a step of 1, 2, 5 or 10 times a power of ten so that about maxTicks steps span the range,
// then widens the ends outward to whole steps. Example: 0.3 to 9.7 with 5 ticks gives rough 1.88,
// nice 2, and an axis from 0 to 10 in steps of 2. Non-finite input gives a default axis.
ValueAxis valueAxis(double smallest, double largest, int maxTicks)
{
    if (!std::isfinite(smallest) || !std::isfinite(largest)) {
        return {};
    }
    double low = std::min(smallest, largest);
    double high = std::max(smallest, largest);
    // A flat range is widened by a tenth of its value on each side, or by 1 around zero, so the
    // step is never zero: 5 becomes 4.5 to 5.5.
    if (low == high) {
        const double margin = low == 0.0 ? 1.0 : std::abs(low) * 0.1;
        low -= margin;
        high += margin;
    }
    const double rough = (high - low) / std::max(maxTicks, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / magnitude;
    const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    const double step = nice * magnitude;
    // A hair of tolerance, so a value on a tick does not add a whole step from rounding.
    const double tolerance = step * 1e-9;
    return {std::floor((low + tolerance) / step) * step, std::ceil((high - tolerance) / step) * step, step};
}

std::vector<double> axisTicks(const ValueAxis& axis)
{
    std::vector<double> ticks;
    // lround absorbs rounding in the division, so 0 to 10 in steps of 2 gives six ticks, 0 through
    // 10.
    const auto count = static_cast<long>(std::lround((axis.high - axis.low) / axis.step));
    for (long index = 0; index <= count; ++index) {
        ticks.push_back(axis.low + static_cast<double>(index) * axis.step);
    }
    return ticks;
}

int axisDecimals(const ValueAxis& axis)
{
    // Enough decimals for the step's leading digit: a step of 0.5 gives 1, 0.02 gives 2, and 5 or
    // more gives 0.
    return std::max(0, static_cast<int>(-std::floor(std::log10(axis.step) + 1e-9)));
}

std::string axisLabel(double value, int decimals)
{
    // A tick at zero computed as a tiny negative remainder must not read "-0".
    if (std::abs(value) < 0.5 * std::pow(10.0, -decimals)) {
        value = 0.0;
    }
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    return text.data();
}

// Takes the first listed step that gives fewer than maxTicks steps over the length, or 12 hours
// when none does. Example: 95 s with 6 ticks gives 9 steps of 10 s and 6 of 15 s, so 30 s (3
// steps) is chosen.
TimeAxis timeAxis(Microseconds start, Microseconds end, Microseconds clockOffset, int maxTicks)
{
    constexpr Microseconds second = 1'000'000;
    constexpr std::array<Microseconds, 17> steps{1 * second, 2 * second, 5 * second, 10 * second, 15 * second,
        30 * second, 60 * second, 120 * second, 300 * second, 600 * second, 900 * second, 1800 * second, 3600 * second,
        7200 * second, 10800 * second, 21600 * second, 43200 * second};
    const Microseconds length = std::max<Microseconds>(end - start, 1);
    Microseconds step = steps.back();
    for (const Microseconds candidate : steps) {
        if (length / candidate < std::max(maxTicks, 1)) {
            step = candidate;
            break;
        }
    }
    // The first multiple of the step on the wall clock at or after the start.
    const Microseconds wallStart = start + clockOffset;
    // A start already on a multiple stays; otherwise one step is added, so step 30 s from 95 s of
    // wall time gives 120 s, returned on the trend's own clock.
    Microseconds wallFirst = wallStart / step * step;
    if (wallFirst < wallStart) {
        wallFirst += step;
    }
    return {wallFirst - clockOffset, step};
}

} // namespace vetla::gui
