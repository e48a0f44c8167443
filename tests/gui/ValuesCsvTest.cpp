// CSV logging on the Values page in a real window with real files: starting (the header, the
// controls, the periods handed to the shell), rows on a fake pass clock, stopping, starts that
// cannot write, rows that fail, and the real save dialog answered with xdotool.
#include "AlertCatcher.hpp"
#include "ChooserDriver.hpp"
#include "gui/pages/Values.hpp"
#include "support/FileTestSupport.hpp"
#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using vetla::gui::Values;
using vetla::protocol::Microseconds;
using vetla::protocol::never;
using vetla::test::AlertCatcher;
using vetla::test::fileBytes;
using vetla::test::hasXdotool;
using vetla::test::TempFolder;
namespace liveValue = vetla::gui::liveValue;

constexpr Microseconds second = 1'000'000;
constexpr Microseconds refreshPeriod = 3 * second; // the slider's start position

const std::string headerLine = "Time;;AC Power;;DC Voltage;;Op.State;;Temp;;AC Voltage;;Energy;;\n";

// The row the boxes of fillLoggedBoxes give, with the time counter's text in front.
std::string rowLine(const std::string& time)
{
    return time + ";;-200;W;----;V; 3;;23.5;\xC2\xB0" + "C;231.4;V;;;\n";
}

class ValuesCsv : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVANT_SKIP_WITHOUT_X_DISPLAY();
        window = std::make_unique<Fl_Window>(0, 0, 700, 800);
        page = new Values(15, 260, 670, 535);
        window->end();
        window->show();
        page->sliderCallback
            = [this](const Microseconds& refresh, const Microseconds& csv) { handed.emplace_back(refresh, csv); };
        page->applyRefreshInterval();
        handed.clear();
        fillLoggedBoxes("01h:02m:05s");
        normalColor = page->csvButton->color();
        Fl::check();
    }

    // The seven logged boxes: AC power, DC voltage not available, operating state 3, a
    // temperature, the AC voltage, and no energy answer. The unit texts are static, as the
    // display callbacks pass them.
    void fillLoggedBoxes(const std::string& time) const
    {
        page->liveValues[liveValue::uptime]->set(time);
        page->liveValues[liveValue::acPower]->set("-200", "W");
        page->liveValues[liveValue::dcVoltage]->set("----", "V");
        page->liveValues[liveValue::operatingStateNumber]->set(" 3");
        page->liveValues[liveValue::operatingStateName]->set("MPP Track");
        page->liveValues[liveValue::temperature]->set("23.5",
            "\xC2\xB0"
            "C");
        page->liveValues[liveValue::acVoltage]->set("231.4", "V");
        page->liveValues[liveValue::energy]->set("");
    }

    // One main-loop pass as the shell makes it: the pass time, then the row check.
    void pass(Microseconds now) const
    {
        page->now = now;
        page->logCsvRowIfDue();
    }

    void expectLoggingOff() const
    {
        EXPECT_EQ(page->csvLastWrite, 0);
        EXPECT_EQ(page->csvPeriod, never);
        EXPECT_STREQ(page->csvButton->label(), "Start csv Logging");
        EXPECT_TRUE(page->csvIntervalChoice->active());
    }

    bool buttonLooksNormal() const
    {
        return page->csvButton->color() == normalColor && page->csvButton->tooltip() == nullptr;
    }

    std::unique_ptr<Fl_Window> window;
    Values* page = nullptr;
    std::vector<std::pair<Microseconds, Microseconds>> handed;
    Fl_Color normalColor = 0;
};

void setText(vetla::protocol::Text& text, const char* value)
{
    text = {};
    std::strncpy(text.data(), value, text.size() - 1);
}

