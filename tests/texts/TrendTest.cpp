// The trend's parts without a window, as tables: the ring (gaps, wrap-around, a search by time
// past the data), the axes (a value that jumps by decades, equal values, no values), the view
// (pan, zoom, back to live) and the data file's text.
#include "gui/trend/PngFile.hpp"
#include "gui/trend/TrendAxis.hpp"
#include "gui/trend/TrendRecord.hpp"
#include "gui/trend/TrendView.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vetla::gui;
using vetla::protocol::Microseconds;

// Every time in these tests is a whole number of these microseconds.
constexpr Microseconds second = 1'000'000;

// A record's points of one quantity as "time:value" with "gap" for a gap, times in seconds.
std::string pointsText(const TrendRing& ring)
{
    std::string text;
    for (std::size_t index = 0; index < ring.size(); ++index) {
        // The first entry gets no leading space. Times are whole seconds by integer division. For
        // example, a point at 1 s with value 1 and a gap at 2 s give "1:1 2:gap".
        text += (text.empty() ? "" : " ") + std::to_string(ring[index].at / second) + ":"
            + (ring[index].isGap() ? "gap" : trendValueText(ring[index].value));
    }
    return text;
}

struct RingCase {
    const char* name;
    std::size_t capacity;
    std::vector<std::optional<double>> values; // one a second from 1 s on; nothing: no answer
    // The expected text, in the form pointsText writes it.
    const char* kept;
};

class RingCases : public ::testing::TestWithParam<RingCase> { };

TEST_P(RingCases, KeepsTheNewestPointsWithTheirGaps)
{
    // The ring has the case's capacity and is separate from the record's own store, so wrap-around
    // can be tried at small sizes.
    Ring<TrendPoint> ring(GetParam().capacity);
    TrendRecord record;
    // Through the record, which turns unanswered values into gaps, into a ring of the case's size.
    std::vector<std::optional<double>> values = GetParam().values;
    Microseconds at = 0;
    for (const std::optional<double>& value : values) {
        at += second;
        // Only a stored entry is pushed. For {1, none, none, none, 5}: 1 is stored, the first
        // silence becomes a gap at 2 s, the next two silences store nothing, and 5 is stored,
        // giving "1:1 2:gap 5:5".
        const bool stored = record.record(0, at, value);
        if (stored) {
            ring.push(record.points(0).newest());
        }
    }
    EXPECT_EQ(pointsText(ring), GetParam().kept);
    // The byte count depends on the capacity, not on the number held, even for the empty case: the
    // ring's memory is fixed when it is built.
    EXPECT_EQ(ring.bytes(), GetParam().capacity * sizeof(TrendPoint));
}

// The lambda turns each case's name into its test name. In "AGapWrapsAroundLikeAPoint", four
// entries go into three places, so the oldest point, 1 s, is dropped just as a gap would be.
INSTANTIATE_TEST_SUITE_P(Ring, RingCases,
    ::testing::Values(RingCase{"Empty", 4, {}, ""}, RingCase{"Points", 4, {1.0, 2.5, -3.0}, "1:1 2:2.5 3:-3"},
        RingCase{"AGapBetweenPoints", 4, {1.0, std::nullopt, 3.0}, "1:1 2:gap 3:3"},
        // A silence of many requests is one gap.
        RingCase{"ALongSilenceIsOneGap", 4, {1.0, std::nullopt, std::nullopt, std::nullopt, 5.0}, "1:1 2:gap 5:5"},
        // Nothing before the first answer is a gap.
        RingCase{"NoGapBeforeTheFirstPoint", 4, {std::nullopt, 2.0}, "2:2"},
        RingCase{"WrapsAroundKeepingTheNewest", 3, {1.0, 2.0, 3.0, 4.0, 5.0}, "3:3 4:4 5:5"},
        RingCase{"AGapWrapsAroundLikeAPoint", 3, {1.0, std::nullopt, 3.0, 4.0}, "2:gap 3:3 4:4"}),
    [](const ::testing::TestParamInfo<RingCase>& ringCase) { return std::string(ringCase.param.name); });

