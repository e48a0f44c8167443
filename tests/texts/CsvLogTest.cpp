// The CSV log's lines and its timing.
#include "gui/pages/CsvLog.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vetla::gui;
using vetla::protocol::Microseconds;
using vetla::protocol::never;

// Each label is followed by ";;", which leaves an empty cell after it. The seven labels take 50
// characters and the seven separators 14, which makes 64.
TEST(CsvLog, TheHeaderIsTheSixtyFourCharactersOfTheColumnLabels)
{
    const std::string header
        = csvHeader({"Time", "AC Power", "DC Voltage", "Op.State", "Temp", "AC Voltage", "Energy"});
    EXPECT_EQ(header, "Time;;AC Power;;DC Voltage;;Op.State;;Temp;;AC Voltage;;Energy;;");
    EXPECT_EQ(header.size(), 64U);
}

// Each entry is the index among the live values of the column in the same place in the header.
TEST(CsvLog, TheColumnsAreTheseLiveValues)
{
    // Time, AC Power, DC Voltage, Op.State (the two-character number), Temp, AC Voltage, Energy.
    EXPECT_EQ(csvColumnValues, (std::array<std::size_t, 7>{11, 0, 6, 9, 8, 2, 7}));
}

// One csvRow case: a name for the trace, one text and unit per column, and the expected line.
struct RowCase {
    const char* what;
    std::array<CsvField, csvColumnCount> fields;
    const char* row;
};

// Each column is written as its text, ';', its unit, ';'. A null unit leaves an empty cell, and
// texts are copied with no escaping, so "a;b" adds a cell.
TEST(CsvLog, ARowHoldsTextAndUnitOfEachColumn)
{
    const RowCase cases[] = {
        {"all shown",
            {{{"01h:02m:05s", nullptr}, {"-20.0", "W"}, {"301.5", "V"}, {" 3", nullptr},
                {"45.5",
                    "\xC2\xB0"
                    "C"},
                {"231.4", "V"}, {"65536", "Wh"}}},
            "01h:02m:05s;;-20.0;W;301.5;V; 3;;45.5;\xC2\xB0"
            "C;231.4;V;65536;Wh;"},
        {"not available and absent",
            {{{"", nullptr}, {"----", "W"}, {"", nullptr}, {"", nullptr}, {"", nullptr}, {"----", "V"}, {"", nullptr}}},
            ";;----;W;;;;;;;----;V;;;"},
        {"an absent text that still shows its unit", // the page writes what it shows
            {{{"", nullptr}, {"", "W"}, {"", nullptr}, {"", nullptr}, {"", nullptr}, {"", nullptr}, {"", nullptr}}},
            ";;;W;;;;;;;;;;;"},
        {"texts as they are, separators included",
            {{{"a;b", nullptr}, {"1", "W"}, {"2", "V"}, {"11", nullptr},
                {"0.0",
                    "\xC2\xB0"
                    "C"},
                {"0.0", "V"}, {"0", "Wh"}}},
            "a;b;;1;W;2;V;11;;0.0;\xC2\xB0"
            "C;0.0;V;0;Wh;"},
    };
    // SCOPED_TRACE puts the case's name on any failure inside the loop.
    for (const RowCase& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(csvRow(row.fields), row.row);
    }
}

// Maps the choice index to microseconds: 3 s, 10 s, 1 min and 10 min. Index 4 and no selection
// (-1) fall back to the ten minutes.
TEST(CsvLog, ThePeriodOfEachChoiceItem)
{
    EXPECT_EQ(csvPeriodOf(0), 3'000'000);
    EXPECT_EQ(csvPeriodOf(1), 10'000'000);
    EXPECT_EQ(csvPeriodOf(2), 60'000'000);
    EXPECT_EQ(csvPeriodOf(3), 600'000'000);
    EXPECT_EQ(csvPeriodOf(4), 600'000'000);
    EXPECT_EQ(csvPeriodOf(-1), 600'000'000); // no selection
}

struct DueCase {
    const char* what;
    Microseconds now;
    Microseconds lastWrite;
    Microseconds period;
    bool due;
};

// A row is due only when logging is on and a period is set, either on the first pass
// (csvJustStarted) or once more than a whole period has passed. At last + period it is not due,
// and at last + period + 1 it is. After ten periods it is due once, and a clock that moved back
// gives no row.
TEST(CsvLog, ARowIsDueOnTheFirstPassAndThenAfterAWholePeriod)
{
    constexpr Microseconds period = 60'000'000;
    constexpr Microseconds last = 1'714'563'910'000'000;
    const DueCase cases[] = {
        {"off", last, 0, never, false},
        {"off with a period left over", last, 0, period, false},
        {"no period", last, last - 2 * period, never, false},
        {"just started, wall clock", last, csvJustStarted, period, true},
        {"just started, a clock that counts from boot", 5'000'000, csvJustStarted, period, true},
        {"same pass as the last row", last, last, period, false},
        {"exactly one period later", last + period, last, period, false},
        {"one microsecond more", last + period + 1, last, period, true},
        {"long after (no catch-up: one row)", last + 10 * period, last, period, true},
        {"the clock went back", last - 1, last, period, false},
    };
    // Each case is checked on its own, with its name traced.
    for (const DueCase& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(csvRowDue(row.now, row.lastWrite, row.period), row.due);
    }
}

} // namespace
