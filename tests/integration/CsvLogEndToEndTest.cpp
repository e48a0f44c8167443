// End to end for the CSV log's rows: the program's window against the device simulator, logging
// started through the real save dialog (answered with xdotool) held open for a while, as a
// technician who looks for a folder does. On a device that answers, no logged field of any row
// is blank, the first row included; a device that falls silent blanks the fields within one
// period. The rows per start are few in the test command; the soak build of this file
// (KORVANT_CSV_ROWS) logs 100 rows per period.
#include "SimulatorWindow.hpp"

#include "gui/ChooserDriver.hpp"
#include "support/FileTestSupport.hpp"

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef KORVANT_CSV_ROWS
#define KORVANT_CSV_ROWS 0 // a few rows per period, see rowsPerStart
#endif

namespace {

using namespace vetla::test;
using vetla::protocol::Microseconds;
using vetla::test::fileBytes;
using vetla::test::TempFolder;
namespace liveValue = vetla::gui::liveValue;

constexpr Microseconds second = 1'000'000;
const std::string headerLine = "Time;;AC Power;;DC Voltage;;Op.State;;Temp;;AC Voltage;;Energy;;";

// The lines of the file, a last line without its line end marked as such.
std::vector<std::string> markedLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The fields of a row: value, unit, value, unit, ... (14), each followed by ';'.
std::vector<std::string> fieldsOf(const std::string& row)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < row.size()) {
        const std::size_t end = row.find(';', at);
        if (end == std::string::npos) {
            fields.push_back(row.substr(at));
            break;
        }
        fields.push_back(row.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

struct Period {
    const char* name;
    int choice;          // item of the interval choice
    Microseconds length; // its period
    int rowsPerStart;    // rows checked after each start in the test command
};

class CsvLogEndToEnd : public EndToEnd, public ::testing::WithParamInterface<Period> {
protected:
    int rowsPerStart() const { return KORVANT_CSV_ROWS > 0 ? KORVANT_CSV_ROWS : GetParam().rowsPerStart; }

    // The logged boxes all show a value.
    bool loggedBoxesFilled() const
    {
        const auto& boxes = window->values->liveValues;
        for (const std::size_t index : {liveValue::uptime, liveValue::acPower, liveValue::dcVoltage,
                 liveValue::operatingStateNumber, liveValue::temperature, liveValue::acVoltage, liveValue::energy}) {
            if (boxes[index]->shownText().empty()) {
                return false;
            }
        }
        return true;
    }

    // Starts logging into path through the save dialog, left open `hold` seconds.
    void startLogging(const std::string& path, int hold)
    {
        window->values->csvIntervalChoice->value(GetParam().choice);
        vetla::test::ChooserDriver driver({"type", path, std::to_string(hold)});
        window->values->csvButton->do_callback();
        ASSERT_EQ(driver.finish(), 0);
        ASSERT_STREQ(window->values->csvButton->label(), "End csv Logging");
    }

    // Passes until the file holds the header and `rows` rows; the pass time of each row
    // attempt (the page's csvLastWrite) in rowTimes.
    std::vector<std::string> rowsOf(const std::string& path, int rows, std::vector<Microseconds>* rowTimes = nullptr)
    {
        Microseconds lastSeen = window->values->csvLastWrite;
        const auto bound = std::chrono::microseconds(GetParam().length * (rows + 1)) + std::chrono::seconds(20);
        std::vector<std::string> lines;
        const bool complete = passUntil(
            [&] {
                if (window->values->csvLastWrite == lastSeen) {
                    return false;
                }
                lastSeen = window->values->csvLastWrite;
                if (rowTimes != nullptr) {
                    rowTimes->push_back(lastSeen);
                }
                lines = markedLinesOf(fileBytes(path).value_or(""));
                return lines.size() >= static_cast<std::size_t>(rows) + 1;
            },
            bound);
        EXPECT_TRUE(complete) << lines.size() << " lines";
        if (!lines.empty()) {
            EXPECT_EQ(lines.front(), headerLine);
            lines.erase(lines.begin());
        }
        return lines;
    }

    static void expectEveryFieldFilled(const std::vector<std::string>& rows, const std::string& what)
    {
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const std::vector<std::string> fields = fieldsOf(rows[index]);
            ASSERT_EQ(fields.size(), 14U) << what << ", row " << index << ": " << rows[index];
            for (std::size_t field = 0; field < fields.size(); field += 2) {
                EXPECT_FALSE(fields[field].empty())
                    << what << ", row " << index << ", column " << field / 2 << ": " << rows[index];
            }
        }
    }
};

TEST_P(CsvLogEndToEnd, EveryRowHoldsEveryValueAndASilentDeviceBlanksThemWithinAPeriod)
{
    if (!hasXdotool()) {
        GTEST_SKIP() << "needs xdotool";
    }
    startSimulator({"--pin", "33=3"}); // MPP tracking: an operating state with its number shown
    connectAndReadAll();
    ASSERT_TRUE(passUntil([&] { return loggedBoxesFilled(); }, std::chrono::seconds(10)));

    const std::vector<int> holds = KORVANT_CSV_ROWS > 0 ? std::vector<int>{13} : std::vector<int>{0, 2, 13};
    for (const int hold : holds) {
        const TempFolder folder;
        const std::string path = folder.file("log.csv");
        startLogging(path, hold);
        const std::vector<std::string> rows = rowsOf(path, rowsPerStart());
        window->values->csvButton->do_callback(); // "End csv Logging"
        expectEveryFieldFilled(rows, "dialog open " + std::to_string(hold) + " s");
    }

    // The device falls silent: every row from one period after that on is blank.
    const TempFolder folder;
    const std::string path = folder.file("silent.csv");
    startLogging(path, 0);
    rowsOf(path, 1);
    const Microseconds silentFrom = vetla::platform::Time::now();
    simulator->command("silent on");
    // An answer already on its way when the command arrives may still come in.
    constexpr Microseconds answerOnItsWay = second / 2;
    std::vector<Microseconds> rowTimes;
    const std::vector<std::string> rows = rowsOf(path, 3, &rowTimes);
    ASSERT_EQ(rows.size(), rowTimes.size() + 1); // the row before the silence has no time here
    bool blankRowSeen = false;
    for (std::size_t index = 0; index < rowTimes.size(); ++index) {
        if (rowTimes[index] > silentFrom + GetParam().length + answerOnItsWay) {
            EXPECT_EQ(rows[index + 1], ";;;;;;;;;;;;;;") << "row at " << (rowTimes[index] - silentFrom) << " us";
            blankRowSeen = true;
        }
    }
    EXPECT_TRUE(blankRowSeen);
}

INSTANTIATE_TEST_SUITE_P(Periods, CsvLogEndToEnd,
    ::testing::Values(Period{"ThreeSeconds", 0, 3 * second, 4}, Period{"TenSeconds", 1, 10 * second, 2}),
    [](const ::testing::TestParamInfo<Period>& period) { return std::string(period.param.name); });

} // namespace
