// End to end for the two saved files: the program's window against the device simulator, the
// CSV log and the error log saved through the real save dialog (answered with xdotool), and
// the CSV period reaching the poll table through the shell.
#include "SimulatorWindow.hpp"

#include "gui/AlertCatcher.hpp"
#include "gui/ChooserDriver.hpp"
#include "gui/TextFile.hpp"
#include "support/FileTestSupport.hpp"

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Tabs.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vetla::test;
using vetla::protocol::Microseconds;
using vetla::protocol::never;
using vetla::test::fileBytes;
using vetla::test::TempFolder;
namespace liveValue = vetla::gui::liveValue;

constexpr Microseconds second = 1'000'000;

// A model with a path separator, so the proposed names show that the device cannot steer
// where a file goes; the file texts keep it as it is.
const std::vector<std::string> simulatorOptions{"--model", "WR/3000", "--serial", "A1234", "--pin", "14=65336", "--pin",
    "26=3971", "--pin", "33=11", "--pin", "30=201", "--pin", "10=0", "--pin", "11=2314", "--pin", "12=0", "--pin",
    "24=1,0", "--pin", "60=0,3725"};

const std::string csvHeaderLine = "Time;;AC Power;;DC Voltage;;Op.State;;Temp;;AC Voltage;;Energy;;\n";
const std::string csvPinnedRow = "01h:02m:05s;;-200;W;397.1;V;11;;23.5;\xC2\xB0"
                                 "C;231.4;V;65536;Wh;\n";

// The simulator's error log: 3, 1, 0, 2, 0, 0, 0, 0, 0, not available, 0, 0, 4, 0, 0, 1, 0 ...
const std::vector<std::string> simulatorCounters{
    "3", "1", "0", "2", "0", "0", "0", "0", "0", "----", "0", "0", "4", "0", "0", "1", "0", "0", "0", "0"};
const std::string errorLogLines = "AC_Max         :     3     Freq_Min       :     0     "
                                  "OT5_CURENSENS  :     0     Over_Current   :     1\n"
                                  "AC_Min         :     1     OT1            :     0     "
                                  "COM-error      :     0     High_Pac_REL   :     0\n"
                                  "DC_Max         :     0     OT2            :     0     "
                                  "Grid-OFF       :     4     SDLATCH        :     0\n"
                                  "DC_Min         :     2     OT3            :     0     "
                                  "Ext.P.Red      :     0     AVERAGE        :     0\n"
                                  "Freq_Max       :     0     OT4-UACDIFF    :  ----     "
                                  "Rds_off        :     0     OVERHEAT       :     0     \n";

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    return files;
}

class FilesEndToEnd : public EndToEnd {
protected:
    // Connected to the simulator, every value read, the Error page shown with its Save button.
    void connectAndShowTheErrorPage()
    {
        startSimulator(simulatorOptions);
        connectAndReadAll();
        window->tabs->value(window->errorTab);
        ASSERT_TRUE(passUntil([&] { return window->error->saveButton->visible(); }, std::chrono::seconds(10)));
    }

    std::vector<std::string> errorPageTexts() const
    {
        std::vector<std::string> texts;
        for (const vetla::gui::Value* entry : window->error->entries) {
            texts.push_back(entry->valueVisible() ? entry->shownText() : "");
        }
        return texts;
    }

    bool loggedBoxesShowThePins() const
    {
        const auto& boxes = window->values->liveValues;
        return boxes[liveValue::uptime]->shownText() == "01h:02m:05s"
            && boxes[liveValue::acPower]->shownText() == "-200" && boxes[liveValue::dcVoltage]->shownText() == "397.1"
            && boxes[liveValue::operatingStateNumber]->shownText() == "11"
            && boxes[liveValue::temperature]->shownText() == "23.5"
            && boxes[liveValue::acVoltage]->shownText() == "231.4" && boxes[liveValue::energy]->shownText() == "65536";
    }

    void expectPollingAndRowsWhileHeldOpen(
        const TempFolder& folder, const std::function<void()>& holdOpen, const char* what);
};

