// The trend plot; see TrendPlot.hpp.
#include "gui/widgets/TrendPlot.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vetla::gui {

using vetla::protocol::Microseconds;

namespace {

// Width of one value axis slot with its tick labels; each shown quantity takes one slot, left and
// right in turn.
constexpr int axisWidth = 56;
constexpr int sideMargin = 10;
constexpr int readoutHeight = 18;
constexpr int unitHeight = 16;
constexpr int markHeight = 8;
constexpr int timeLabelHeight = 16;
// The largest tick counts handed to valueAxis and timeAxis.
constexpr int valueTicks = 5;
constexpr int timeTicks = 7;
constexpr int fontSize = 11;
// How near to the cursor a lamp mark is read, in pixels.
constexpr int markReach = 3;

} // namespace

TrendPlot::TrendPlot(int x, int y, int width, int height, const TrendRecord& source)
    : Fl_Widget(x, y, width, height)
    , record(&source)
{
    box(FL_FLAT_BOX);
    color(FL_WHITE);
}

Fl_Color TrendPlot::quantityColor(std::size_t quantity)
{
    // FLTK reads an Fl_Color of the form 0xRRGGBB00 as an RGB colour. The order follows
    // trendQuantities.
    static constexpr std::array<unsigned, trendQuantityCount> colors{
        0xD0202000, // AC power
        0xE0800000, // DC power
        0x2040D000, // DC voltage
        0x8020A000, // AC voltage
        0x00908000, // frequency
        0x20802000, // temperature
        0x80502000, // energy
        0x40404000, // operating state
    };
    return static_cast<Fl_Color>(colors[quantity]);
}

std::vector<std::size_t> TrendPlot::shownQuantities() const
{
    // In quantity order, which decides each axis's side and slot in paint.
    std::vector<std::size_t> quantities;
    for (std::size_t quantity = 0; quantity < trendQuantityCount; ++quantity) {
        if (shown[quantity]) {
            quantities.push_back(quantity);
        }
    }
    return quantities;
}

// Shown axes alternate: the first on the left, the second on the right, and so on outwards.
int TrendPlot::plotLeft() const
{
    const auto axes = static_cast<int>(std::count(shown.begin(), shown.end(), true));
    // The left side gets the larger half of the axes: 3 shown give 2 slots on the left and 1 on
    // the right.
    return x() + sideMargin + (axes + 1) / 2 * axisWidth;
}

int TrendPlot::plotRight() const
{
    const auto axes = static_cast<int>(std::count(shown.begin(), shown.end(), true));
    // The max keeps the right edge at least one pixel right of the left in a narrow widget.
    return std::max(plotLeft() + 1, x() + w() - sideMargin - axes / 2 * axisWidth);
}

int TrendPlot::plotTop() const
{
    return y() + readoutHeight + unitHeight;
}

int TrendPlot::plotBottom() const
{
    // Below the plot stay the lamp mark row, the time labels and 4 pixels.
    return std::max(plotTop() + 1, y() + h() - markHeight - timeLabelHeight - 4);
}

int TrendPlot::xOf(Microseconds time) const
{
    const TimeRange shownTime = range();
    // For example, span 600 s, time 150 s after start and a plot 400 pixels wide give left + 100.
    // The max avoids dividing by a zero span.
    const double fraction
        = static_cast<double>(time - shownTime.start) / static_cast<double>(std::max<Microseconds>(view.span, 1));
    return plotLeft() + static_cast<int>(std::lround(fraction * (plotRight() - plotLeft())));
}

Microseconds TrendPlot::timeAt(int windowX) const
{
    const TimeRange shownTime = range();
    // The inverse of xOf, rounded to the microsecond; a column outside the plot gives a time
    // outside the range.
    const double fraction = static_cast<double>(windowX - plotLeft()) / std::max(plotRight() - plotLeft(), 1);
    return shownTime.start + static_cast<Microseconds>(std::llround(fraction * static_cast<double>(view.span)));
}

ValueAxis TrendPlot::axisOf(std::size_t quantity) const
{
    const TrendRing& ring = record->points(quantity);
    const TimeRange shownTime = range();
    // With no value in view, the infinities reach valueAxis unchanged and give it its 0 to 1 axis.
    double smallest = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();
    // Only points whose time lies in the shown range, both ends included, set the axis; gaps are
    // skipped.
    const std::size_t stop = ring.firstAtOrAfter(shownTime.end + 1);
    for (std::size_t index = ring.firstAtOrAfter(shownTime.start); index < stop; ++index) {
        if (!ring[index].isGap()) {
            smallest = std::min(smallest, ring[index].value);
            largest = std::max(largest, ring[index].value);
        }
    }
    return valueAxis(smallest, largest, valueTicks);
}

