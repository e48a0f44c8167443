// Time stamps in local time and the proposed file names, with device texts that try to leave
// the chosen folder.
#include "gui/FileNames.hpp"
#include "gui/trend/TrendRecord.hpp"

#include "support/FileTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace {

using namespace vetla::gui;

using vetla::test::centralEurope;
using vetla::test::LocalZone;

struct StampCase {
    const char* zone;
    std::time_t wallClock;
    const char* nameStamp;
    const char* textStamp;
};

TEST(LocalTime, StampsShowTheLocalTime)
{
    const StampCase cases[] = {
        {centralEurope, 1714563910, "2024-05-01_13h_45m_10s", "2024-05-01_13:45:10"}, // summer time, UTC+2
        {centralEurope, 1704164645, "2024-01-02_04h_04m_05s", "2024-01-02_04:04:05"}, // winter time, UTC+1
        {centralEurope, 1704065400, "2024-01-01_00h_30m_00s", "2024-01-01_00:30:00"}, // a new year in local time only
        {"UTC0", 1704065400, "2023-12-31_23h_30m_00s", "2023-12-31_23:30:00"},
        {"UTC0", 0, "1970-01-01_00h_00m_00s", "1970-01-01_00:00:00"},
    };
    for (const StampCase& row : cases) {
        SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(row.wallClock));
        const LocalZone zone(row.zone);
        EXPECT_EQ(fileNameStamp(row.wallClock), row.nameStamp);
        EXPECT_EQ(textStamp(row.wallClock), row.textStamp);
    }
}

TEST(LocalTime, ProposedNamesJoinModelSerialAndStamp)
{
    const LocalZone zone(centralEurope);
    EXPECT_EQ(csvFileName("WR-3000", "A1234", 1714563910), "WR-3000-A1234-2024-05-01_13h_45m_10s.csv");
    EXPECT_EQ(errorLogFileName("WR-3000", "A1234", 1714563910), "Error-WR-3000-A1234-2024-05-01_13h_45m_10s.txt");
    EXPECT_EQ(parameterSetFileName("WR-3000", "A1234", 1714563910), "WR-3000-A1234-2024-05-01_13h_45m_10s.json");
    // Not connected: no texts, so the names start with two hyphens (after "Error-").
    EXPECT_EQ(csvFileName("", "", 1714563910), "--2024-05-01_13h_45m_10s.csv");
    EXPECT_EQ(errorLogFileName("", "", 1714563910), "Error---2024-05-01_13h_45m_10s.txt");
    EXPECT_EQ(trendFileName("WR/3000", "A1234", 1714563910, ".png"), "Trend-WR_3000-A1234-2024-05-01_13h_45m_10s.png");
}

TEST(LocalTime, TheTrendReadsClockTimesToTheMillisecond)
{
    const LocalZone zone(centralEurope);
    const std::int64_t wallClock = 1714563910LL * 1'000'000 + 250'400;
    EXPECT_EQ(trendClockText(wallClock, true, true), "2024-05-01 13:45:10.250");
    EXPECT_EQ(trendClockText(wallClock, false, false), "13:45:10");
}

struct SafeCase {
    const char* deviceText;
    const char* safe;
};

TEST(PathSafe, DeviceTextsCannotChooseTheFolder)
{
    const SafeCase cases[] = {
        {"WR 3000 Pro", "WR 3000 Pro"},              // spaces stay
        {"Über-1.5", "Über-1.5"},                    // UTF-8 and a single dot stay
        {"@model", "@model"},                        // '@' is a file-name character
        {"../../etc/passwd", "______etc_passwd"},    // each ".." and '/' replaced
        {"..\\..\\Windows", "______Windows"},        // Windows separators
        {"a...b", "a__.b"},                          // no two dots stay together
        {"..", "__"}, {"C:evil", "C_evil"},          // a drive prefix
        {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},         // forbidden in Windows names
        {"line\nbreak\ttab\x7f", "line_break_tab_"}, // control characters
        {"", ""}, {".hidden", "_hidden"},            // never a hidden file
        {".", "_"}, {"model.", "model_"},            // Windows drops a trailing dot
        {"model ", "model_"},                        // and a trailing space
        {"a\xff\xfe"
         "b",
            "a__b"},                              // bytes that are no UTF-8 at all
        {"\xc3", "_"},                            // a sequence cut off
        {"\xc0\xaf", "__"},                       // an overlong '/'
        {"\xed\xa0\x80", "___"},                  // a surrogate
        {"\xe2\x82\xac 5", "\xe2\x82\xac 5"},     // the euro sign stays
        {"\xf0\x9f\x94\x8b", "\xf0\x9f\x94\x8b"}, // so does a four-byte sequence
    };
    ASSERT_EQ(std::size(cases), 21U);
    for (const SafeCase& row : cases) {
        SCOPED_TRACE(row.deviceText);
        EXPECT_EQ(pathSafe(row.deviceText), row.safe);
    }
}

TEST(LocalTime, ANameFromHostileTextsStaysOneNameInTheChosenFolder)
{
    const LocalZone zone("UTC0");
    const std::string name = csvFileName("../../x", "/etc/y", 0);
    EXPECT_EQ(name, "______x-_etc_y-1970-01-01_00h_00m_00s.csv");
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find(".."), std::string::npos);
    EXPECT_EQ(parameterSetFileName("..\\x", "a:b", 0), "___x-a_b-1970-01-01_00h_00m_00s.json");
}

} // namespace
