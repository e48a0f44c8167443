// The trend's record; see TrendRecord.hpp.
#include "gui/trend/TrendRecord.hpp"

#include "gui/LocalTime.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace vetla::gui {

using vetla::protocol::Microseconds;

namespace {

// Builds the array with one constructor call per index, each ring sized to pointsPerQuantity,
// since a Ring has no default constructor and a std::array of them cannot be default-made. The
// index itself is discarded through the (void) cast and only sets the count.
template <std::size_t... Index>
std::array<TrendRing, sizeof...(Index)> makeRings(std::index_sequence<Index...>)
{
    return {((void)Index, TrendRing(TrendRecord::pointsPerQuantity))...};
}

} // namespace

// Linear search over the table; the first quantity whose box matches wins, and a box not in the
// table gives nothing.
std::optional<std::size_t> trendQuantityOfBox(std::size_t box)
{
    for (std::size_t quantity = 0; quantity < trendQuantities.size(); ++quantity) {
        if (trendQuantities[quantity].box == box) {
            return quantity;
        }
    }
    return std::nullopt;
}

std::optional<double> shownNumber(std::string_view text)
{
    // Only spaces are trimmed, so " 3" becomes "3"; any other leading or trailing character makes
    // the parse fail below.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    double value = 0.0;
    // from_chars reads without locale and rejects a leading '+', so "----" fails at once. "12.5W"
    // parses "12.5" but leaves end short of the text's end, so it is refused as well. Infinities
    // and NaN are refused by isfinite.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

TrendRecord::TrendRecord()
    : rings(makeRings(std::make_index_sequence<trendQuantityCount>{}))
{
}

bool TrendRecord::recordShown(std::size_t quantity, Microseconds at, std::string_view text)
{
    return record(quantity, at, shownNumber(text));
}

// The quantity must be below trendQuantityCount; the ring is indexed without a check.
bool TrendRecord::record(std::size_t quantity, Microseconds at, std::optional<double> value)
{
    TrendRing& ring = rings[quantity];
    const bool gap = !value.has_value();
    // A gap is stored only when it follows a real value, so a run of failed reads leaves one NaN
    // point that ends the line. A gap into an empty ring is dropped.
    if (gap && (ring.empty() || ring.newest().isGap())) {
        return false;
    }
    // Times only grow, so a ring can be searched by time.
    const Microseconds time = ring.empty() ? at : std::max(at, ring.newest().at);
    ring.push({time, value.value_or(std::numeric_limits<double>::quiet_NaN())});
    // newest spans all rings and the lamp marks, so latest() is the newest time anywhere in the
    // record.
    newest = std::max(newest, time);
    ++changeCount;
    return true;
}

bool TrendRecord::recordLamp(std::size_t lamp, Microseconds at, std::optional<bool> lit)
{
    if (!lit) {
        return false;
    }
    // The last known state is updated before the comparison, so the first known state only seeds
    // it. An unknown state returned above leaves it as it was.
    const std::optional<bool> before = lastKnownLamps[lamp];
    lastKnownLamps[lamp] = lit;
    if (!before || *before == *lit) {
        return false;
    }
    // Marks get the same clamp as points so the mark ring stays sorted by time; lamp must be below
    // statusLed::count.
    const Microseconds time = marks.empty() ? at : std::max(at, marks.newest().at);
    marks.push({time, static_cast<std::uint8_t>(lamp), *lit});
    newest = std::max(newest, time);
    ++changeCount;
    return true;
}

std::size_t TrendRecord::boundBytes() const
{
    // Built on capacities, so the total is fixed once the record is made; sizeof(*this) counts the
    // ring objects and bytes() their vectors' storage.
    std::size_t bytes = sizeof(*this) + marks.bytes();
    for (const TrendRing& ring : rings) {
        bytes += ring.bytes();
    }
    return bytes;
}

std::string trendClockText(Microseconds wallClock, bool withDate, bool withMillis)
{
    // Floors towards minus infinity for times before 1970: -1 µs gives (0)/1'000'000 - 1 = -1 s,
    // and millis = (-1 + 1'000'000) / 1000 = 999. 1'250'000 µs gives 1 s and 250 ms.
    const auto seconds
        = static_cast<std::time_t>(wallClock >= 0 ? wallClock / 1'000'000 : (wallClock + 1) / 1'000'000 - 1);
    const auto millis = static_cast<int>((wallClock - static_cast<Microseconds>(seconds) * 1'000'000) / 1000);
    std::string text = localTimeText(seconds, withDate ? "%Y-%m-%d %H:%M:%S" : "%H:%M:%S");
    // An empty clock text stays empty instead of becoming a bare ".250".
    if (withMillis && !text.empty()) {
        std::array<char, 8> fraction{};
        // millis is 0 to 999, so ".%03d" needs at most 4 characters and the terminator within the
        // 8.
        const int length = std::snprintf(fraction.data(), fraction.size(), ".%03d", millis);
        text.append(fraction.data(), static_cast<std::size_t>(length));
    }
    return text;
}

std::string trendValueText(double value)
{
    std::array<char, 32> text{};
    // to_chars without a format writes the shortest text that reads back to the same double; 32
    // characters hold any double.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

std::string trendCsv(const TrendRecord& record, TimeRange range, const std::array<bool, trendQuantityCount>& shown)
{
    std::string text = "Time;Quantity;Value;Unit\n";
    // Merges the quantities' points in time order: the next of each, the earliest first.
    std::array<std::size_t, trendQuantityCount> next{};
    std::array<std::size_t, trendQuantityCount> stop{};
    for (std::size_t quantity = 0; quantity < trendQuantityCount; ++quantity) {
        const TrendRing& ring = record.points(quantity);
        // An unshown quantity gets next equal to stop, so the merge never picks it. end + 1 makes
        // the range's end inclusive.
        next[quantity] = shown[quantity] ? ring.firstAtOrAfter(range.start) : 0;
        stop[quantity] = shown[quantity] ? ring.firstAtOrAfter(range.end + 1) : 0;
    }
    for (;;) {
        std::size_t earliest = trendQuantityCount;
        for (std::size_t quantity = 0; quantity < trendQuantityCount; ++quantity) {
            // The strict < keeps the lower quantity on equal times; for example, AC Power and
            // Frequency both at 10 s come out AC Power first.
            if (next[quantity] < stop[quantity]
                && (earliest == trendQuantityCount
                    || record.points(quantity)[next[quantity]].at < record.points(earliest)[next[earliest]].at)) {
                earliest = quantity;
            }
        }
        if (earliest == trendQuantityCount) {
            return text;
        }
        // Post-increment advances only the chosen quantity's cursor, so each point is written
        // once.
        const TrendPoint& point = record.points(earliest)[next[earliest]++];
        text += trendClockText(point.at + record.clockOffset, true, true);
        text += ';';
        text += trendQuantities[earliest].name;
        text += ';';
        // A gap leaves the value field empty between its two separators.
        if (!point.isGap()) {
            text += trendValueText(point.value);
        }
        text += ';';
        text += trendQuantities[earliest].unit;
        text += '\n';
    }
}

} // namespace vetla::gui
