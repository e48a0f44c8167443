// The turn rotation over plain data: which turns are ready at an exchange, which one is served.
#include "TurnRotation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using vetla::gui::rotationTurnCount;
using vetla::gui::serveNextTurn;
using vetla::gui::TurnRotation;
using Ready = std::array<bool, rotationTurnCount>;

// "0..4" from the ready turns' digits, e.g. "03" for the poll table and the Wind page.
Ready ready(const std::string& turns)
{
    Ready set{};
    for (const char turn : turns) {
        set[static_cast<std::size_t>(turn - '0')] = true;
    }
    return set;
}

// The turns served in a row of exchanges at which the same turns are always ready.
std::vector<int> servedInARow(const std::string& turns, std::size_t exchanges, TurnRotation rotation = {})
{
    std::vector<int> served;
    for (std::size_t exchange = 0; exchange < exchanges; ++exchange) {
        const std::optional<std::uint8_t> turn = serveNextTurn(rotation, ready(turns));
        served.push_back(turn ? *turn : -1);
    }
    return served;
}

struct Case {
    const char* name;
    TurnRotation before;
    const char* readyTurns;
    int served; // -1: nobody
    TurnRotation after;
};

// clang-format off
const Case cases[] = {
    // name                                       before ready    served after
    {"at the start turn 2 goes first",            {2},   "01234", 2,     {4}},
    {"then two places on: 4",                     {4},   "01234", 4,     {1}},
    {"and round the cycle: 1",                    {1},   "01234", 1,     {3}},
    {"the start with only the poll table ready",  {2},   "0",     0,     {2}},
    {"asked in the order 1, 3, 0, 2, 4",          {1},   "24",    2,     {4}},
    {"a turn with nothing is passed over",        {3},   "024",   0,     {2}},
    {"the one asked first wins",                  {0},   "0123",  0,     {2}},
    {"from 2 on, 4 comes before 1",               {2},   "14",    4,     {1}},
    {"nobody ready: the rotation stays",          {3},   "",      -1,    {3}},
    {"the poll table after the Wind page",        {0},   "03",    0,     {2}},
    {"the Wind page after the poll table",        {2},   "03",    3,     {0}},
    {"the Battery page while 0 and 4 are busy",   {3},   "014",   0,     {2}},
    {"... and next",                              {2},   "014",   4,     {1}},
    {"... and then the Battery page",             {1},   "014",   1,     {3}},
};
// clang-format on

TEST(TurnRotation, ServesTheFirstReadyTurnInAskingOrder)
{
    for (const Case& row : cases) {
        TurnRotation rotation = row.before;
        const std::optional<std::uint8_t> served = serveNextTurn(rotation, ready(row.readyTurns));
        EXPECT_EQ(served ? int{*served} : -1, row.served) << row.name;
        EXPECT_EQ(rotation, row.after) << row.name;
    }
}

TEST(TurnRotation, WithEveryTurnAlwaysReadyServesTheCycleFourOneThreeZeroTwo)
{
    EXPECT_EQ(servedInARow("01234", 12), (std::vector<int>{2, 4, 1, 3, 0, 2, 4, 1, 3, 0, 2, 4}));
}

// The cases that starved a requester: one always busy turn must not shut out another.
TEST(TurnRotation, TwoBusyTurnsTakeTurnsWhateverTheStart)
{
    for (std::uint8_t next = 0; next < rotationTurnCount; ++next) {
        for (const std::string turns : {"03", "02", "01", "04", "13", "24"}) {
            const std::vector<int> served = servedInARow(turns, 10, TurnRotation{next});
            for (std::size_t exchange = 1; exchange < served.size(); ++exchange) {
                EXPECT_NE(served[exchange], served[exchange - 1])
                    << "turns " << turns << " starting at " << int{next} << ", exchange " << exchange;
            }
        }
    }
}

// Whatever the others do, a turn that stays ready is served within five exchanges: random
// patterns of readiness, each turn busy at its own rate, from every start of the rotation.
TEST(TurnRotation, ATurnThatStaysReadyIsServedWithinFiveExchanges)
{
    std::mt19937 random(17);
    constexpr std::size_t exchanges = 60;
    for (int pattern = 0; pattern < 20'000; ++pattern) {
        std::array<double, rotationTurnCount> rate{};
        for (double& busy : rate) {
            busy = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        }
        TurnRotation rotation{static_cast<std::uint8_t>(pattern % 5)};
        // How many exchanges in a row each turn has been ready and not served.
        std::array<int, rotationTurnCount> waiting{};
        for (std::size_t exchange = 0; exchange < exchanges; ++exchange) {
            Ready set{};
            for (std::size_t turn = 0; turn < rotationTurnCount; ++turn) {
                set[turn] = std::bernoulli_distribution(rate[turn])(random);
            }
            const std::optional<std::uint8_t> served = serveNextTurn(rotation, set);
            ASSERT_EQ(served.has_value(), set != Ready{});
            for (std::size_t turn = 0; turn < rotationTurnCount; ++turn) {
                waiting[turn] = set[turn] && served != turn ? waiting[turn] + 1 : 0;
                ASSERT_LT(waiting[turn], 5)
                    << "turn " << turn << " at exchange " << exchange << ", pattern " << pattern;
            }
        }
    }
}

} // namespace