TEST(TrendRing, FindsTheFirstPointAtOrAfterATimeAlsoPastTheDataAndAfterWrapping)
{
    Ring<TrendPoint> ring(4);
    // Six pushes into four places drop 1 s and 2 s, so index 0 holds 3 s.
    for (int at = 1; at <= 6; ++at) { // 3 to 6 stay
        ring.push({at * second, static_cast<double>(at)});
    }
    struct Case {
        Microseconds time;
        std::size_t index;
    };
    // Indexes count from the oldest entry. Times before 3 s give 0, and times after 6 s give 4,
    // one past the end. For example, 3 s plus 1 µs finds 4 s at index 1.
    for (const Case& searched : {Case{0, 0}, Case{3 * second, 0}, Case{3 * second + 1, 1}, Case{6 * second, 3},
             Case{6 * second + 1, 4}, Case{-3600 * second, 0}, Case{3600 * second, 4}}) {
        EXPECT_EQ(ring.firstAtOrAfter(searched.time), searched.index) << searched.time;
    }
}

TEST(TrendRecord, HoldsEightHoursAtTheFastestRefreshInItsBound)
{
    TrendRecord record;
    const std::size_t bound = record.boundBytes();
    // That is 32400 points a second apart; the ring keeps the last 8 hours of them.
    for (Microseconds at = 0; at < 9 * 3600 * second; at += second) { // an hour more than it holds
        record.record(0, at, static_cast<double>(at % 7));
    }
    EXPECT_EQ(record.points(0).size(), TrendRecord::pointsPerQuantity);
    // The points kept run from 3600 s to 32399 s, which is 28800 points and matches
    // pointsPerQuantity.
    EXPECT_EQ(record.points(0)[0].at, 3600 * second); // the first hour has gone
    // Filling the record does not change its bound, so the bound is memory set aside in advance.
    EXPECT_EQ(record.boundBytes(), bound);
    EXPECT_LT(bound, 5'000'000U); // a few MB
}

TEST(TrendRecord, TakesTheNumbersTheBoxesShow)
{
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    // A leading space is accepted. Trailing letters, an empty box and dashes give no number.
    for (const Case& shown : {Case{"1234", 1234.0}, Case{"-200", -200.0}, Case{"397.1", 397.1}, Case{" 3", 3.0},
             Case{"11", 11.0}, Case{"", std::nullopt}, Case{"----", std::nullopt}, Case{"12a", std::nullopt}}) {
        EXPECT_EQ(shownNumber(shown.text), shown.number) << '"' << shown.text << '"';
    }
    // Boxes map to quantity indexes; a box with no trend, such as uptime, maps to none.
    EXPECT_EQ(trendQuantityOfBox(liveValue::acPower), 0U);
    EXPECT_EQ(trendQuantityOfBox(liveValue::operatingStateNumber), 7U);
    EXPECT_EQ(trendQuantityOfBox(liveValue::uptime), std::nullopt);
}

TEST(TrendRecord, MarksAChangeOfAKnownLampState)
{
    TrendRecord record;
    struct Step {
        std::optional<bool> lit;
        bool marked;
    };
    // The first state is no change; unknown states are none either, and the change across them is.
    const std::vector<Step> steps{{true, false}, {true, false}, {false, true}, {std::nullopt, false},
        {std::nullopt, false}, {false, false}, {true, true}};
    Microseconds at = 0;
    for (const Step& step : steps) {
        at += second;
        // At step 3, true to false is marked. The unknowns at steps 4 and 5 are not marked. Step 6
        // is false again, equal to the last known state, so it is not marked. Step 7 changes to
        // true and is marked. The result is two marks, at 3 s and 7 s.
        EXPECT_EQ(record.recordLamp(statusLed::relayOn, at, step.lit), step.marked) << at / second;
    }
    ASSERT_EQ(record.lampMarks().size(), 2U);
    EXPECT_FALSE(record.lampMarks()[0].lit);
    EXPECT_EQ(record.lampMarks()[1].at, 7 * second);
    // latest is the time of the last call, 7 s.
    EXPECT_EQ(record.latest(), 7 * second);
}

struct AxisCase {
    const char* name;
    double smallest;
    double largest;
    double low;
    double high;
    double step;
    const char* firstLabels; // the first two tick labels
};

