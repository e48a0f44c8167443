// The CSV log's file with real files: the header on start, rows appended, a deleted file
// recreated, a row that cannot be written marking the button until one can, and starts that
// fail with the alert.
#include "gui/pages/CsvLogFile.hpp"
#include "AlertCatcher.hpp"
#include "gui/pages/CsvLog.hpp"
#include "gui/widgets/Value.hpp"
#include "support/FileTestSupport.hpp"
#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using vetla::gui::CsvLogFile;
using vetla::test::AlertCatcher;
using vetla::test::fileBytes;
using vetla::test::TempFolder;

const std::string header
    = vetla::gui::csvHeader({"Time", "AC Power", "DC Voltage", "Op.State", "Temp", "AC Voltage", "Energy"});

// Operating state 3 as " 3"; no AC power answer; DC voltage not available.
const std::string firstRow
    = vetla::gui::csvRow({{{"01h:02m:05s", nullptr}, {"", nullptr}, {"----", "V"}, {" 3", nullptr},
        {"45.5",
            "\xC2\xB0"
            "C"},
        {"231.4", "V"}, {"65536", "Wh"}}});
const std::string secondRow
    = vetla::gui::csvRow({{{"01h:02m:08s", nullptr}, {"-20.0", "W"}, {"301.5", "V"}, {" 3", nullptr},
        {"45.5",
            "\xC2\xB0"
            "C"},
        {"231.4", "V"}, {"65536", "Wh"}}});

class CsvFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVANT_SKIP_WITHOUT_X_DISPLAY();
        window = std::make_unique<Fl_Window>(0, 0, 400, 200);
        button = new Fl_Button(20, 20, 161, 45, "End csv Logging");
        window->end();
        window->show();
        Fl::check();
        file = std::make_unique<CsvLogFile>(*button);
        normalColor = button->color();
    }

    bool buttonLooksNormal() const { return button->color() == normalColor && button->tooltip() == nullptr; }

    std::unique_ptr<Fl_Window> window;
    Fl_Button* button = nullptr;
    std::unique_ptr<CsvLogFile> file;
    Fl_Color normalColor = 0;
};

TEST_F(CsvFile, TheFileHoldsTheHeaderThenOneLinePerRow)
{
    const TempFolder folder;
    const std::string path = folder.file("WR-3000-A1234-2024-05-01_13h_45m_10s.csv");
    {
        std::ofstream old(path);
        old << "an older log\n";
    }
    ASSERT_TRUE(file->create(path, header));
    EXPECT_EQ(fileBytes(path), "Time;;AC Power;;DC Voltage;;Op.State;;Temp;;AC Voltage;;Energy;;\n");

    EXPECT_TRUE(file->append(path, firstRow));
    EXPECT_TRUE(file->append(path, secondRow));
    EXPECT_EQ(fileBytes(path),
        "Time;;AC Power;;DC Voltage;;Op.State;;Temp;;AC Voltage;;Energy;;\n"
        "01h:02m:05s;;;;----;V; 3;;45.5;\xC2\xB0"
        "C;231.4;V;65536;Wh;\n"
        "01h:02m:08s;;-20.0;W;301.5;V; 3;;45.5;\xC2\xB0"
        "C;231.4;V;65536;Wh;\n");
    EXPECT_TRUE(buttonLooksNormal());
}

TEST_F(CsvFile, ADeletedFileComesBackWithoutAHeader)
{
    const TempFolder folder;
    const std::string path = folder.file("log.csv");
    ASSERT_TRUE(file->create(path, header));
    ASSERT_TRUE(file->append(path, firstRow));
    std::filesystem::remove(path);

    EXPECT_TRUE(file->append(path, secondRow));
    EXPECT_EQ(fileBytes(path), secondRow + "\n");
    EXPECT_TRUE(buttonLooksNormal());
}

TEST_F(CsvFile, RowsThatFailMarkTheButtonUntilOneIsWritten)
{
    const TempFolder folder;
    std::filesystem::create_directory(folder.path / "stick@1");
    const std::string path = folder.file("stick@1/log.csv");
    ASSERT_TRUE(file->create(path, header));
    ASSERT_TRUE(file->append(path, firstRow));

    std::filesystem::remove_all(folder.path / "stick@1"); // the stick is pulled
    AlertCatcher alerts;
    EXPECT_FALSE(file->append(path, secondRow));
    Fl::check();
    EXPECT_EQ(button->color(), FL_RED);
    ASSERT_NE(button->tooltip(), nullptr);
    EXPECT_EQ(
        std::string(button->tooltip()), "Could not write: " + folder.file("stick@@1/log.csv") + " (1 row not written)");
    EXPECT_TRUE(file->rowsFailing());

    EXPECT_FALSE(file->append(path, secondRow)); // still failing: still marked, and counted
    EXPECT_EQ(button->color(), FL_RED);
    EXPECT_STREQ(button->label(), "End csv Logging");
    EXPECT_EQ(std::string(button->tooltip()),
        "Could not write: " + folder.file("stick@@1/log.csv") + " (2 rows not written)");
    EXPECT_EQ(file->refusedRowCount(), 2U);

    std::filesystem::create_directory(folder.path / "stick@1"); // back again
    EXPECT_TRUE(file->append(path, secondRow));
    Fl::check();
    // The normal colour again; the gap stays counted until the log starts anew.
    EXPECT_EQ(button->color(), normalColor);
    ASSERT_NE(button->tooltip(), nullptr);
    EXPECT_EQ(std::string(button->tooltip()), "2 rows not written to " + folder.file("stick@@1/log.csv"));
    file->clearFailureSign();
    EXPECT_TRUE(buttonLooksNormal());
    EXPECT_FALSE(file->rowsFailing());
    EXPECT_EQ(fileBytes(path), secondRow + "\n");
    EXPECT_TRUE(alerts.alerts.empty()); // rows never open a dialog
}

