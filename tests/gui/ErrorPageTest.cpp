// The Error page in a real window: its grid of twenty counters, the two buttons that follow
// the log, and saving the log to real files (byte for byte, and into targets that fail).
#include "AlertCatcher.hpp"
#include "ChooserDriver.hpp"
#include "gui/pages/Error.hpp"
#include "gui/widgets/Value.hpp"
#include "support/FileTestSupport.hpp"
#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

namespace {

using vetla::gui::Error;
using vetla::gui::errorNames;
using vetla::protocol::Response;
using vetla::protocol::ResponseKind;
using vetla::test::AlertCatcher;
using vetla::test::fileBytes;
using vetla::test::LocalZone;
using vetla::test::TempFolder;

// Passed to saveErrorLogTo as the moment of saving so the written date line is fixed; the
// byte-for-byte test pairs it with a Central Europe LocalZone so the local time formats as
// exampleText expects.
constexpr std::time_t mayFirstAfternoon = 1714563910; // 2024-05-01 13:45:10 in Central Europe

// The example log: 3, 0, 0 and 12 heading the four columns, OT2 (word 7) not available.
Response exampleLog()
{
    // Only the kind and three words are set; every other counter keeps its default, which the
    // tests expect to be shown as "0".
    Response response;
    response.kind = ResponseKind::ErrorLog;
    response.word[0] = 3;
    // 0xFFFF marks a counter as not available: its box shows "----", and so does its row in the
    // saved text.
    response.word[7] = 0xFFFF;
    response.word[15] = 12;
    return response;
}

// Expected file for model "WR-3000", serial "A1234" and the fixed moment: model and serial joined
// by '-', the date line, then five rows holding counters i, i+5, i+10 and i+15, each name padded
// to 15 characters and each value right-aligned in 6. Only the last row keeps the five-space
// separator before its newline.
const std::string exampleText = "WR-3000-A1234\n"
                                "\n"
                                "2024-05-01_13:45:10\n"
                                "\n"
                                "AC_Max         :     3     Freq_Min       :     0     "
                                "OT5_CURENSENS  :     0     Over_Current   :    12\n"
                                "AC_Min         :     0     OT1            :     0     "
                                "COM-error      :     0     High_Pac_REL   :     0\n"
                                "DC_Max         :     0     OT2            :  ----     "
                                "Grid-OFF       :     0     SDLATCH        :     0\n"
                                "DC_Min         :     0     OT3            :     0     "
                                "Ext.P.Red      :     0     AVERAGE        :     0\n"
                                "Freq_Max       :     0     OT4-UACDIFF    :     0     "
                                "Rds_off        :     0     OVERHEAT       :     0     \n";

// Resetting the whole buffer first keeps it terminated: strncpy copies at most size-1 bytes and
// adds no terminator on truncation, so the last byte stays zero from the reset.
void setText(vetla::protocol::Text& text, const char* value)
{
    text = {};
    std::strncpy(text.data(), value, text.size() - 1);
}

class ErrorPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVANT_SKIP_WITHOUT_X_DISPLAY();
        window = std::make_unique<Fl_Window>(0, 0, 700, 800);
        // The window's constructor leaves it as the current group, so it adopts the page and
        // deletes it later; the raw pointer is valid for the whole test. The lambda counts presses
        // that reach the read callback.
        page = new Error(15, 260, 670, 535, [this] { ++readPresses; });
        // Closing the group here keeps later widgets out of the window; the layout test checks
        // that no group is left current.
        window->end();
        window->show();
        // Runs pending events once so the window is shown before any test reads its widgets.
        Fl::check();
    }

    // Index i of the result is the box of counter errorNames[i].
    std::vector<std::string> shownTexts() const
    {
        std::vector<std::string> texts;
        for (const vetla::gui::Value* entry : page->entries) {
            texts.push_back(entry->shownText());
        }
        return texts;
    }

    std::unique_ptr<Fl_Window> window;
    Error* page = nullptr;
    int readPresses = 0;
};

