// The trend plot: the shown quantities of a TrendRecord over the view's span of time, each on
// an axis of its own with its unit (alternating left and right), the clock times below, the
// status lamp changes as marks on the time axis, and a cursor that reads the values and the
// clock time under the mouse. Gaps (no answer) stay gaps: no line crosses them.
//
// Arrows pan, + and - zoom, Home returns to live; the view's owner hears of every change. The
// plot draws only when asked (a point arrived, the view changed, the cursor moved), never on a
// timer of its own.
//
//   [06:40:01  AC Power 1234 W  DC Voltage 397.1 V          ]  cursor readout
//   [ W  |                                          |  V    ]  units
//   [2000|       /\/\____/\                         | 400   ]
//   [   0|______/          \___    ___              | 350   ]
//   [    | ^ lamp marks              06:40  06:45           ]
#pragma once

#include "gui/trend/TrendAxis.hpp"
#include "gui/trend/TrendRecord.hpp"
#include "gui/trend/TrendView.hpp"

#include <FL/Fl_Widget.H>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vetla::gui {

class TrendPlot : public Fl_Widget {
public:
    TrendPlot(int x, int y, int width, int height, const TrendRecord& source);

    TrendPlot(const TrendPlot&) = delete;
    TrendPlot& operator=(const TrendPlot&) = delete;

    int handle(int event) override;

    TrendView view{};
    std::array<bool, trendQuantityCount> shown{true, false, true, false, false, true, false, false};
    // Called after a key changed the view.
    std::function<void()> viewChanged;

    // The shown time range now.
    TimeRange range() const { return shownRange(view, record->latest()); }
    // The text the cursor reads at a window x inside the plot area; empty outside it.
    std::string readoutAt(int windowX) const;
    // The cursor's window x, -1 while the mouse is not over the plot area.
    int cursor() const { return cursorX; }
    void placeCursor(int windowX);
    // The plot area inside the widget, in window coordinates.
    int plotLeft() const;
    int plotRight() const;
    int plotTop() const;
    int plotBottom() const;
    // A window x of a time in the shown range, and back.
    int xOf(vetla::protocol::Microseconds time) const;
    vetla::protocol::Microseconds timeAt(int windowX) const;

    // The plot as drawn on the screen, drawn again off screen: width x height x 3 bytes RGB,
    // rows from the top. The plot's window must be shown.
    std::vector<unsigned char> picture();
    // How often the plot was drawn, for the tests that count redraws.
    unsigned long drawCount() const { return draws; }

    static Fl_Color quantityColor(std::size_t quantity);

protected:
    void draw() override;

private:
    // Everything, with the widget's top-left corner at (left, top): the window for draw, 0, 0
    // for the picture.
    void paint(int left, int top);
    void paintAxis(std::size_t quantity, const ValueAxis& axis, int axisX, bool onLeft, int dx, int dy) const;
    void paintLine(std::size_t quantity, const ValueAxis& axis, int dx, int dy) const;
    void paintTimeAxis(int dx, int dy) const;
    void paintLampMarks(int dx, int dy) const;
    void paintCursor(int dx, int dy) const;
    std::vector<std::size_t> shownQuantities() const;
    ValueAxis axisOf(std::size_t quantity) const;
    int yOf(const ValueAxis& axis, double value) const;

    const TrendRecord* record;
    int cursorX = -1;
    unsigned long draws = 0;
};

} // namespace vetla::gui