int TrendPlot::yOf(const ValueAxis& axis, double value) const
{
    // low maps to the bottom and high to the top; the axis's high is taken to be above its low.
    const double fraction = (value - axis.low) / (axis.high - axis.low);
    return plotBottom() - static_cast<int>(std::lround(fraction * (plotBottom() - plotTop())));
}

void TrendPlot::draw()
{
    // Counts screen draws only; picture() calls paint directly.
    ++draws;
    paint(x(), y());
}

void TrendPlot::paint(int left, int top)
{
    // Drawing works in window coordinates; (dx, dy) moves them to where the paint goes.
    const int dx = left - x();
    // The screen draw paints at (x(), y()), giving zero offsets; picture() paints at (0, 0) into
    // an offscreen, giving -x() and -y().
    const int dy = top - y();
    fl_push_clip(left, top, w(), h());
    fl_color(FL_WHITE);
    fl_rectf(left, top, w(), h());
    fl_font(FL_HELVETICA, fontSize);

    // The grid comes first so the lines draw over it. Each axis is computed once and reused for
    // its line.
    paintTimeAxis(dx, dy);
    const std::vector<std::size_t> quantities = shownQuantities();
    std::vector<ValueAxis> axes;
    for (std::size_t index = 0; index < quantities.size(); ++index) {
        axes.push_back(axisOf(quantities[index]));
        const bool onLeft = index % 2 == 0;
        const int slot = static_cast<int>(index / 2);
        // For example, index 2 is on the left in slot 1, at plotLeft() - 56; index 3 is on the
        // right in slot 1, at plotRight() + 56.
        const int axisX = onLeft ? plotLeft() - slot * axisWidth : plotRight() + slot * axisWidth;
        paintAxis(quantities[index], axes.back(), axisX, onLeft, dx, dy);
    }
    // The + 1 includes the frame's last column and row, so lines reach the frame.
    fl_push_clip(plotLeft() + dx, plotTop() + dy, plotRight() - plotLeft() + 1, plotBottom() - plotTop() + 1);
    for (std::size_t index = 0; index < quantities.size(); ++index) {
        paintLine(quantities[index], axes[index], dx, dy);
    }
    fl_pop_clip();
    fl_color(FL_DARK3);
    fl_rect(plotLeft() + dx, plotTop() + dy, plotRight() - plotLeft() + 1, plotBottom() - plotTop() + 1);
    // Drawn after the plot clip is popped, since the marks hang below the plot's bottom edge and
    // the readout sits above its top.
    paintLampMarks(dx, dy);
    paintCursor(dx, dy);
    fl_pop_clip();
}

void TrendPlot::paintTimeAxis(int dx, int dy) const
{
    const TimeRange shownTime = range();
    const TimeAxis axis = timeAxis(shownTime.start, shownTime.end, record->clockOffset, timeTicks);
    // With steps of a minute or more, "HH:MM:SS" is cut to its first 5 characters, "HH:MM".
    const bool withSeconds = axis.step < 60 * trendSecond;
    // Walks from the first tick up to the range's end, both included, and relies on a positive
    // step from timeAxis.
    for (Microseconds tick = axis.first; tick <= shownTime.end; tick += axis.step) {
        const int tickX = xOf(tick) + dx;
        fl_color(fl_rgb_color(0xE4, 0xE4, 0xE4));
        fl_line(tickX, plotTop() + dy, tickX, plotBottom() + dy);
        fl_color(FL_BLACK);
        std::string text = trendClockText(tick + record->clockOffset, false, false);
        if (!withSeconds && text.size() > 5) {
            text.resize(5);
        }
        // Each label is centred in an 80-pixel box around its tick, below the lamp mark row.
        fl_draw(text.c_str(), tickX - 40, plotBottom() + markHeight + 4 + dy, 80, timeLabelHeight, FL_ALIGN_CENTER);
    }
}