TEST_F(ErrorPage, TwentyCountersStandInFourColumnsOfFive)
{
    for (std::size_t index = 0; index < 20; ++index) {
        SCOPED_TRACE(errorNames[index]);
        const vetla::gui::Value* entry = page->entries[index];
        // Worked example: index 7 (OT2) lies in column 7/5 = 1 and row 7%5 = 2, so x = 20+166 =
        // 186 and y = 325+130 = 455. Columns are 161 wide with a 5-pixel gap; rows touch.
        EXPECT_EQ(entry->x(), 20 + 166 * static_cast<int>(index / 5));
        EXPECT_EQ(entry->y(), 325 + 65 * static_cast<int>(index % 5));
        EXPECT_EQ(entry->w(), 161);
        EXPECT_EQ(entry->h(), 65);
        EXPECT_STREQ(entry->labelText(), errorNames[index]);
        EXPECT_EQ(entry->child(0)->w(), 160); // unit width 1
        EXPECT_FALSE(entry->valueVisible());
    }
    EXPECT_STREQ(page->entries[7]->labelText(), "OT2");
    EXPECT_STREQ(page->entries[15]->labelText(), "Over_Current");

    EXPECT_EQ(page->readButton->x(), 518);
    EXPECT_EQ(page->readButton->y(), 260);
    EXPECT_EQ(page->saveButton->x(), 518);
    EXPECT_EQ(page->saveButton->y(), 715);
    EXPECT_EQ(page->saveButton->w(), 161);
    EXPECT_EQ(page->saveButton->h(), 45);
    EXPECT_STREQ(page->readButton->label(), "Read Error Log");
    EXPECT_STREQ(page->saveButton->label(), "Save Error Log");
    // Both buttons stay hidden until a log is shown.
    EXPECT_FALSE(page->readButton->visible());
    EXPECT_FALSE(page->saveButton->visible());
    EXPECT_EQ(Fl_Group::current(), nullptr);
}

TEST_F(ErrorPage, ALogShowsItsCountersAndTheButtonsAnythingElseEmptiesThePage)
{
    page->showErrorLog(exampleLog());
    Fl::check();
    // Counters 0, 7 and 15 come from exampleLog; the other 17 are shown as "0".
    std::vector<std::string> expected(20, "0");
    expected[0] = "3";
    expected[7] = "----";
    expected[15] = "12";
    EXPECT_EQ(shownTexts(), expected);
    EXPECT_TRUE(std::all_of(page->entries.begin(), page->entries.end(),
        [](auto* entry) { return entry->valueVisible() && entry->shownUnit() == nullptr; }));
    EXPECT_TRUE(page->readButton->visible());
    EXPECT_TRUE(page->saveButton->visible());

    for (const ResponseKind other : {ResponseKind::None, ResponseKind::Exception, ResponseKind::Value32}) {
        // Each round starts from a fully shown log, so every non-log kind is checked emptying a
        // filled page.
        page->showErrorLog(exampleLog());
        Response response = exampleLog();
        response.kind = other;
        page->showErrorLog(response);
        EXPECT_EQ(shownTexts(), std::vector<std::string>(20, ""));
        EXPECT_FALSE(page->entries[0]->valueVisible());
        EXPECT_FALSE(page->readButton->visible());
        EXPECT_FALSE(page->saveButton->visible());
        // Besides hiding the boxes, the stored log itself is marked absent.
        EXPECT_TRUE(page->errorLog[0].absent);
    }
    Fl::check();
}

TEST_F(ErrorPage, ReadErrorLogAsksTheShell)
{
    page->showErrorLog(exampleLog());
    page->readButton->do_callback();
    EXPECT_EQ(readPresses, 1);

    page->readCallback = nullptr; // a page built without one does nothing
    page->readButton->do_callback();
    EXPECT_EQ(readPresses, 1);
}