class AxisCases : public ::testing::TestWithParam<AxisCase> { };

TEST_P(AxisCases, HoldsTheValuesOnRoundTicks)
{
    const AxisCase& axisCase = GetParam();
    // The range widens out to whole multiples of the step. For Watts, 120 to 1890 becomes 0 to
    // 2000 in steps of 500, which is five ticks.
    const ValueAxis axis = valueAxis(axisCase.smallest, axisCase.largest, 5);
    EXPECT_DOUBLE_EQ(axis.low, axisCase.low);
    EXPECT_DOUBLE_EQ(axis.high, axisCase.high);
    EXPECT_DOUBLE_EQ(axis.step, axisCase.step);
    const std::vector<double> ticks = axisTicks(axis);
    ASSERT_GE(ticks.size(), 2U);
    EXPECT_LE(ticks.size(), 7U);
    const int decimals = axisDecimals(axis);
    // One decimal count serves all ticks, so labels line up. In the Zero case, the 0.5 step makes
    // -1 show as "-1.0".
    EXPECT_EQ(axisLabel(ticks[0], decimals) + " " + axisLabel(ticks[1], decimals), axisCase.firstLabels);
}

// NoValueInView passes the empty start of a min/max search, smallest at +infinity and largest at
// -infinity, and gets the fallback 0 to 1.
INSTANTIATE_TEST_SUITE_P(Axis, AxisCases,
    ::testing::Values(AxisCase{"Watts", 120.0, 1890.0, 0.0, 2000.0, 500.0, "0 500"},
        AxisCase{"Volts", 396.2, 397.9, 396.0, 398.0, 0.5, "396.0 396.5"},
        AxisCase{"AJumpByDecades", 10.0, 100000.0, 0.0, 100000.0, 20000.0, "0 20000"},
        AxisCase{"Negative", -2300.0, 1500.0, -3000.0, 2000.0, 1000.0, "-3000 -2000"},
        AxisCase{"Hertz", 49.98, 50.02, 49.98, 50.02, 0.01, "49.98 49.99"},
        AxisCase{"OneValue", 230.0, 230.0, 200.0, 260.0, 10.0, "200 210"},
        AxisCase{"Zero", 0.0, 0.0, -1.0, 1.0, 0.5, "-1.0 -0.5"},
        AxisCase{"NoValueInView", INFINITY, -INFINITY, 0.0, 1.0, 0.2, "0.0 0.2"}),
    [](const ::testing::TestParamInfo<AxisCase>& axisCase) { return std::string(axisCase.param.name); });

TEST(TrendAxis, TimeTicksFallOnRoundClockTimes)
{
    struct Case {
        Microseconds span;
        Microseconds step;
    };
    // A clock offset that is no whole number of seconds.
    const Microseconds offset = 1'766'000'000 * second + 250'000;
    const Microseconds end = 5000 * second;
    for (const Case& timeCase : {Case{60 * second, 10 * second}, Case{600 * second, 120 * second},
             Case{3600 * second, 600 * second}, Case{28800 * second, 7200 * second}, Case{0, second}}) {
        const TimeAxis axis = timeAxis(end - timeCase.span, end, offset, 7);
        EXPECT_EQ(axis.step, timeCase.step) << timeCase.span;
        // The tick is round in clock time, record time plus offset, not in record time.
        EXPECT_EQ((axis.first + offset) % axis.step, 0) << timeCase.span;
        EXPECT_GE(axis.first, end - timeCase.span);
        // The first tick is the first round time at or after the start of the range. A zero span
        // still gets a one-second step.
        EXPECT_LT(axis.first, end - timeCase.span + axis.step);
    }
}

