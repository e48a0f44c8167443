// The poll table with a fake clock: the shell's part is played by a small fixture whose
// displays record what they were handed, with the real scaled-value rule for the AC power.
#include "PollTable.hpp"
#include "DisplayTable.hpp"
#include "support/Answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using vetla::gui::ParameterPage;
using vetla::gui::PollIntervals;
using vetla::gui::pollRows;
using vetla::gui::Quantity;
using vetla::protocol::never;
using vetla::protocol::Request;
using vetla::protocol::RequestKind;
using vetla::protocol::Response;
using vetla::protocol::ResponseKind;
using vetla::test::exception;
using vetla::test::value16;

constexpr vetla::protocol::Microseconds second = 1'000'000;
constexpr std::size_t acPowerScale = 11;
constexpr std::size_t acPower = 12;

struct AcPowerTag {
    static constexpr Quantity quantity = Quantity::AcPower;
};

class PollTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        vetla::gui::setPollRequests(table);
        for (std::size_t index = 0; index < table.size(); ++index) {
            if (vetla::gui::displayRowFor(index) == nullptr) {
                continue; // scale factors and entry 27 have no display
            }
            table[index].callback = [this, index](const Response& shownAnswer) {
                calls[index] += 1;
                shown[index] = shownAnswer;
                if (index == acPower) {
                    acPowerText = vetla::gui::scaledEntryText<AcPowerTag>(table, shownAnswer).text;
                }
            };
        }
        setRefresh(3 * second);
    }

    void setRefresh(vetla::protocol::Microseconds period, vetla::protocol::Microseconds csv = never)
    {
        vetla::gui::applyPollIntervals(table, vetla::gui::pollIntervals(period, csv));
    }

    // One pass with the given answer; returns what the table hands out.
    Request pass(bool canSend, const Response& response = {}, const Request& answered = {})
    {
        return vetla::gui::pollStep(table, cursor, canSend, response, answered, now, deviceAnswers);
    }

    std::size_t entryOf(const Request& request) const
    {
        const auto found = std::find_if(
            table.begin(), table.end(), [&](const vetla::gui::PollEntry& entry) { return entry.request == request; });
        return static_cast<std::size_t>(found - table.begin());
    }

    // Answers every request the table hands out (starting with `first`, if given) with
    // `answerFor(entry)` until it hands out nothing; returns the entries in the order they asked.
    template <class AnswerFor>
    std::vector<std::size_t> answerAll(AnswerFor answerFor, const Request& first = {})
    {
        std::vector<std::size_t> asked;
        Request request = vetla::protocol::isPresent(first) ? first : pass(true);
        while (vetla::protocol::isPresent(request) && asked.size() < 100) {
            const std::size_t entry = entryOf(request);
            asked.push_back(entry);
            now += 1000;
            request = pass(true, answerFor(entry), request);
        }
        return asked;
    }

    // Scale factors 0, every other entry 1.
    std::vector<std::size_t> answerAllWithOne(const Request& first = {})
    {
        return answerAll(
            [](std::size_t entry) { return value16(vetla::gui::displayRowFor(entry) == nullptr ? 0 : 1); }, first);
    }

    vetla::gui::PollEntries table;
    std::uint64_t cursor = 0;
    bool deviceAnswers = true;
    vetla::protocol::Microseconds now = 1'700'000'000 * second;
    std::array<int, vetla::gui::pollEntryCount> calls{};
    std::array<Response, vetla::gui::pollEntryCount> shown{};
    std::string acPowerText;
};

std::vector<std::size_t> allEntries()
{
    std::vector<std::size_t> entries(vetla::gui::pollEntryCount);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        entries[index] = index;
    }
    return entries;
}

TEST_F(PollTable, HoldsTheThirtyFiveReadsInOrder)
{
    const std::array<int, 35> registers{38, 77, -1, -1, 2, 9, 5, 13, 10, 11, 12, 15, 14, 17, 16, 23, 22, 59, 78, 34, 36,
        25, 24, 27, 26, 29, 28, 31, 30, 58, 57, 56, 60, 33, -1};
    for (std::size_t index = 0; index < registers.size(); ++index) {
        const Request& request = table[index].request;
        if (registers[index] >= 0) {
            EXPECT_EQ(request, vetla::protocol::readRegisterRequest(static_cast<std::uint8_t>(registers[index])))
                << "entry " << index;
        }
    }
    EXPECT_EQ(table[2].request, vetla::protocol::plainRequest(RequestKind::ReadFactoryValues));
    EXPECT_EQ(table[3].request, vetla::protocol::plainRequest(RequestKind::ReadOperatingData3e));
    EXPECT_EQ(table[34].request, vetla::protocol::plainRequest(RequestKind::ReadErrorLog));
}

