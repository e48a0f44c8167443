// The error log's box texts and its saved text, byte for byte.
#include "gui/pages/ErrorLogText.hpp"

#include "support/FileTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vetla::gui;
using vetla::protocol::Response;
using vetla::protocol::ResponseKind;
using vetla::test::linesOf;

// Builds an ErrorLog answer with only the listed word indexes set. The rest keep a default
// Response's words.
Response errorLogAnswer(std::initializer_list<std::pair<std::size_t, std::uint16_t>> words)
{
    Response response;
    response.kind = ResponseKind::ErrorLog;
    for (const auto& [index, value] : words) {
        response.word[index] = value;
    }
    return response;
}

// A log has entries 0 to 19. 0xFFFF stays a value at this stage and is not flagged. Any other
// answer kind flags every entry as absent with value 0.
TEST(ErrorLogText, OnlyAnErrorLogAnswerIsALog)
{
    const ErrorLog log = errorLogOf(errorLogAnswer({{0, 3}, {19, 0xFFFF}}));
    EXPECT_EQ(log[0], (ErrorLogEntry{3, false}));
    EXPECT_EQ(log[1], (ErrorLogEntry{0, false}));
    EXPECT_EQ(log[19], (ErrorLogEntry{0xFFFF, false}));

    for (const ResponseKind other : {ResponseKind::None, ResponseKind::Exception, ResponseKind::Value16}) {
        Response response = errorLogAnswer({{0, 3}});
        response.kind = other;
        for (const ErrorLogEntry& entry : errorLogOf(response)) {
            EXPECT_EQ(entry, (ErrorLogEntry{0, true}));
        }
    }
}

// A flagged entry shows nothing, 0xFFFF shows "----" and any other value shows its decimal number.
TEST(ErrorLogText, ABoxShowsNothingTheNumberOrNotAvailable)
{
    EXPECT_EQ(errorValueText({0, true}), "");
    EXPECT_EQ(errorValueText({0, false}), "0");
    EXPECT_EQ(errorValueText({12, false}), "12");
    EXPECT_EQ(errorValueText({65534, false}), "65534");
    EXPECT_EQ(errorValueText({0xFFFF, false}), "----");
}

// Words fill the four columns top to bottom, five per column. Word 7 is the third of the second
// column (OT2), word 13 the fourth of the third (Ext.P.Red), and word 19 the last of the fourth
// (OVERHEAT).
TEST(ErrorLogText, TheExampleLogByteForByte)
{
    // 3, 0, 0 and 12 for the first names of the four columns; OT2 not available.
    const ErrorLog log = errorLogOf(
        errorLogAnswer({{0, 3}, {7, 0xFFFF}, {15, 12}, {4, 65534}, {9, 10000}, {14, 9999}, {19, 100}, {13, 1}}));
    // The first line is model and serial joined by '-', then a blank line, the stamp and another
    // blank line. Each item is its name padded to 15 characters, ": ", the value right-aligned in
    // 5 characters, then 5 spaces.
    const std::string expected = "WR-3000-A1234\n"
                                 "\n"
                                 "2024-05-01_13:45:10\n"
                                 "\n"
                                 "AC_Max         :     3     "
                                 "Freq_Min       :     0     "
                                 "OT5_CURENSENS  :     0     "
                                 "Over_Current   :    12\n"
                                 "AC_Min         :     0     "
                                 "OT1            :     0     "
                                 "COM-error      :     0     "
                                 "High_Pac_REL   :     0\n"
                                 "DC_Max         :     0     "
                                 "OT2            :  ----     "
                                 "Grid-OFF       :     0     "
                                 "SDLATCH        :     0\n"
                                 "DC_Min         :     0     "
                                 "OT3            :     0     "
                                 "Ext.P.Red      :     1     "
                                 "AVERAGE        :     0\n"
                                 "Freq_Max       : 65534     "
                                 "OT4-UACDIFF    : 10000     "
                                 "Rds_off        :  9999     "
                                 "OVERHEAT       :   100     ";
    // The arguments are model, serial, stamp and log, as the first line of the expected text
    // shows.
    EXPECT_EQ(errorLogText("WR-3000", "A1234", "2024-05-01_13:45:10", log), expected);
}

// Each item takes 15 + 2 + 5 + 5 = 27 characters, so a row of four takes 108. The four rows that
// end in a newline lose their last 5 spaces (103), while the last row keeps them (108). Nine lines
// come from header, stamp, blanks and five rows.
TEST(ErrorLogText, ItemLinesHaveTheirFixedLengths)
{
    ErrorLog zeros{};
    for (ErrorLogEntry& entry : zeros) {
        entry = {0, false};
    }
    const std::string text = errorLogText("", "", "2024-05-01_13:45:10", zeros);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), 9U);
    // With model and serial both empty, only the joining hyphen is left.
    EXPECT_EQ(lines[0], "-"); // not connected: a single hyphen
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[3], "");
    for (std::size_t line = 4; line < 8; ++line) {
        EXPECT_EQ(lines[line].size(), 103U) << line;
    }
    EXPECT_EQ(lines[8].size(), 108U);
    std::size_t zeroItems = 0;
    // Every item showing 0 contains ":     0", so the count must be all 20 entries.
    for (std::size_t at = text.find(":     0"); at != std::string::npos; at = text.find(":     0", at + 1)) {
        ++zeroItems;
    }
    EXPECT_EQ(zeroItems, 20U);
}

// The device texts pass through unchanged, with no escaping of path or format characters.
TEST(ErrorLogText, DeviceTextsAreWrittenAsTheyAre)
{
    const std::string text = errorLogText("../x@%s", "a/b", "stamp", ErrorLog{});
    EXPECT_EQ(text.substr(0, text.find('\n')), "../x@%s-a/b");
}

} // namespace