TEST(TrendView, PansZoomsAndReturnsToLive)
{
    const Microseconds latest = 10'000 * second;
    TrendView view; // 10 min, live
    EXPECT_EQ(shownRange(view, latest), (TimeRange{latest - 600 * second, latest}));
    // One pan step moves a quarter of the span, 150 s here, and leaves live mode. After that, the
    // range stays put even when a later latest is passed in, as the next check shows.
    pan(view, -1, latest);
    EXPECT_FALSE(view.live);
    EXPECT_EQ(shownRange(view, latest + 60 * second), (TimeRange{latest - 750 * second, latest - 150 * second}));
    // Two more quarters, 300 s, move the end to latest minus 450 s.
    pan(view, -2, latest);
    EXPECT_EQ(shownRange(view, latest).end, latest - 450 * second);
    // Zooming in by one halves the span to 300 s and keeps the end where it was.
    zoom(view, 1);
    EXPECT_EQ(shownRange(view, latest), (TimeRange{latest - 750 * second, latest - 450 * second}));
    pan(view, 1, latest); // a quarter of 5 min
    EXPECT_EQ(shownRange(view, latest).end, latest - 375 * second);
    // Panning past the newest point goes back to live.
    pan(view, 10, latest); // past the newest point: live again
    EXPECT_TRUE(view.live);
    // Zoom stops at the span limits however many steps are asked.
    zoom(view, 20);
    EXPECT_EQ(view.span, shortestTrendSpan);
    zoom(view, -20);
    EXPECT_EQ(view.span, longestTrendSpan);
    pan(view, -1, latest);
    backToLive(view);
    // backToLive keeps the span, turns live back on and sets the third field to 0.
    EXPECT_EQ(view, (TrendView{longestTrendSpan, true, 0}));
}

TEST(TrendData, TheShownQuantitiesInTheShownRangeInTimeOrder)
{
    TrendRecord record;
    // With offset 0, record times and clock times are the same in the text.
    record.clockOffset = 0;
    record.record(0, 9 * second, 1.0); // before the range
    record.record(0, 10 * second, 1500.0);
    record.record(2, 10 * second, 397.5);
    record.record(2, 10 * second + 400'000, std::nullopt);
    record.record(0, 11 * second, std::nullopt);
    record.record(5, 11 * second, 45.5);
    record.record(1, 11 * second, 1600.0); // not shown
    record.record(7, 12 * second, 3.0);
    record.record(0, 13 * second, 1490.0); // after the range
    std::array<bool, trendQuantityCount> shown{};
    shown[0] = shown[2] = shown[5] = shown[7] = true;
    const std::string clock = trendClockText(10 * second, true, false);
    const auto at = [](Microseconds time) { return trendClockText(time, true, true); };
    // The range includes both ends: 10 s and 12 s are in, 9 s and 13 s are out. Quantity 1 is left
    // out because it is not shown. A gap gives an empty value field. The temperature unit's bytes
    // end one literal before "C", because a hex escape would otherwise take that C as another hex
    // digit.
    EXPECT_EQ(trendCsv(record, {10 * second, 12 * second}, shown),
        "Time;Quantity;Value;Unit\n" + at(10 * second) + ";AC Power;1500;W\n" + at(10 * second)
            + ";DC Voltage;397.5;V\n" + at(10 * second + 400'000) + ";DC Voltage;;V\n" + at(11 * second)
            + ";AC Power;;W\n" + at(11 * second) + ";Temp;45.5;\xC2\xB0" + "C\n" + at(12 * second) + ";Op.State;3;\n");
    // The third argument adds milliseconds: 400000 µs shows as ".400".
    EXPECT_EQ(at(10 * second + 400'000), clock + ".400");
}

TEST(PngFile, WritesARestorablePicture)
{
    // A 2 x 2 picture: red, green / blue, white; its bytes start with PNG's signature.
    const std::vector<unsigned char> rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // A tmpfile is removed when it is closed, so the test leaves nothing on disk.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(writePng(file, 2, 2, rgb));
    std::rewind(file);
    unsigned char signature[8]{};
    EXPECT_EQ(std::fread(signature, 1, 8, file), 8U);
    EXPECT_EQ(signature[1], 'P');
    EXPECT_EQ(signature[2], 'N');
    EXPECT_EQ(signature[3], 'G');
    // A 3 x 2 picture needs 18 bytes at three a pixel, but only the 12 bytes of a 2 x 2 picture
    // are given.
    EXPECT_FALSE(writePng(file, 3, 2, rgb)); // too few bytes for the size
    std::fclose(file);
}

} // namespace