TEST_F(ErrorPage, SavingWritesTheShownLogByteForByte)
{
    // With this zone the fixed moment formats as the date line in exampleText.
    const LocalZone zone(vetla::test::centralEurope);
    const TempFolder folder;
    const std::string path = folder.file("Error-log.txt");
    {
        std::ofstream old(path);
        old << std::string(2000, 'x'); // replaced, not appended to
    }
    setText(page->model, "WR-3000");
    setText(page->serialNumber, "A1234");
    page->showErrorLog(exampleLog());

    AlertCatcher alerts;
    // Success returns true and the path is remembered in savePath.
    EXPECT_TRUE(page->saveErrorLogTo(path, mayFirstAfternoon));
    EXPECT_EQ(fileBytes(path), exampleText);
    EXPECT_EQ(page->savePath, path);
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(ErrorPage, AFailedSaveNamesThePathAndChangesNothingElse)
{
    const TempFolder folder;
    struct Target {
        std::string path;
        std::string shown; // the alert's label: FLTK draws "@@" as one '@'
    };
    // Three failures: /dev/full, a parent folder that does not exist whose name holds printf-like
    // % sequences that must reach the alert unchanged, and a folder name with '@' that the alert
    // label doubles.
    const Target targets[] = {
        {"/dev/full", "Could not write: /dev/full"}, // the disk is full: the close fails
        {folder.file("missing-%s%n/log.txt"), "Could not write: " + folder.file("missing-%s%n/log.txt")},
        {folder.file("a@b/log.txt"), "Could not write: " + folder.file("a@@b/log.txt")},
    };
    page->showErrorLog(exampleLog());
    const std::vector<std::string> before = shownTexts();
    // Snapshots so each failing target can be shown to leave the boxes, the stored log and both
    // buttons unchanged.
    const vetla::gui::ErrorLog logBefore = page->errorLog;
    for (const Target& target : targets) {
        SCOPED_TRACE(target.path);
        AlertCatcher alerts;
        EXPECT_FALSE(page->saveErrorLogTo(target.path, mayFirstAfternoon));
        ASSERT_EQ(alerts.alerts.size(), 1U);
        EXPECT_TRUE(alerts.showed(target.shown));
        EXPECT_EQ(shownTexts(), before);
        EXPECT_EQ(page->errorLog, logBefore);
        EXPECT_TRUE(page->readButton->visible());
        EXPECT_TRUE(page->saveButton->visible());
    }
    // A failed save must not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "missing-%s%n"));
}

// Through the real save dialog: the proposed name is kept and saved into a folder typed in
// front of it.
TEST_F(ErrorPage, SaveErrorLogProposesTheNameAndWritesTheLog)
{
    // std::system returns nonzero when the shell finds no xdotool; the test then skips instead of
    // failing.
    if (std::system("command -v xdotool >/dev/null") != 0) {
        GTEST_SKIP() << "needs xdotool";
    }
    const TempFolder folder;
    setText(page->model, "WR-3000");
    setText(page->serialNumber, "A1234");
    page->showErrorLog(exampleLog());

    AlertCatcher alerts;
    vetla::test::ChooserDriver driver({"--title", "Save error log", "keep-name", folder.path.string()});
    page->saveButton->do_callback();
    EXPECT_EQ(driver.finish(), 0);

    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
        saved.push_back(entry.path());
    }
    // The temporary folder starts empty, so exactly one entry means only the log was written.
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_EQ(page->savePath, saved[0].string());
    const std::string name = saved[0].filename().string();
    std::smatch stamp;
    // The name has the form Error-model-serial-date_HHh_MMm_SSs.txt; its four groups are captured
    // to rebuild the moment written inside the file.
    ASSERT_TRUE(std::regex_match(
        name, stamp, std::regex(R"(Error-WR-3000-A1234-(\d{4}-\d\d-\d\d)_(\d\d)h_(\d\d)m_(\d\d)s\.txt)")))
        << name;
    // The name and the text carry the same moment.
    std::string expected = exampleText;
    // 19 is the length of "2024-05-01_13:45:10"; the groups for date, hours, minutes and seconds,
    // for example "2024-05-01", "13", "45", "10", are joined as "2024-05-01_13:45:10", so the
    // expected text carries the same moment as the name.
    expected.replace(expected.find("2024-05-01_13:45:10"), 19,
        stamp[1].str() + "_" + stamp[2].str() + ":" + stamp[3].str() + ":" + stamp[4].str());
    EXPECT_EQ(fileBytes(saved[0].string()), expected);
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(ErrorPage, CancellingTheSaveDialogWritesAndShowsNothing)
{
    if (std::system("command -v xdotool >/dev/null") != 0) {
        GTEST_SKIP() << "needs xdotool";
    }
    page->showErrorLog(exampleLog());
    // An earlier path is set so that a cancel can be shown to leave it untouched.
    page->savePath = "earlier.txt";

    AlertCatcher alerts;
    vetla::test::ChooserDriver driver({"--title", "Save error log", "cancel"});
    // Calls the save method directly instead of through the button's callback.
    page->saveErrorLog();
    EXPECT_EQ(driver.finish(), 0);
    EXPECT_EQ(page->savePath, "earlier.txt");
    EXPECT_TRUE(alerts.alerts.empty());
    // Cancelling leaves the page as it was, with the save button still shown.
    EXPECT_TRUE(page->saveButton->visible());
}

} // namespace