void TrendPlot::paintAxis(std::size_t quantity, const ValueAxis& axis, int axisX, bool onLeft, int dx, int dy) const
{
    const int decimals = axisDecimals(axis);
    fl_color(quantityColor(quantity));
    fl_line(axisX + dx, plotTop() + dy, axisX + dx, plotBottom() + dy);
    for (const double tick : axisTicks(axis)) {
        const int tickY = yOf(axis, tick) + dy;
        // Ticks point away from the plot, and labels sit on that outer side in the axis's slot.
        const int tickEnd = onLeft ? axisX - 4 : axisX + 4;
        fl_line(axisX + dx, tickY, tickEnd + dx, tickY);
        const std::string text = axisLabel(tick, decimals);
        const int textLeft = onLeft ? axisX - axisWidth + 2 : axisX + 6;
        fl_draw(text.c_str(), textLeft + dx, tickY - 7, axisWidth - 8, 14,
            onLeft ? FL_ALIGN_RIGHT | FL_ALIGN_INSIDE : FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    }
    // The operating state has an empty unit, so its axis is headed "state".
    const char* unit = *trendQuantities[quantity].unit != '\0' ? trendQuantities[quantity].unit : "state";
    const int unitLeft = onLeft ? axisX - axisWidth + 2 : axisX + 2;
    fl_draw(unit, unitLeft + dx, y() + readoutHeight + dy, axisWidth - 4, unitHeight,
        onLeft ? FL_ALIGN_RIGHT | FL_ALIGN_INSIDE : FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
}

// Lines join neighbouring points; a gap ends a line. Many points on one pixel column become one
// vertical stroke from their lowest to their highest, so eight hours draw as fast as a minute.
void TrendPlot::paintLine(std::size_t quantity, const ValueAxis& axis, int dx, int dy) const
{
    const TrendRing& ring = record->points(quantity);
    const TimeRange shownTime = range();
    // xOf and yOf with their constants taken once: this loop runs over every point in view.
    const int left = plotLeft();
    const double xScale
        = static_cast<double>(plotRight() - left) / static_cast<double>(std::max<Microseconds>(view.span, 1));
    const int bottom = plotBottom();
    const double yScale = (bottom - plotTop()) / (axis.high - axis.low);
    // One pixel column of points: y of its first and last point, lowest and highest y, and whether
    // a line enters or leaves it.
    struct Column {
        int x = 0;
        int first = 0;
        int last = 0;
        int low = 0;
        int high = 0;
        bool joined = false; // a line comes in or goes out
    };
    Column column;
    bool open = false;
    const auto finish = [&] {
        // Several heights in the column draw a vertical stroke. A lone point with no line in or
        // out draws a 3 × 3 square so it still shows.
        if (column.low != column.high) {
            fl_line(column.x + dx, column.low + dy, column.x + dx, column.high + dy);
        } else if (!column.joined) {
            fl_rectf(column.x - 1 + dx, column.first - 1 + dy, 3, 3);
        }
    };
    fl_color(quantityColor(quantity));
    fl_line_style(FL_SOLID, 2);
    const std::size_t stop = ring.firstAtOrAfter(shownTime.end + 1);
    for (std::size_t index = ring.firstAtOrAfter(shownTime.start); index < stop; ++index) {
        const TrendPoint& point = ring[index];
        // A gap closes the column without joining it to the next point, which then starts a new
        // column.
        if (point.isGap()) {
            if (open) {
                finish();
            }
            open = false;
            continue;
        }
        const int pointX
            = left + static_cast<int>(std::lround(static_cast<double>(point.at - shownTime.start) * xScale));
        const int pointY = bottom - static_cast<int>(std::lround((point.value - axis.low) * yScale));
        // A point in the same pixel column only widens the column. For example, y 50 then 60 at x
        // 10 give one stroke from 50 to 60.
        if (open && pointX == column.x) {
            column.last = pointY;
            column.low = std::min(column.low, pointY);
            column.high = std::max(column.high, pointY);
            continue;
        }
        const bool joins = open;
        if (open) {
            column.joined = true;
            finish();
            // Joins from the last point of the old column, so a following point at x 11, y 55
            // draws (10, 60) to (11, 55).
            fl_line(column.x + dx, column.last + dy, pointX + dx, pointY + dy);
        }
        column = Column{pointX, pointY, pointY, pointY, pointY, joins};
        open = true;
    }
    if (open) {
        finish();
    }
    // Line style is global drawing state in FLTK and is reset so later drawing is not two pixels
    // wide.
    fl_line_style(0);
}

void TrendPlot::paintLampMarks(int dx, int dy) const
{
    const Ring<LampMark>& marks = record->lampMarks();
    const TimeRange shownTime = range();
    const std::size_t stop = marks.firstAtOrAfter(shownTime.end + 1);
    for (std::size_t index = marks.firstAtOrAfter(shownTime.start); index < stop; ++index) {
        const int markX = xOf(marks[index].at) + dx;
        fl_color(marks[index].lit ? fl_rgb_color(0x00, 0xB0, 0x00) : FL_DARK2);
        // A triangle pointing up at the plot's bottom edge: green when the lamp came on, grey when
        // it went off.
        fl_polygon(markX, plotBottom() + 1 + dy, markX - 4, plotBottom() + markHeight + dy, markX + 4,
            plotBottom() + markHeight + dy);
    }
}

void TrendPlot::paintCursor(int dx, int dy) const
{
    // A cursor at -1, set on FL_LEAVE, lies left of the plot and draws nothing.
    if (cursorX < plotLeft() || cursorX > plotRight()) {
        return;
    }
    fl_color(FL_BLACK);
    fl_line_style(FL_DOT, 1);
    fl_line(cursorX + dx, plotTop() + dy, cursorX + dx, plotBottom() + dy);
    fl_line_style(0);
    fl_draw(readoutAt(cursorX).c_str(), x() + sideMargin + dx, y() + dy, w() - 2 * sideMargin, readoutHeight,
        FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
}

std::string TrendPlot::readoutAt(int windowX) const
{
    if (windowX < plotLeft() || windowX > plotRight()) {
        return {};
    }
    const Microseconds time = timeAt(windowX);
    std::string text = trendClockText(time + record->clockOffset, false, false);
    for (const std::size_t quantity : shownQuantities()) {
        const TrendRing& ring = record->points(quantity);
        // The value last shown at that time: the newest point at or before it.
        const std::size_t after = ring.firstAtOrAfter(time + 1);
        const bool known = after > 0 && !ring[after - 1].isGap();
        text += "   ";
        text += trendQuantities[quantity].name;
        text += ' ';
        text += known ? trendValueText(ring[after - 1].value) : "-";
        if (known && *trendQuantities[quantity].unit != '\0') {
            text += ' ';
            text += trendQuantities[quantity].unit;
        }
    }
    const Ring<LampMark>& marks = record->lampMarks();
    // Marks within markReach pixels on either side of the column are listed, so a mark can be read
    // without hitting its exact pixel.
    const std::size_t stop = marks.firstAtOrAfter(timeAt(windowX + markReach) + 1);
    for (std::size_t index = marks.firstAtOrAfter(timeAt(windowX - markReach)); index < stop; ++index) {
        text += "   ";
        text += trendLampNames[marks[index].lamp];
        text += marks[index].lit ? " on" : " off";
    }
    return text;
}

void TrendPlot::placeCursor(int windowX)
{
    cursorX = windowX;
    redraw();
}

int TrendPlot::handle(int event)
{
    switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
    // Returning 1 for FL_FOCUS and FL_UNFOCUS lets the plot take keyboard focus, and returning 1
    // for FL_ENTER is what makes FLTK send it FL_MOVE.
    case FL_ENTER:
        return 1;
    case FL_PUSH:
        // A click takes focus so the arrow, + and - keys reach this plot.
        take_focus();
        placeCursor(Fl::event_x());
        return 1;
    case FL_MOVE:
    case FL_DRAG:
        placeCursor(Fl::event_x());
        return 1;
    case FL_LEAVE:
        placeCursor(-1);
        return 1;
    case FL_KEYBOARD: {
        const int key = Fl::event_key();
        // A '+' or '-' may come from the main keys as typed text, or from the keypad as a key
        // code.
        const char typed = Fl::event_length() == 1 ? Fl::event_text()[0] : '\0';
        if (key == FL_Left) {
            pan(view, -1, record->latest());
        } else if (key == FL_Right) {
            pan(view, 1, record->latest());
        } else if (typed == '+' || key == FL_KP + '+') {
            zoom(view, 1);
        } else if (typed == '-' || key == FL_KP + '-') {
            zoom(view, -1);
        } else if (key == FL_Home) {
            backToLive(view);
        } else {
            // Other keys return 0 so that parent widgets can use them.
            return 0;
        }
        redraw();
        // The callback is optional and is called only after a key changed the view.
        if (viewChanged) {
            viewChanged();
        }
        return 1;
    }
    default:
        return Fl_Widget::handle(event);
    }
}

std::vector<unsigned char> TrendPlot::picture()
{
    std::vector<unsigned char> pixels;
    // Returns no pixels when the widget is not in a window that is shown.
    Fl_Window* shownIn = window();
    if (shownIn == nullptr || !shownIn->shown()) {
        return pixels;
    }
    // The window's drawing context is made current before the offscreen is created.
    shownIn->make_current();
    // FLTK 1.3 makes this a macro over XCreatePixmap, whose sizes are unsigned.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
    const Fl_Offscreen offscreen = fl_create_offscreen(w(), h());
#pragma GCC diagnostic pop
    fl_begin_offscreen(offscreen);
    // Paints at (0, 0) so that the offsets in paint place the whole widget in the offscreen.
    paint(0, 0);
    unsigned char* read = fl_read_image(nullptr, 0, 0, w(), h());
    fl_end_offscreen();
    fl_delete_offscreen(offscreen);
    if (read != nullptr) {
        // fl_read_image with nullptr allocates the buffer with new[]: 3 bytes (RGB) per pixel,
        // rows from the top. It is copied and then released.
        pixels.assign(read, read + static_cast<std::size_t>(w()) * static_cast<std::size_t>(h()) * 3);
        delete[] read;
    }
    return pixels;
}

} // namespace vetla::gui