TEST_F(ValuesCsv, StartWritesTheHeaderAndHandsTheChosenPeriodToTheShellStopTakesItBack)
{
    struct Row {
        int item;
        Microseconds period;
    };
    for (const Row row : {Row{0, 3 * second}, Row{1, 10 * second}, Row{2, 60 * second}, Row{3, 600 * second}}) {
        SCOPED_TRACE(row.item);
        const TempFolder folder;
        const std::string path = folder.file("log.csv");
        page->csvIntervalChoice->value(row.item);
        handed.clear();

        ASSERT_TRUE(page->startCsvLoggingTo(path));
        EXPECT_EQ(fileBytes(path), headerLine);
        EXPECT_EQ(page->csvPath, path);
        EXPECT_EQ(page->csvLastWrite, 1);
        EXPECT_EQ(page->csvPeriod, row.period);
        EXPECT_STREQ(page->csvButton->label(), "End csv Logging");
        EXPECT_FALSE(page->csvIntervalChoice->active());
        EXPECT_EQ(handed, (std::vector<std::pair<Microseconds, Microseconds>>{{refreshPeriod, row.period}}));

        page->csvButton->do_callback(); // "End csv Logging"
        expectLoggingOff();
        EXPECT_EQ(page->csvPath, path);
        EXPECT_EQ(handed.back(), std::make_pair(refreshPeriod, never));
        EXPECT_EQ(fileBytes(path), headerLine); // stopping leaves the file alone
    }
}

TEST_F(ValuesCsv, MovingTheSliderWhileLoggingKeepsTheCsvPeriod)
{
    const TempFolder folder;
    page->csvIntervalChoice->value(1);
    ASSERT_TRUE(page->startCsvLoggingTo(folder.file("log.csv")));
    pass(50 * second);

    page->refreshSlider->value(1.0); // "off"
    page->refreshSlider->do_callback();
    page->refreshSlider->value(0.0); // 1 s
    page->refreshSlider->do_callback();
    EXPECT_EQ(handed,
        (std::vector<std::pair<Microseconds, Microseconds>>{
            {refreshPeriod, 10 * second}, {never, 10 * second}, {second, 10 * second}}));
    EXPECT_EQ(page->csvLastWrite, 50 * second);
    EXPECT_EQ(page->csvPeriod, 10 * second);
    EXPECT_STREQ(page->csvButton->label(), "End csv Logging");
}

// Rows with the 60 s period on a fake pass clock; each row reads the boxes as they are then.
TEST_F(ValuesCsv, RowsComeOnTheFirstPassThenOnlyAfterAFullPeriodOnePerPass)
{
    const TempFolder folder;
    const std::string path = folder.file("log.csv");
    page->csvIntervalChoice->value(2);
    ASSERT_TRUE(page->startCsvLoggingTo(path));

    constexpr Microseconds start = 5'000 * second; // any pass time: the first row does not wait
    constexpr Microseconds period = 60 * second;
    constexpr Microseconds late = start + period + 1 + 10 * period;
    struct Pass {
        Microseconds now;
        int rows; // rows in the file after the pass
    };
    const Pass passes[] = {
        {start, 1},              // the first pass after the start
        {start, 1},              // the same pass time again
        {start + period, 1},     // a period exactly: not yet
        {start + period + 1, 2}, // more than a period
        {late, 3},               // ten periods late: one row, none to catch up
        {late, 3},               // and no second one in the next pass
        {late + period, 3},      // the next period counts from the late row
        {late + period + 1, 4},
    };
    std::string expected = headerLine;
    int rows = 0;
    for (std::size_t index = 0; index < std::size(passes); ++index) {
        SCOPED_TRACE(index);
        const std::string time = "t" + std::to_string(index);
        fillLoggedBoxes(time);
        pass(passes[index].now);
        if (passes[index].rows > rows) {
            expected += rowLine(time);
            rows = passes[index].rows;
            EXPECT_EQ(page->csvLastWrite, passes[index].now);
        }
        EXPECT_EQ(fileBytes(path), expected);
    }
    EXPECT_TRUE(buttonLooksNormal());
}