// A full disk takes part of a row: the file size limit lets the row's first bytes through and
// refuses the rest, as a disk that fills up does. The next row starts on a line of its own.
TEST_F(CsvFile, ARowCutShortIsEndedBeforeTheNextRow)
{
    const TempFolder folder;
    const std::string path = folder.file("log.csv");
    ASSERT_TRUE(file->create(path, header));
    ASSERT_TRUE(file->append(path, firstRow));
    const auto sizeSoFar = static_cast<rlim_t>(std::filesystem::file_size(path));

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit unlimited = limit;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN); // a refused write, not the end of the test
    limit.rlim_cur = sizeSoFar + 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool fullDiskRow = file->append(path, secondRow);
    const bool stillFullRow = file->append(path, secondRow);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(fullDiskRow);
    EXPECT_FALSE(stillFullRow);
    EXPECT_EQ(button->color(), FL_RED); // red while rows fail
    EXPECT_EQ(std::filesystem::file_size(path), sizeSoFar + 20);

    EXPECT_TRUE(file->append(path, secondRow));
    EXPECT_EQ(button->color(), normalColor);
    EXPECT_EQ(file->refusedRowCount(), 2U);
    const std::string cut = secondRow.substr(0, 20);
    EXPECT_EQ(fileBytes(path), header + "\n" + firstRow + "\n" + cut + "\n" + secondRow + "\n");
    EXPECT_TRUE(file->append(path, firstRow)); // and no extra line end once rows are written again
    EXPECT_EQ(fileBytes(path), header + "\n" + firstRow + "\n" + cut + "\n" + secondRow + "\n" + firstRow + "\n");
}

TEST_F(CsvFile, StoppingClearsTheMark)
{
    const TempFolder folder;
    EXPECT_FALSE(file->append(folder.file("gone/log.csv"), firstRow));
    EXPECT_EQ(button->color(), FL_RED);
    file->clearFailureSign();
    EXPECT_TRUE(buttonLooksNormal());
}

TEST_F(CsvFile, AStartThatFailsNamesThePathAndChangesNothingElse)
{
    const TempFolder folder;
    for (const std::string& path : {std::string("/dev/full"), folder.file("missing-%s%n/log.csv")}) {
        SCOPED_TRACE(path);
        AlertCatcher alerts;
        EXPECT_FALSE(file->create(path, header));
        ASSERT_EQ(alerts.alerts.size(), 1U);
        EXPECT_TRUE(alerts.showed("Could not write: " + path));
        EXPECT_TRUE(buttonLooksNormal());
        EXPECT_STREQ(button->label(), "End csv Logging");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path / "missing-%s%n"));
}

// The seven columns come from the right boxes of the Values page, as they show them.
TEST_F(CsvFile, HeaderAndRowsReadTheLoggedBoxes)
{
    const char* labels[17]
        = {"AC Power", "AC Current", "AC Voltage", "Frequency", "PMAX", "DC Power (est.)", "DC Voltage", "Energy",
            "Temp", "Op.State", "Op.State", "Time", "Tnightoff", "Startdelay", "cosPHI - Target", "cosPHI", "DAC"};
    std::array<vetla::gui::Value*, 17> liveValues{};
    window->begin();
    for (std::size_t index = 0; index < liveValues.size(); ++index) {
        liveValues[index] = new vetla::gui::Value(0, 0, 161, 65, labels[index], 30);
        liveValues[index]->set("x" + std::to_string(index), "u"); // not logged unless picked below
    }
    window->end();
    EXPECT_EQ(vetla::gui::csvHeaderOf(liveValues), header);

    liveValues[11]->set("01h:02m:05s");
    liveValues[0]->set("", nullptr);  // no answer: two empty fields
    liveValues[6]->set("----", "V");  // not available: "----" and its unit
    liveValues[9]->set(" 3");         // the state number, no unit
    liveValues[10]->set("MPP Track"); // the state name is not logged
    liveValues[8]->set("45.5",
        "\xC2\xB0"
        "C");
    liveValues[2]->set("231.4", "V");
    liveValues[7]->set("65536", "Wh");
    EXPECT_EQ(vetla::gui::csvRowOf(liveValues), firstRow);
}

} // namespace