TEST_F(PollTable, AsksEveryEntryInTableOrderAfterConnecting)
{
    EXPECT_EQ(pass(false), Request{}); // no turn: nothing handed out, the cursor stays
    EXPECT_EQ(cursor, 0U);
    EXPECT_EQ(answerAllWithOne(), allEntries());
    EXPECT_EQ(cursor, 0U);   // after entry 34 the scan starts at 0 again
    EXPECT_EQ(calls[27], 0); // read once, never shown
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(shown[0], value16(1));
}

TEST_F(PollTable, ASecondScanStartsAfterTheEntryLastHandedOut)
{
    // Entries 0..4 answered, then the link goes: the next scan resumes at entry 5.
    std::vector<std::size_t> asked;
    Request request = pass(true);
    for (int answered = 0; answered < 5; ++answered) {
        asked.push_back(entryOf(request));
        request = pass(true, value16(1), request);
    }
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(entryOf(request), 5U);
    EXPECT_EQ(cursor, 6U);
    for (std::size_t index = 0; index < table.size(); ++index) {
        vetla::gui::resetEntry(table, index);
    }
    EXPECT_EQ(entryOf(pass(true)), 6U);
}

TEST_F(PollTable, AsksAgainAfterAQuarterAndBlanksAfterAWholeInterval)
{
    answerAllWithOne();
    const vetla::protocol::Microseconds answeredAt = table[6].receivedAt;
    ASSERT_EQ(table[6].interval, 12 * second); // fast, with the refresh at 3 s

    now = answeredAt + 3 * second;
    EXPECT_FALSE(vetla::protocol::isPresent(pass(true))); // not yet: strictly later than a quarter
    now = answeredAt + 3 * second + 1;
    EXPECT_EQ(entryOf(pass(true)), 6U); // the first fast entry; entries read once never ask again

    // Unanswered, it stays on display until the whole interval has passed.
    const int callsBefore = calls[6];
    now = answeredAt + 12 * second;
    pass(false);
    EXPECT_EQ(calls[6], callsBefore);
    EXPECT_TRUE(vetla::gui::holdsResponse(table[6]));
    now = answeredAt + 12 * second + 1;
    pass(false);
    EXPECT_EQ(calls[6], callsBefore + 1);
    EXPECT_EQ(shown[6], Response{});
    EXPECT_FALSE(vetla::gui::holdsResponse(table[6]));
    EXPECT_TRUE(vetla::gui::holdsResponse(table[0]));  // read once: never expires
    EXPECT_TRUE(vetla::gui::holdsResponse(table[22])); // slow: 60 s
}

// A value older than its interval stays while its re-read waits for the poll table's turn and
// while it is on its way; the answer then replaces it without a gap. Starting the CSV log (a
// shorter interval) does not blank the values either: they ask again.
TEST_F(PollTable, AnOldValueStaysUntilItsReReadHasHadItsChance)
{
    answerAllWithOne();
    const vetla::protocol::Microseconds answeredAt = table[6].receivedAt;

    // Twenty seconds without a turn for the poll table (12 s interval), then the log starts.
    now = answeredAt + 20 * second;
    pass(false);
    setRefresh(3 * second, 3 * second);
    pass(false);
    for (const std::size_t entry : std::array<std::size_t, 8>{6, 8, 12, 22, 24, 28, 32, 33}) {
        EXPECT_TRUE(vetla::gui::holdsResponse(table[entry])) << entry;
        EXPECT_EQ(calls[entry], 1) << entry; // never blanked
    }

    // Entry 6 is asked; its answer takes its time on the wire, and comes.
    const Request reread = pass(true);
    ASSERT_EQ(entryOf(reread), 6U);
    now += vetla::gui::answerChance;
    pass(false);
    EXPECT_TRUE(vetla::gui::holdsResponse(table[6]));
    pass(false, value16(2), reread);
    EXPECT_EQ(shown[6], value16(2));
    EXPECT_EQ(calls[6], 2); // straight from the old value to the new one

    // A re-read that never comes back has had its chance after answerChance.
    const Request next = pass(true);
    ASSERT_EQ(entryOf(next), 8U);
    now += vetla::gui::answerChance + 1;
    pass(false);
    EXPECT_FALSE(vetla::gui::holdsResponse(table[8]));
    EXPECT_EQ(shown[8], Response{});
    EXPECT_TRUE(vetla::gui::holdsResponse(table[9])); // still waiting for its turn
}