// What a technician does: connect, log CSV rows into a file typed into the dialog, stop, read
// the error log again and save it under the proposed name.
TEST_F(FilesEndToEnd, TheCsvLogAndTheErrorLogGoThroughTheSaveDialogIntoFiles)
{
    if (!hasXdotool()) {
        GTEST_SKIP() << "needs xdotool";
    }
    startSimulator(simulatorOptions);
    connectAndReadAll();
    ASSERT_TRUE(passUntil([&] { return loggedBoxesShowThePins(); }, std::chrono::seconds(10)));

    // CSV rows every 60 s: the values read before the dialog opened stay valid while it is
    // open, so the first row holds them all.
    const TempFolder csvFolder;
    const std::string csvPath = csvFolder.file("night-log.csv");
    window->values->csvIntervalChoice->value(2);
    {
        vetla::test::ChooserDriver driver({"type", csvPath});
        window->values->csvButton->do_callback();
        ASSERT_EQ(driver.finish(), 0);
    }
    EXPECT_EQ(fileBytes(csvPath), csvHeaderLine);
    EXPECT_STREQ(window->values->csvButton->label(), "End csv Logging");
    ASSERT_TRUE(passUntil([&] { return fileBytes(csvPath) != csvHeaderLine; }));
    EXPECT_EQ(fileBytes(csvPath), csvHeaderLine + csvPinnedRow);
    window->values->csvButton->do_callback(); // "End csv Logging"
    EXPECT_STREQ(window->values->csvButton->label(), "Start csv Logging");

    // The error log, read again with the page's button.
    window->tabs->value(window->errorTab);
    ASSERT_TRUE(passUntil([&] { return window->error->saveButton->visible(); }));
    EXPECT_EQ(errorPageTexts(), simulatorCounters);
    window->error->readButton->do_callback();
    EXPECT_FALSE(window->error->saveButton->visible());
    EXPECT_FALSE(window->error->readButton->visible());
    EXPECT_EQ(errorPageTexts(), std::vector<std::string>(20, ""));
    ASSERT_TRUE(passUntil([&] { return window->error->saveButton->visible(); }));
    EXPECT_EQ(errorPageTexts(), simulatorCounters);

    const TempFolder errorFolder;
    {
        vetla::test::ChooserDriver driver({"keep-name", errorFolder.path.string()});
        window->error->saveButton->do_callback();
        ASSERT_EQ(driver.finish(), 0);
    }
    const std::vector<std::filesystem::path> saved = filesIn(errorFolder.path);
    ASSERT_EQ(saved.size(), 1U);
    const std::string name = saved[0].filename().string();
    std::smatch stamp;
    ASSERT_TRUE(std::regex_match(
        name, stamp, std::regex(R"(Error-WR_3000-A1234-(\d{4}-\d\d-\d\d)_(\d\d)h_(\d\d)m_(\d\d)s\.txt)")))
        << name;
    const std::string textStamp = stamp[1].str() + "_" + stamp[2].str() + ":" + stamp[3].str() + ":" + stamp[4].str();
    EXPECT_EQ(fileBytes(saved[0].string()), "WR/3000-A1234\n\n" + textStamp + "\n\n" + errorLogLines);

    // Polling stops: the log leaves the page with its buttons.
    panel().disconnectButton()->do_callback();
    window->runOnce();
    EXPECT_EQ(errorPageTexts(), std::vector<std::string>(20, ""));
    EXPECT_FALSE(window->error->saveButton->visible());
    EXPECT_FALSE(window->error->readButton->visible());
}

// While CSV logging runs the logged quantities are polled at least every quarter of its
// period; stopping gives back the refresh setting's intervals. The shell checks for a row on
// every pass, connected or not.
TEST_F(FilesEndToEnd, LoggingSpeedsUpThePollingOfTheLoggedValuesUntilItStops)
{
    const TempFolder folder;
    const std::string path = folder.file("log.csv");
    struct Entry {
        std::size_t index;
        Microseconds whileOff; // the 3 s refresh: fast 12 s, slow 60 s
        Microseconds whileLogging;
    };
    const Entry entries[] = {
        {12, 12 * second, 3 * second},  // AC power
        {8, 12 * second, 3 * second},   // AC voltage A
        {24, 12 * second, 3 * second},  // DC voltage
        {32, 12 * second, 3 * second},  // time counter
        {33, 12 * second, 3 * second},  // operating state
        {22, 60 * second, 3 * second},  // energy
        {28, 60 * second, 3 * second},  // temperature
        {6, 12 * second, 12 * second},  // AC current, not logged
        {26, 12 * second, 12 * second}, // DC power, not logged
        {29, 60 * second, 60 * second}, // PMAX, not logged
        {34, never, never},             // the error log, read once
    };
    const auto expectIntervals = [&](bool logging) {
        for (const Entry& entry : entries) {
            EXPECT_EQ(window->pollTable[entry.index].interval, logging ? entry.whileLogging : entry.whileOff)
                << "entry " << entry.index << (logging ? " while logging" : " while off");
        }
    };
    expectIntervals(false);

    ASSERT_TRUE(window->values->startCsvLoggingTo(path));
    expectIntervals(true);
    window->runOnce();
    EXPECT_EQ(fileBytes(path), csvHeaderLine + ";;;;;;;;;;;;;;\n"); // nothing answered yet

    window->values->toggleCsvLogging();
    expectIntervals(false);
}