TEST_F(ValuesCsv, AfterStopNoRowIsDueAndAStartAgainReplacesTheFile)
{
    const TempFolder folder;
    const std::string path = folder.file("log.csv");
    ASSERT_TRUE(page->startCsvLoggingTo(path));
    pass(100 * second);
    ASSERT_EQ(fileBytes(path), headerLine + rowLine("01h:02m:05s"));

    page->toggleCsvLogging();
    expectLoggingOff();
    pass(100'000 * second);
    EXPECT_EQ(fileBytes(path), headerLine + rowLine("01h:02m:05s"));

    ASSERT_TRUE(page->startCsvLoggingTo(path)); // the same file, replacement confirmed
    EXPECT_EQ(fileBytes(path), headerLine);
}

TEST_F(ValuesCsv, AStartThatCannotWriteShowsTheAlertAndLeavesLoggingOff)
{
    const TempFolder folder;
    for (const std::string& path : {std::string("/dev/full"), folder.file("missing/log.csv")}) {
        SCOPED_TRACE(path);
        AlertCatcher alerts;
        EXPECT_FALSE(page->startCsvLoggingTo(path));
        ASSERT_EQ(alerts.alerts.size(), 1U);
        EXPECT_TRUE(alerts.showed("Could not write: " + path));
        expectLoggingOff();
        EXPECT_TRUE(handed.empty());
        pass(100'000 * second);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path / "missing"));
}

// The stick is pulled while logging: rows go on being tried, the button shows the failure
// without a dialog, and stopping puts it back to normal.
TEST_F(ValuesCsv, RowsThatFailMarkTheButtonUntilLoggingStops)
{
    const TempFolder folder;
    std::filesystem::create_directory(folder.path / "stick");
    const std::string path = folder.file("stick/log.csv");
    ASSERT_TRUE(page->startCsvLoggingTo(path));
    pass(10 * second);
    std::filesystem::remove_all(folder.path / "stick");

    AlertCatcher alerts;
    pass(20 * second);
    Fl::check();
    EXPECT_EQ(page->csvButton->color(), FL_RED);
    ASSERT_NE(page->csvButton->tooltip(), nullptr);
    EXPECT_EQ(std::string(page->csvButton->tooltip()), "Could not write: " + path + " (1 row not written)");
    EXPECT_EQ(page->csvLastWrite, 20 * second); // the next try is a period later
    EXPECT_STREQ(page->csvButton->label(), "End csv Logging");

    page->toggleCsvLogging();
    EXPECT_TRUE(buttonLooksNormal());
    expectLoggingOff();
    EXPECT_TRUE(alerts.alerts.empty());
}

// Through the real save dialog: the proposed name, made safe for a file name, saved into a
// folder typed in front of it.
TEST_F(ValuesCsv, TheSaveDialogProposesASafeNameAndLoggingStartsInTheChosenFile)
{
    if (!hasXdotool()) {
        GTEST_SKIP() << "needs xdotool";
    }
    const TempFolder folder;
    setText(page->model, "WR/3000");
    setText(page->serialNumber, "A1234");

    vetla::test::ChooserDriver driver({"--title", "Choose csv logging file", "keep-name", folder.path.string()});
    page->csvButton->do_callback();
    EXPECT_EQ(driver.finish(), 0);

    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
        saved.push_back(entry.path());
    }
    ASSERT_EQ(saved.size(), 1U);
    const std::string name = saved[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(WR_3000-A1234-\d{4}-\d\d-\d\d_\d\dh_\d\dm_\d\ds\.csv)"))) << name;
    EXPECT_EQ(page->csvPath, saved[0].string());
    EXPECT_EQ(fileBytes(saved[0].string()), headerLine);
    EXPECT_STREQ(page->csvButton->label(), "End csv Logging");
    EXPECT_EQ(handed, (std::vector<std::pair<Microseconds, Microseconds>>{{refreshPeriod, 3 * second}}));
}

TEST_F(ValuesCsv, CancellingTheSaveDialogChangesNothing)
{
    if (!hasXdotool()) {
        GTEST_SKIP() << "needs xdotool";
    }
    page->csvPath = "earlier.csv";

    AlertCatcher alerts;
    vetla::test::ChooserDriver driver({"--title", "Choose csv logging file", "cancel"});
    page->toggleCsvLogging();
    EXPECT_EQ(driver.finish(), 0);
    expectLoggingOff();
    EXPECT_EQ(page->csvPath, "earlier.csv");
    EXPECT_TRUE(handed.empty());
    EXPECT_TRUE(alerts.alerts.empty());
    pass(100'000 * second);
    EXPECT_FALSE(std::filesystem::exists("earlier.csv"));
}

} // namespace