// Once the device stops answering, old values no longer wait for their re-reads: each goes
// when it is older than its interval.
TEST_F(PollTable, WithADeviceThatStopsAnsweringValuesExpireAfterTheirInterval)
{
    answerAllWithOne();
    setRefresh(3 * second, 3 * second);                                    // CSV log at 3 s: the logged values 3 s
    const vetla::protocol::Microseconds answeredAt = table[33].receivedAt; // the last logged value read
    now = answeredAt + 1 * second;
    const Request reread = pass(true);
    ASSERT_EQ(entryOf(reread), 8U); // the first logged value
    deviceAnswers = false;
    pass(false, Response{}, reread); // the re-read fails
    EXPECT_FALSE(vetla::gui::holdsResponse(table[8]));
    EXPECT_TRUE(vetla::gui::holdsResponse(table[33])); // 1 s old

    now = answeredAt + 3 * second;
    pass(false);
    EXPECT_TRUE(vetla::gui::holdsResponse(table[33])); // exactly its interval
    now = answeredAt + 3 * second + 1;
    pass(false);
    EXPECT_FALSE(vetla::gui::holdsResponse(table[33]));
    EXPECT_EQ(shown[33], Response{});
    for (const std::size_t entry : std::array<std::size_t, 7>{9, 10, 12, 22, 24, 28, 32}) {
        EXPECT_FALSE(vetla::gui::holdsResponse(table[entry])) << entry; // answered before entry 33
    }
    EXPECT_TRUE(vetla::gui::holdsResponse(table[14])); // 12 s, not logged
}

TEST_F(PollTable, AFailedReadBlanksTheDisplayAndAsksAgain)
{
    Request request = pass(true);
    ASSERT_EQ(entryOf(request), 0U);
    request = pass(true, Response{}, request); // kind None: the request failed
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(shown[0], Response{});
    EXPECT_EQ(entryOf(request), 1U);
    // An answer that is no value is stored and shown as such; the entry does not ask again.
    request = pass(true, exception(), request);
    EXPECT_EQ(shown[1], exception());
    EXPECT_TRUE(vetla::gui::holdsResponse(table[1]));
    EXPECT_EQ(entryOf(request), 2U);
    // The scan goes on from there and comes round to entry 0 after entry 34.
    const std::vector<std::size_t> asked = answerAllWithOne(request);
    ASSERT_EQ(asked.size(), 34U);
    EXPECT_EQ(asked.front(), 2U);
    EXPECT_EQ(asked.back(), 0U);
}

TEST_F(PollTable, GetValuesOnceWithTheRefreshOffReadsTheLiveValuesOnceMore)
{
    setRefresh(never);
    answerAllWithOne();
    now += 3600 * second;
    EXPECT_FALSE(vetla::protocol::isPresent(pass(true))); // nothing expires, nothing asks

    for (const std::size_t entry : vetla::gui::getValuesOnceEntries) {
        vetla::gui::resetEntry(table, entry);
    }
    for (const std::size_t entry : vetla::gui::getValuesOnceEntries) {
        EXPECT_EQ(shown[entry], Response{}) << "entry " << entry;
    }
    EXPECT_TRUE(vetla::gui::holdsResponse(table[16])); // the power factor set point keeps its value
    EXPECT_EQ(acPowerText, "");

    // The 19 live values, read again in table order.
    const std::vector<std::size_t> expected{6, 8, 9, 10, 12, 14, 17, 18, 19, 20, 22, 24, 26, 28, 29, 30, 31, 32, 33};
    EXPECT_EQ(answerAll([](std::size_t entry) { return entry == acPower ? value16(250) : value16(1); }), expected);
    EXPECT_EQ(acPowerText, "250");
    now += 3600 * second;
    EXPECT_FALSE(vetla::protocol::isPresent(pass(true)));
}

TEST_F(PollTable, AValueAnsweredBeforeItsScaleFactorShowsAfterItsNextRead)
{
    // Entry 12 asks first (entry 11 is answered late, as after a lost answer).
    cursor = acPower;
    Request request = pass(true);
    ASSERT_EQ(entryOf(request), acPower);
    request = pass(true, value16(0xFF38), request);
    EXPECT_EQ(acPowerText, "");
    EXPECT_EQ(calls[acPowerScale], 0);

    const Request scaleRequest = table[acPowerScale].request;
    pass(false, value16(static_cast<std::uint16_t>(-1)), scaleRequest);
    EXPECT_EQ(acPowerText, ""); // the scale factor alone shows nothing

    now += 3 * second + 1'000'000;
    cursor = acPower;
    request = pass(true);
    ASSERT_EQ(entryOf(request), acPower);
    pass(false, value16(0xFF38), request);
    EXPECT_EQ(acPowerText, "-20.0");
}

