// Labels for outside texts: every '@' doubled, nothing else changed.
#include "gui/LabelText.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LabelText, DoublesEveryAtSignAndKeepsEverythingElse)
{
    struct Case {
        std::string text;
        std::string label;
    };
    const Case cases[] = {
        {"", ""}, {"Vetla Energy", "Vetla Energy"}, {"A@B", "A@@B"}, {"@", "@@"},
        {"@->", "@@->"},                          // a symbol name at the start
        {"AB@C", "AB@@C"},                        // a symbol at the end
        {"x@@y", "x@@@@y"}, {"&Tab\t", "&Tab\t"}, // no symbols: left to FLTK
    };
    for (const Case& row : cases) {
        EXPECT_EQ(vetla::gui::labelText(row.text), row.label) << '"' << row.text << '"';
    }
}

} // namespace
