// What part of the trend is shown: a span of time ending at the newest point (live), or ending
// at a time the technician panned to. Arrows pan by a quarter of the span, + and - halve and
// double it, Home returns to live. Pure arithmetic, no FLTK.
#pragma once

#include "protocol/Time.hpp"

#include <array>

namespace vetla::gui {

inline constexpr vetla::protocol::Microseconds trendSecond = 1'000'000;
// The spans to pick from: 1 min, 10 min, 1 h, 8 h.
inline constexpr std::array<vetla::protocol::Microseconds, 4> trendSpans{
    60 * trendSecond, 600 * trendSecond, 3600 * trendSecond, 28800 * trendSecond};
// Zooming stays between these.
inline constexpr vetla::protocol::Microseconds shortestTrendSpan = 15 * trendSecond;
inline constexpr vetla::protocol::Microseconds longestTrendSpan = trendSpans.back();

struct TimeRange {
    vetla::protocol::Microseconds start = 0;
    vetla::protocol::Microseconds end = 0;

    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

struct TrendView {
    vetla::protocol::Microseconds span = trendSpans[1];
    bool live = true;
    vetla::protocol::Microseconds end = 0; // while not live

    friend bool operator==(const TrendView&, const TrendView&) = default;
};

// The shown range; latest is the time of the newest point.
TimeRange shownRange(const TrendView& view, vetla::protocol::Microseconds latest);
// Quarter spans towards older (negative steps) or newer times; reaching latest is live again.
void pan(TrendView& view, int quarters, vetla::protocol::Microseconds latest);
// Positive steps halve the span, negative ones double it; the end stays where it is.
void zoom(TrendView& view, int steps);
void backToLive(TrendView& view);

} // namespace vetla::gui