std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Starts a CSV log at 3 s, then holds something with a loop of its own open for 7 s
// (`holdOpen`): the values must be polled and CSV rows written meanwhile.
void FilesEndToEnd::expectPollingAndRowsWhileHeldOpen(
    const TempFolder& folder, const std::function<void()>& holdOpen, const char* what)
{
    const std::string csvPath = folder.file("log.csv");
    window->values->csvIntervalChoice->value(0); // a row every 3 s
    ASSERT_TRUE(window->values->startCsvLoggingTo(csvPath));
    ASSERT_TRUE(passUntil([&] { return lineCount(fileBytes(csvPath).value_or("")) == 2; }));

    window->serviceLink(); // as the main loop leaves it before it waits
    const Microseconds openedAt = vetla::platform::Time::now();
    holdOpen();
    const Microseconds closedAt = vetla::platform::Time::now();
    ASSERT_GT(closedAt - openedAt, 7 * second);

    std::size_t answeredMeanwhile = 0;
    for (const auto& entry : window->pollTable) {
        answeredMeanwhile += entry.receivedAt > openedAt + second && entry.receivedAt < closedAt ? 1 : 0;
    }
    EXPECT_GT(answeredMeanwhile, 10U) << "the values were polled while the " << what << " was open";
    EXPECT_GE(lineCount(fileBytes(csvPath).value_or("")), 4U) << "rows every 3 s while the " << what << " was open";
}

// A save dialog runs a loop of its own; the values are polled and CSV rows written while it is
// open (here the error log's dialog, held open 7 s while the CSV log runs at 3 s).
TEST_F(FilesEndToEnd, PollingAndCsvRowsGoOnWhileTheSaveDialogIsOpen)
{
    if (!hasXdotool()) {
        GTEST_SKIP() << "needs xdotool";
    }
    ASSERT_NO_FATAL_FAILURE(connectAndShowTheErrorPage());
    const TempFolder folder;
    expectPollingAndRowsWhileHeldOpen(
        folder,
        [&] {
            vetla::test::ChooserDriver driver({"type", folder.file("error.txt"), "7"});
            window->error->saveButton->do_callback();
            ASSERT_EQ(driver.finish(), 0);
        },
        "dialog");
}

// An alert runs the toolkit's own loop, which calls the link's passes as the main loop does.
TEST_F(FilesEndToEnd, PollingAndCsvRowsGoOnWhileAnAlertIsOpen)
{
    startSimulator(simulatorOptions);
    connectAndReadAll();
    const TempFolder folder;
    expectPollingAndRowsWhileHeldOpen(
        folder,
        [&] {
            vetla::test::AlertCatcher catcher(std::chrono::seconds(7));
            vetla::gui::alertCouldNotWrite(folder.file("held.txt"));
            ASSERT_EQ(catcher.alerts.size(), 1U);
        },
        "alert");
}

// Polling goes on while the dialog is open, so the page can change meanwhile: the file holds
// the log as it was shown when Save was pressed (here the line hangs up while the dialog is
// open, and polling stops).
TEST_F(FilesEndToEnd, TheSavedErrorLogIsTheOneShownWhenSaveWasPressed)
{
    if (!hasXdotool()) {
        GTEST_SKIP() << "needs xdotool";
    }
    ASSERT_NO_FATAL_FAILURE(connectAndShowTheErrorPage());
    ASSERT_EQ(errorPageTexts(), simulatorCounters);
    const TempFolder folder;
    const std::string errorPath = folder.file("error.txt");
    {
        vetla::test::ChooserDriver driver({"type", errorPath, "6"});
        // Only the simulator's command pipe is used from here while the dialog is open.
        std::thread silence([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            simulator->command("hangup 60000000");
        });
        window->error->saveButton->do_callback();
        silence.join();
        ASSERT_EQ(driver.finish(), 0);
    }
    ASSERT_EQ(errorPageTexts(), std::vector<std::string>(20, "")) << "polling stopped while the dialog was open";
    const std::optional<std::string> saved = fileBytes(errorPath);
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->starts_with("WR/3000-A1234\n\n")) << *saved;
    EXPECT_TRUE(saved->ends_with(errorLogLines)) << *saved;
}

} // namespace
