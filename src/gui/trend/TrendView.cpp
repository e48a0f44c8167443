// The trend's view; see TrendView.hpp.
#include "gui/trend/TrendView.hpp"

#include <algorithm>

namespace vetla::gui {

using vetla::protocol::Microseconds;

// Live, the end follows latest; otherwise it is the stored end. For example, latest 900 s and span
// 600 s give [300 s, 900 s].
TimeRange shownRange(const TrendView& view, Microseconds latest)
{
    const Microseconds end = view.live ? latest : view.end;
    return {end - view.span, end};
}

void pan(TrendView& view, int quarters, Microseconds latest)
{
    // For example, span 600 s and quarters -1 move the end back 150 s. Reaching latest or beyond
    // snaps back to live.
    const Microseconds end = shownRange(view, latest).end + quarters * (view.span / 4);
    view.live = end >= latest;
    view.end = view.live ? 0 : end;
}

void zoom(TrendView& view, int steps)
{
    // Each step is clamped, so repeated halving from 600 s goes 300, 150, 75, 37, 18 and then
    // stays at 15 s.
    for (; steps > 0; --steps) {
        view.span = std::max(view.span / 2, shortestTrendSpan);
    }
    for (; steps < 0; ++steps) {
        view.span = std::min(view.span * 2, longestTrendSpan);
    }
}

void backToLive(TrendView& view)
{
    view.live = true;
    view.end = 0;
}

} // namespace vetla::gui
