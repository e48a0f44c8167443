// The remembered settings in FLTK's real preferences store, inside a home folder of the test's
// own: a round trip, the defaults when there is no store, and the defaults for every value a
// damaged or foreign store holds out of range.
#include "Settings.hpp"

#include "support/TemporaryHome.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using vetla::app::Settings;

Settings changedSettings()
{
    Settings settings;
    settings.port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    settings.address = "17";
    settings.autoAddress = false;
    settings.refreshTenths = 7;
    settings.csvInterval = 3;
    settings.windowPosition = std::pair{321, 123};
    settings.csvFolder = "/home/tech/logs with spaces";
    settings.errorLogFolder = "/home/tech/errors";
    return settings;
}

TEST(Settings, WithoutAStoreTheDefaultsAndAfterASaveWhatWasSaved)
{
    const vetla::test::TemporaryHome home;
    Settings defaults;
    defaults.port = "/dev/ttyUSB0"; // a first start's proposal
    EXPECT_EQ(vetla::app::loadSettings(defaults), defaults);

    vetla::app::saveSettings(changedSettings());
    EXPECT_FALSE(home.settingsFile().empty());
    EXPECT_EQ(vetla::app::loadSettings(defaults), changedSettings());
}

TEST(Settings, EveryDamagedValueFallsBackToItsDefault)
{
    const vetla::test::TemporaryHome home;
    vetla::app::saveSettings(changedSettings());
    const std::string file = home.settingsFile();
    ASSERT_FALSE(file.empty());

    // Values out of range or of the wrong kind, and bytes that are no settings at all.
    std::ofstream(file, std::ios::trunc) << "; FLTK preferences file\n[.]\n\n"
                                         << "port:\n"
                                         << "address:12a\n"
                                         << "auto:7\n"
                                         << "refreshTenths:11\n"
                                         << "csvInterval:-1\n"
                                         << "windowX:999999999\nwindowY:10\n"
                                         << "csvFolder:/ok\n"
                                         << std::string("\xff\xfe\x00garbage\n", 11) << "errorLogFolder";
    Settings expected;
    expected.csvFolder = "/ok";
    EXPECT_EQ(vetla::app::loadSettings(Settings{}), expected);

    std::ofstream(file, std::ios::trunc) << std::string(4096, '\x01');
    EXPECT_EQ(vetla::app::loadSettings(Settings{}), Settings{});
}

// The address box takes 0 to 247; anything else remembered is dropped for the default.
TEST(Settings, ARememberedAddressOutsideTheBusRangeIsDropped)
{
    const vetla::test::TemporaryHome home;
    struct Case {
        const char* stored;
        const char* loaded;
    };
    const std::array<Case, 7> cases{
        {{"0", "0"}, {"247", "247"}, {"007", "007"}, {"248", "00"}, {"255", "00"}, {"999", "00"}, {"-1", "00"}}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.stored);
        Settings stored = changedSettings();
        stored.address = row.stored;
        vetla::app::saveSettings(stored);
        EXPECT_EQ(vetla::app::loadSettings(Settings{}).address, row.loaded);
    }
}

TEST(Settings, AStoreThatCannotBeReadOrWrittenGivesTheDefaults)
{
    const vetla::test::TemporaryHome home;
    vetla::app::saveSettings(changedSettings());
    const std::string file = home.settingsFile();
    ASSERT_FALSE(file.empty());
    std::filesystem::remove(file);
    std::filesystem::create_directory(file); // a folder where the file should be

    vetla::app::saveSettings(changedSettings());
    EXPECT_EQ(vetla::app::loadSettings(Settings{}), Settings{});
}

// The store is read whole when it is opened: something that is not a small file there gives the
// defaults at once, never a wait for a FIFO's writer or a file of gigabytes in memory.
TEST(Settings, AStoreThatIsNotASmallFileGivesTheDefaultsAtOnce)
{
    const vetla::test::TemporaryHome home;
    vetla::app::saveSettings(changedSettings());
    const std::string file = home.settingsFile();
    ASSERT_FALSE(file.empty());

    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(vetla::app::loadSettings(Settings{}), Settings{});
    vetla::app::saveSettings(changedSettings());
    EXPECT_TRUE(std::filesystem::is_fifo(file));

    std::filesystem::remove(file);
    std::ofstream(file) << "; FLTK preferences file\n" << std::string(200 * 1024, ';') << "\n";
    EXPECT_EQ(vetla::app::loadSettings(Settings{}), Settings{});
}

} // namespace

// A refresh left off is not carried into the next run, which would otherwise read once after
// Connect and then show the same values as if they were live.
TEST(Settings, OnlyARunningRefreshIsRemembered)
{
    const std::array<std::array<int, 3>, 4> cases{{
        {7, 2, 7},  // a running refresh is kept
        {0, 5, 0},  // 1 s
        {9, 5, 9},  // 10 s
        {10, 5, 5}, // off: the position the run started with
    }};
    for (const auto& [shown, started, kept] : cases) {
        EXPECT_EQ(vetla::app::refreshTenthsToRemember(shown, started), kept) << shown;
    }

    const vetla::test::TemporaryHome home;
    vetla::app::saveSettings(changedSettings());
    const std::string file = home.settingsFile();
    ASSERT_FALSE(file.empty());
    std::ofstream(file, std::ios::trunc) << "; FLTK preferences file\n[.]\n\nrefreshTenths:10\n";
    EXPECT_EQ(vetla::app::loadSettings(Settings{}).refreshTenths, Settings{}.refreshTenths)
        << "an off kept by an earlier run starts with the default refresh";
}
