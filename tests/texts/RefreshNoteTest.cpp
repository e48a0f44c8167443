// The note under the refresh slider while the refresh is off, as a table of cases.
#include "gui/pages/RefreshNote.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(RefreshNote, SaysTheRefreshIsOffAndHowOldTheValuesAre)
{
    setenv("TZ", "UTC", 1);
    tzset();
    constexpr vetla::protocol::Microseconds at = 1'765'000'992'500'000; // 2025-12-06 06:03:12.5 UTC
    struct Case {
        bool runs;
        vetla::protocol::Microseconds shownAt;
        const char* note;
    };
    const Case cases[] = {
        {true, at, ""},
        {true, 0, ""},
        {false, at, "Refresh off: values of 06:03:12"},
        {false, 0, "Refresh off: no values shown"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(vetla::gui::refreshNote(row.runs, row.shownAt), row.note) << row.runs << " " << row.shownAt;
    }
}

} // namespace
