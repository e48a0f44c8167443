// The round-robin that the poll table, a page's editor set and a curve share, over a ring of
// five plain requesters: who is asked in which order, who may send, which request goes out and
// where the cursor ends.
#include "gui/editors/RotatingStep.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace {

using vetla::protocol::Request;

struct RotatingStepCase {
    std::uint64_t cursor;
    bool canSend;
    std::string willing; // the requesters that take the turn when they may, e.g. "13"
    std::string asked;   // every requester in the order asked, with "+" after one that may send
    int handedOutBy;     // -1: nothing goes out
    std::uint64_t cursorAfter;
};

std::ostream& operator<<(std::ostream& out, const RotatingStepCase& row)
{
    return out << "cursor " << row.cursor << (row.canSend ? " with" : " without") << " turn, willing "
               << (row.willing.empty() ? "none" : row.willing);
}

// Requester i hands out a read of register id i.
Request requestOf(std::uint64_t index)
{
    return vetla::protocol::readRegisterRequest(static_cast<vetla::protocol::RegisterId>(index));
}

class RotatingStepTable : public testing::TestWithParam<RotatingStepCase> { };

TEST_P(RotatingStepTable, AsksEveryoneFromTheCursorAndMovesPastTheOneThatSent)
{
    const RotatingStepCase& row = GetParam();
    std::uint64_t cursor = row.cursor;
    std::string asked;
    const Request result = vetla::gui::rotatingStep(5, cursor, row.canSend, [&](std::uint64_t index, bool may) {
        asked += std::to_string(index) + (may ? "+" : "");
        const bool willing = row.willing.find(std::to_string(index)) != std::string::npos;
        return may && willing ? std::optional<Request>(requestOf(index)) : std::nullopt;
    });
    EXPECT_EQ(asked, row.asked);
    EXPECT_EQ(result, row.handedOutBy < 0 ? Request{} : requestOf(static_cast<std::uint64_t>(row.handedOutBy)));
    EXPECT_EQ(cursor, row.cursorAfter);
}

INSTANTIATE_TEST_SUITE_P(RotatingStep, RotatingStepTable,
    testing::Values(
        // The first willing one from the cursor sends; the ones after it only see the pass.
        RotatingStepCase{0, true, "13", "0+1+234", 1, 2}, RotatingStepCase{2, true, "13", "2+3+401", 3, 4},
        // Round the end of the ring, and past the last one back to the first.
        RotatingStepCase{4, true, "13", "4+0+1+23", 1, 2}, RotatingStepCase{3, true, "4", "3+4+012", 4, 0},
        // Nobody willing, or no turn: everyone is still asked and the cursor stays.
        RotatingStepCase{3, true, "", "3+4+0+1+2+", -1, 3}, RotatingStepCase{3, false, "013", "34012", -1, 3}));

// A requester that takes the turn with a request of kind None (a poll entry whose request was
// never set) moves the cursor like any other, and the next one may still send.
TEST(RotatingStep, ATurnTakenWithNothingMovesTheCursorAndLetsTheNextSend)
{
    std::uint64_t cursor = 0;
    std::string asked;
    const Request result = vetla::gui::rotatingStep(5, cursor, true, [&](std::uint64_t index, bool may) {
        asked += std::to_string(index) + (may ? "+" : "");
        if (may && index == 0) {
            return std::optional<Request>(Request{});
        }
        return may && index == 1 ? std::optional<Request>(requestOf(index)) : std::nullopt;
    });
    EXPECT_EQ(asked, "0+1+234");
    EXPECT_EQ(result, requestOf(1));
    EXPECT_EQ(cursor, 2U);
}

} // namespace