TEST_F(PollTable, AScaleFactorOutOfRangeIsReadAgain)
{
    const Request scaleRequest = table[acPowerScale].request;
    const Request valueRequest = table[acPower].request;
    pass(false, value16(11), scaleRequest);
    ASSERT_TRUE(vetla::gui::holdsResponse(table[acPowerScale]));

    pass(false, value16(150), valueRequest);
    EXPECT_EQ(acPowerText, "");
    EXPECT_FALSE(vetla::gui::holdsResponse(table[acPowerScale])); // reset: asks again
    cursor = acPowerScale;
    EXPECT_EQ(pass(true), scaleRequest);

    // Ten decimals are still a scale factor.
    pass(false, value16(static_cast<std::uint16_t>(-10)), scaleRequest);
    pass(false, value16(150), valueRequest);
    EXPECT_EQ(acPowerText, "0.0000000150");
}

TEST_F(PollTable, ResetOfAnEmptyEntryTellsNobody)
{
    vetla::gui::resetEntry(table, 5);
    EXPECT_EQ(calls[5], 0);
}

TEST(PollIntervals, FollowTheRefreshAndTheCsvPeriod)
{
    struct Row {
        vetla::protocol::Microseconds refresh;
        vetla::protocol::Microseconds csv;
        PollIntervals expected;
    };
    const std::vector<Row> rows{
        {3 * second, never, {12 * second, 60 * second, 12 * second, 60 * second}},
        {1 * second, never, {4 * second, 40 * second, 4 * second, 40 * second}},
        {2 * second, never, {8 * second, 40 * second, 8 * second, 40 * second}},
        {10 * second, never, {40 * second, 200 * second, 40 * second, 200 * second}},
        {never, never, {never, never, never, never}},
        {3 * second, 3 * second, {12 * second, 60 * second, 3 * second, 3 * second}},
        {3 * second, 600 * second, {12 * second, 60 * second, 12 * second, 60 * second}},
        {3 * second, 60 * second, {12 * second, 60 * second, 12 * second, 60 * second}},
        {10 * second, 60 * second, {40 * second, 200 * second, 40 * second, 60 * second}},
        {never, 10 * second, {never, never, 10 * second, 10 * second}},
    };
    for (const Row& row : rows) {
        const PollIntervals intervals = vetla::gui::pollIntervals(row.refresh, row.csv);
        EXPECT_EQ(intervals, row.expected) << "refresh " << row.refresh << ", csv " << row.csv;
    }
}

TEST(PollIntervals, GoToTheirEntriesOnly)
{
    vetla::gui::PollEntries table;
    vetla::gui::applyPollIntervals(table, {1, 2, 3, 4});
    const std::array<vetla::protocol::Microseconds, 35> expected{never, never, never, never, never, never, 1, never, 3,
        3, 3, never, 3, never, 1, never, 1, 1, 1, 1, 1, never, 4, never, 3, never, 1, never, 4, 2, 1, 2, 3, 3, never};
    for (std::size_t index = 0; index < table.size(); ++index) {
        EXPECT_EQ(table[index].interval, expected[index]) << "entry " << index;
    }
}

TEST(ParameterPage, FollowsTheDerType)
{
    EXPECT_EQ(vetla::gui::parameterPageFor(82), ParameterPage::Battery);
    EXPECT_EQ(vetla::gui::parameterPageFor(4), ParameterPage::Solar);
    EXPECT_EQ(vetla::gui::parameterPageFor(5), ParameterPage::Wind);
    EXPECT_EQ(vetla::gui::parameterPageFor(7), ParameterPage::None);
    EXPECT_EQ(vetla::gui::parameterPageFor(0x0104), ParameterPage::None);
    EXPECT_EQ(vetla::gui::parameterPageFor(std::nullopt), ParameterPage::None);

    vetla::gui::PollEntries table;
    EXPECT_EQ(vetla::gui::derType(table), std::nullopt);
    table[0].response = value16(82);
    EXPECT_EQ(vetla::gui::derType(table), 82);
    table[0].response = exception();
    EXPECT_EQ(vetla::gui::derType(table), std::nullopt);
}

} // namespace
