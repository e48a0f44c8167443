// The scheduler over the real link, a scripted port and a device double: turns, the offer
// rule, answers routed back with their requests (also when the device answers late), the
// identification with its address scan, and the reset when the port goes away.
#include "LinkFakes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vetla::protocol::testing {
namespace {

using testing::PrintTo;

constexpr std::uint64_t slotCount = 5;
constexpr std::uint64_t disconnected = slotCount + 1;
constexpr std::uint64_t identificationStep1 = slotCount + 2;

// A panel that has finished its identification and polls, with page slot `slot` current.
Line pollingLine(std::uint64_t slot)
{
    Line line;
    line.panel.slotIndex = slot;
    line.panel.autoBox = false;
    return line;
}

// Runs until the scheduler reports an answer (or failure) for a request, at most `passes`.
std::optional<ScheduleResult> runUntilAnswered(Line& line, const Request& offered, int passes)
{
    for (int count = 0; count < passes; ++count) {
        const ScheduleResult result = line.schedulePass(offered);
        if (isPresent(result.answered)) {
            return result;
        }
    }
    return std::nullopt;
}

// The register a request frame on the wire reads.
RegisterId registerOfFrame(const Bytes& frame)
{
    return registerIdOfAddress(static_cast<std::uint16_t>(frame[2] << 8 | frame[3]));
}

// ---------------------------------------------------------------------------------------

struct NotRunningRow {
    std::string name;
    bool portOpen;
    std::uint8_t shownStatus;
    std::uint64_t slotIndexBefore;
    bool resetExpected;
};

class LinkNotRunning : public ::testing::TestWithParam<NotRunningRow> { };

TEST_P(LinkNotRunning, ReportsSlotCountIdleAndLeavesThePortAlone)
{
    const NotRunningRow& row = GetParam();
    Line line;
    line.panel.port.open = row.portOpen;
    line.panel.shownStatus = row.shownStatus;
    line.panel.slotIndex = row.slotIndexBefore;

    for (int count = 0; count < 3; ++count) {
        const ScheduleResult result = line.schedulePass(readRegisterRequest(5));
        EXPECT_EQ(result.slot, slotCount);
        EXPECT_TRUE(result.idle);
        EXPECT_FALSE(result.taken);
        EXPECT_FALSE(result.active);
        EXPECT_EQ(result.answered, Request{});
    }
    EXPECT_EQ(line.panel.port.readCalls, 0);
    EXPECT_EQ(line.panel.port.writeCalls, 0);
    EXPECT_EQ(line.panel.slotIndex, disconnected);
    const std::vector<std::size_t> refreshedOnce{0, 1, 2};
    EXPECT_EQ(line.panel.refreshedIdentification, row.resetExpected ? refreshedOnce : std::vector<std::size_t>{});
}

INSTANTIATE_TEST_SUITE_P(Schedule, LinkNotRunning,
    ::testing::Values(NotRunningRow{"ClosedSinceConstruction", false, portError::none, disconnected, false},
        NotRunningRow{"ClosedWhilePolling", false, portError::none, 3, true},
        NotRunningRow{"OpenButStatusShowsAFailure", true, portError::readFailed, 0, true},
        NotRunningRow{"ClosedDuringIdentification", false, portError::none, identificationStep1 + 1, true}),
    RowName{});

TEST(Schedule, PageSlotsTurnOnePerStepWhileNothingIsOffered)
{
    Line line = pollingLine(0);
    std::vector<std::uint64_t> slots;
    for (int count = 0; count < 10; ++count) {
        const ScheduleResult result = line.schedulePass();
        EXPECT_TRUE(result.idle);
        EXPECT_FALSE(result.taken);
        slots.push_back(result.slot);
    }
    EXPECT_EQ(slots, (std::vector<std::uint64_t>{1, 2, 3, 4, 0, 1, 2, 3, 4, 0}));
}

TEST(Schedule, OfferedRequestIsTakenOnlyWhileIdleAndHeldUntilItsAnswer)
{
    Line line = pollingLine(2);
    const Request first = readRegisterRequest(5);
    const Request second = readRegisterRequest(14);
    line.device.answers.push_back(registerAnswer(1, {0x12, 0x34}));
    line.device.answers.push_back(registerAnswer(1, {0x00, 0x2A}));

    const ScheduleResult accepted = line.schedulePass(first);
    EXPECT_TRUE(accepted.taken);
    EXPECT_FALSE(accepted.idle);
    EXPECT_EQ(accepted.slot, 2u) << "taking a request does not move the turn";
    EXPECT_EQ(line.panel.link.currentRequest, first);

    // While the first request is out, the second is offered but not taken.
    std::optional<ScheduleResult> answer;
    for (int count = 0; count < 1000 && !answer; ++count) {
        const ScheduleResult result = line.schedulePass(second);
        if (isPresent(result.answered)) {
            answer = result;
            break;
        }
        EXPECT_FALSE(result.taken);
        EXPECT_FALSE(result.idle);
        EXPECT_EQ(result.slot, 2u);
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->answered, first);
    EXPECT_EQ(answer->response.kind, ResponseKind::Value16);
    EXPECT_EQ(answer->response.word[0], 0x1234);
    EXPECT_TRUE(answer->taken) << "the link is free again in the answer's step";
    EXPECT_EQ(answer->slot, 3u);

    const std::optional<ScheduleResult> secondAnswer = runUntilAnswered(line, Request{}, 1000);
    ASSERT_TRUE(secondAnswer);
    EXPECT_EQ(secondAnswer->answered, second);
    EXPECT_EQ(secondAnswer->response.word[0], 0x2A);
    EXPECT_TRUE(secondAnswer->idle);
    EXPECT_EQ(secondAnswer->slot, 0u) << "one step for the answer, one more because nothing is offered";
}

struct RoundTripRow {
    std::string name;
    Request request;
    Bytes answer; // empty: the device stays silent
    ResponseKind expectedKind;
    bool timesOut; // the failure comes from the request deadline
};

class RoundTrips : public ::testing::TestWithParam<RoundTripRow> { };

TEST_P(RoundTrips, AnswerComesBackOnceWithTheRequestItBelongsTo)
{
    const RoundTripRow& row = GetParam();
    Line line = pollingLine(0);
    if (!row.answer.empty()) {
        line.device.answers.push_back(row.answer);
    }

    ASSERT_TRUE(line.schedulePass(row.request).taken);
    std::vector<ScheduleResult> answers;
    Microseconds answeredAt = 0;
    Microseconds endAt = 0;
    for (int count = 0; count < 2000; ++count) { // 200 ms
        const Microseconds at = line.now;
        const ScheduleResult result = line.schedulePass();
        if (endAt == 0 && line.panel.link.deadline != 0) {
            endAt = at;
        }
        if (isPresent(result.answered)) {
            answers.push_back(result);
            answeredAt = at;
        }
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].answered, row.request);
    EXPECT_EQ(answers[0].response.kind, row.expectedKind);
    EXPECT_TRUE(answers[0].idle);
    if (row.timesOut) {
        EXPECT_GT(answeredAt, endAt + requestTimeout);
        EXPECT_LE(answeredAt, endAt + requestTimeout + 2 * line.pass);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedule, RoundTrips,
    ::testing::Values(RoundTripRow{"ReadValue16", readRegisterRequest(5), registerAnswer(1, {0x12, 0x34}),
                          ResponseKind::Value16, false},
        RoundTripRow{"WriteWithPayload", writeRegisterRequest(55, 0x0102),
            withCrc({0x01, 0x10, 0x9D, 0x88, 0x00, 0x01}), ResponseKind::WriteAck, false},
        RoundTripRow{"Command3fPayload", command3fRequest(0x8C80, 1, 2, 3), withCrc({0x01, 0x3F, 0x01, 0x01}),
            ResponseKind::Command3fAck, false},
        RoundTripRow{"SilentDevice", readRegisterRequest(5), {}, ResponseKind::None, true},
        RoundTripRow{"UnwritableRegister", writeRegisterRequest(0, 1), {}, ResponseKind::None, false}),
    RowName{});

// ---------------------------------------------------------------------------------------

struct IdentificationRow {
    std::string name;
    Request offered;
    std::uint64_t slotAfterThirdAnswer;
    bool takenWithThirdAnswer;
};

class Identification : public ::testing::TestWithParam<IdentificationRow> { };

TEST_P(Identification, ThreeTextsFillTheBoxesUncheckAutoAndStartThePageSlots)
{
    const IdentificationRow& row = GetParam();
    Line line;
    line.panel.connect();
    line.device.answers = {textAnswer(1, "Vetla"), textAnswer(1, "KX-3000"), textAnswer(1, "SN0123456789")};

    std::optional<ScheduleResult> last;
    for (int count = 0; count < 3000 && !last; ++count) {
        const ScheduleResult result = line.schedulePass(row.offered);
        EXPECT_EQ(result.answered, Request{}) << "identification answers stay inside";
        if (line.panel.slotIndex < slotCount) {
            last = result;
            break;
        }
        EXPECT_EQ(result.slot, slotCount);
        EXPECT_FALSE(result.taken);
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->slot, row.slotAfterThirdAnswer);
    EXPECT_EQ(last->taken, row.takenWithThirdAnswer);
    EXPECT_EQ(textString(line.panel.identification[0]), "Vetla");
    EXPECT_EQ(textString(line.panel.identification[1]), "KX-3000");
    EXPECT_EQ(textString(line.panel.identification[2]), "SN0123456789");
    EXPECT_EQ(line.panel.refreshedIdentification, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_FALSE(line.panel.autoBox);
    EXPECT_TRUE(line.panel.shownAddresses.empty());

    ASSERT_EQ(line.device.requests.size(), 3u);
    EXPECT_EQ(registerOfFrame(line.device.requests[0]), manufacturerRegister);
    EXPECT_EQ(registerOfFrame(line.device.requests[1]), modelRegister);
    EXPECT_EQ(registerOfFrame(line.device.requests[2]), serialNumberRegister);
}

INSTANTIATE_TEST_SUITE_P(Schedule, Identification,
    ::testing::Values(IdentificationRow{"NothingOffered", Request{}, 1, false},
        IdentificationRow{"RequestOffered", readRegisterRequest(5), 0, true}),
    RowName{});

struct IdentificationFailureRow {
    std::string name;
    std::vector<Bytes> answers; // to the reads before the failing one, then the failing answer
    bool autoChecked;
    std::uint8_t addressBefore;
    std::uint8_t addressAfter;
};

class IdentificationFailures : public ::testing::TestWithParam<IdentificationFailureRow> { };

// A failed step restarts at the manufacturer read, with default codec timings; only an
// unanswered first read or an answer that is no text moves on to the next address.
TEST_P(IdentificationFailures, RestartAtStepOneAndAdvanceTheAddressOnlyWhenAsked)
{
    const IdentificationFailureRow& row = GetParam();
    Line line;
    line.panel.deviceAddress = row.addressBefore;
    line.panel.autoBox = row.autoChecked;
    line.device.address = row.addressBefore;
    line.panel.connect();
    // Slower than the request deadline, so it changes nothing here but shows the restart.
    line.panel.link.codec.responseTimeout = 1'000'000'000;
    for (const Bytes& answer : row.answers) {
        line.device.answers.push_back(answer);
    }

    std::size_t readsOfId0 = 0;
    for (int count = 0; count < 20'000 && readsOfId0 < 2; ++count) {
        const ScheduleResult result = line.schedulePass();
        EXPECT_EQ(result.slot, slotCount);
        readsOfId0 = 0;
        for (const Bytes& frame : line.device.requests) {
            readsOfId0 += registerOfFrame(frame) == manufacturerRegister ? 1u : 0u;
        }
    }
    ASSERT_EQ(readsOfId0, 2u) << "the identification starts over with the manufacturer";
    EXPECT_EQ(line.panel.deviceAddress, row.addressAfter);
    EXPECT_EQ(line.device.requests.back()[0], row.addressAfter);
    const bool advanced = row.addressAfter != row.addressBefore;
    EXPECT_EQ(line.panel.shownAddresses, advanced ? Bytes{row.addressAfter} : Bytes{});
    EXPECT_EQ(line.panel.link.codec.responseTimeout, FrameCodec{}.responseTimeout);
    EXPECT_EQ(line.panel.autoBox, row.autoChecked);
}

const Bytes value16Answer = registerAnswer(1, {0x12, 0x34});
const Bytes exceptionAnswer = withCrc({0x01, 0x83, 0x01, 0x02});

INSTANTIATE_TEST_SUITE_P(Schedule, IdentificationFailures,
    ::testing::Values(IdentificationFailureRow{"SilentAutoChecked", {}, true, 1, 2},
        IdentificationFailureRow{"SilentAutoUnchecked", {}, false, 1, 1},
        IdentificationFailureRow{"SilentAutoCheckedWrapsAt255", {}, true, 255, 0},
        IdentificationFailureRow{"Value16AtStepOne", {value16Answer}, true, 1, 2},
        IdentificationFailureRow{"Value16AtStepOneAutoUnchecked", {value16Answer}, false, 1, 1},
        IdentificationFailureRow{"EmptyTextAtStepOne", {textAnswer(1, "")}, true, 1, 2},
        IdentificationFailureRow{"SilentAtStepTwoKeepsTheAddress", {textAnswer(1, "Vetla")}, true, 1, 1},
        // One register for a text read does not fit the request: the link fails the step, as it
        // would for a bad CRC, and the identification starts over at the same address.
        IdentificationFailureRow{"Value16AtStepTwo", {textAnswer(1, "Vetla"), value16Answer}, true, 1, 1},
        IdentificationFailureRow{"ExceptionAtStepTwo", {textAnswer(1, "Vetla"), exceptionAnswer}, true, 1, 2},
        IdentificationFailureRow{
            "SilentAtStepThreeKeepsTheAddress", {textAnswer(1, "Vetla"), textAnswer(1, "KX-3000")}, true, 1, 1}),
    RowName{});

TEST(Schedule, AutoScanCountsUpToTheDeviceAndKeepsItsAddress)
{
    Line line;
    line.panel.deviceAddress = 0;
    line.device.address = 3;
    line.device.answers = {textAnswer(3, "Vetla"), textAnswer(3, "KX-3000"), textAnswer(3, "SN1")};
    line.panel.connect();
    const Microseconds start = line.now;

    for (int count = 0; count < 20'000 && line.panel.slotIndex >= slotCount; ++count) {
        line.schedulePass();
    }
    ASSERT_LT(line.panel.slotIndex, slotCount);
    // Three silent addresses cost a request time-out each, not a wait for late answers.
    EXPECT_LT(line.now - start, lateAnswerWindow);
    EXPECT_EQ(line.panel.deviceAddress, 3);
    EXPECT_EQ(line.panel.shownAddresses, (Bytes{1, 2, 3}));
    EXPECT_EQ(textString(line.panel.identification[2]), "SN1");
    EXPECT_FALSE(line.panel.autoBox);
    // The three silent addresses are the search's, not time-outs of the line, whose figures
    // start with the device's first answer.
    const LinkCounters& counters = line.panel.link.counters;
    EXPECT_EQ(counters.searchedAddresses, 3u);
    EXPECT_TRUE(counters.deviceFound);
    EXPECT_EQ(counters.timeouts, 0u);
    EXPECT_EQ(counters.requests, 3u);
    EXPECT_EQ(counters.answers, 3u);
    for (std::size_t index = 0; index < line.device.requests.size(); ++index) {
        EXPECT_EQ(line.device.requests[index][0], std::min(index, std::size_t{3}));
    }
}

// Each attempt waits out a possible late answer to the one before, at the same address.
TEST(Schedule, AutoUncheckedRetriesTheSameAddressOncePerAnswerWindow)
{
    Line line;
    line.panel.deviceAddress = 0;
    line.panel.autoBox = false;
    line.device.address = 3;
    line.panel.connect();

    std::vector<Microseconds> attempts;
    for (int count = 0; count < 20'000; ++count) { // 2 s: several attempts
        const Microseconds at = line.now;
        const std::size_t before = line.device.requests.size();
        line.schedulePass();
        if (line.device.requests.size() > before) {
            attempts.push_back(at);
        }
    }
    ASSERT_GE(attempts.size(), 3u);
    for (std::size_t index = 1; index < attempts.size(); ++index) {
        EXPECT_GE(attempts[index] - attempts[index - 1], lateAnswerWindow);
        EXPECT_LE(attempts[index] - attempts[index - 1], lateAnswerWindow + 10 * line.pass);
    }
    for (const Bytes& frame : line.device.requests) {
        EXPECT_EQ(frame[0], 0);
        EXPECT_EQ(registerOfFrame(frame), manufacturerRegister);
    }
    EXPECT_TRUE(line.panel.shownAddresses.empty());
}

// ---------------------------------------------------------------------------------------
// Late answers. Modbus RTU carries no transaction number, so an answer that comes after the
// link has given up on its request could be taken for the next request's.

const std::array<std::string, 3> identificationTexts{"Vetla", "KX-3000", "SN0042"};

// A device that knows its registers: a text read is answered with the text of that register,
// any other read with words that each hold the register's address, a write with its echo.
Bytes truthfulAnswer(const Bytes& request)
{
    const std::uint8_t busAddress = request[0];
    if (request[1] == 0x10) {
        return withCrc({busAddress, 0x10, request[2], request[3], 0x00, 0x01});
    }
    const RegisterId id = registerOfFrame(request);
    for (std::size_t step = 0; step < identificationTexts.size(); ++step) {
        if (id == scheduledetail::identificationRegisters[step]) {
            return textAnswer(busAddress, identificationTexts[step]);
        }
    }
    Bytes words;
    for (std::uint8_t index = 0; index < request[5]; ++index) {
        words.push_back(request[2]);
        words.push_back(request[3]);
    }
    return registerAnswer(busAddress, words);
}

// Whether an answer the scheduler reports is the one truthfulAnswer gives to that request.
bool isTheAnswerTo(const Request& request, const Response& response)
{
    const auto id = static_cast<RegisterId>(payloadWord(request, 0));
    if (request.kind == RequestKind::WriteRegister) {
        return response.kind == ResponseKind::WriteAck && response.word[0] == id;
    }
    const std::size_t words = registerCount(id);
    const bool kindFits = (words == 1 && response.kind == ResponseKind::Value16)
        || (words == 2 && response.kind == ResponseKind::Value32);
    if (!kindFits) {
        return false;
    }
    for (std::size_t index = 0; index < words; ++index) {
        if (response.word[index] != registerAddress(id)) {
            return false;
        }
    }
    return true;
}

enum class Traffic { Reads, Writes, Identification };

struct LateRow {
    std::string name;
    Traffic traffic;
    Microseconds lateBy;
};

class LateAnswers : public ::testing::TestWithParam<LateRow> { };

// The device answers two requests in a row too late, then on time again. The reads are of
// one-register values whose answers look alike, so only timing can tell them apart; the writes
// are of two registers; the identification reads three texts of the same length.
TEST_P(LateAnswers, NeverLandInTheWrongPlaceAndTheLinkRecovers)
{
    const LateRow& row = GetParam();
    Line line = pollingLine(0);
    line.device.respond = truthfulAnswer;
    line.device.delays = {row.lateBy, row.lateBy};
    std::vector<Request> requests;
    if (row.traffic == Traffic::Reads) {
        requests = {readRegisterRequest(5), readRegisterRequest(14), readRegisterRequest(24)};
    } else if (row.traffic == Traffic::Writes) {
        requests = {writeRegisterRequest(55, 1), writeRegisterRequest(52, 2)};
    } else {
        line.panel.connect();
    }

    std::size_t offeredIndex = 0;
    int answers = 0;
    Microseconds firstAnswerAt = 0;
    for (int count = 0; count < 40'000; ++count) { // 4 s
        const Microseconds at = line.now;
        const Request offered = requests.empty() ? Request{} : requests[offeredIndex % requests.size()];
        const ScheduleResult result = line.schedulePass(offered);
        offeredIndex += result.taken ? 1 : 0;
        for (std::size_t step = 0; step < identificationTexts.size(); ++step) {
            const std::string shown = textString(line.panel.identification[step]);
            ASSERT_TRUE(shown.empty() || shown == identificationTexts[step])
                << "\"" << shown << "\" in box " << step << " at +" << at - 1'000'000'000;
        }
        if (isPresent(result.answered) && result.response.kind != ResponseKind::None) {
            ASSERT_TRUE(isTheAnswerTo(result.answered, result.response))
                << "a wrong answer at +" << at - 1'000'000'000 << " for register " << payloadWord(result.answered, 0);
            ++answers;
            firstAnswerAt = firstAnswerAt == 0 ? at : firstAnswerAt;
        }
    }
    EXPECT_TRUE(line.device.delays.empty()) << "both late answers were asked for";
    if (row.traffic == Traffic::Identification) {
        EXPECT_LT(line.panel.slotIndex, slotCount) << "identified once the device is on time";
    } else {
        // Two late answers cost two waits of the answer window; then the link runs at its
        // usual speed, one exchange per quiet time of about 50 ms.
        EXPECT_GT(answers, 50);
        EXPECT_LT(firstAnswerAt - 1'000'000'000, 1'200'000);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedule, LateAnswers,
    ::testing::Values(LateRow{"Reads60ms", Traffic::Reads, 60'000}, LateRow{"Reads105ms", Traffic::Reads, 105'000},
        LateRow{"Reads400ms", Traffic::Reads, 400'000}, LateRow{"Writes60ms", Traffic::Writes, 60'000},
        LateRow{"Writes105ms", Traffic::Writes, 105'000}, LateRow{"Writes400ms", Traffic::Writes, 400'000},
        LateRow{"Identification60ms", Traffic::Identification, 60'000},
        LateRow{"Identification105ms", Traffic::Identification, 105'000},
        LateRow{"Identification400ms", Traffic::Identification, 400'000}),
    RowName{});

// ---------------------------------------------------------------------------------------

struct PortLossRow {
    std::string name;
    bool userDisconnect; // else the port fails on a write
};

class PortLoss : public ::testing::TestWithParam<PortLossRow> { };

// A port that fails under the link reports the request in flight failed exactly once; after a
// user Disconnect it stays outstanding, unreported, until the next identification drops it.
// Either way the link and the texts are cleared once and the link pauses before reconnecting.
TEST_P(PortLoss, SettlesTheRequestInFlightAndClearsTheIdentificationOnce)
{
    const PortLossRow& row = GetParam();
    Line line;
    line.panel.connect();
    line.device.answers = {textAnswer(1, "Vetla"), textAnswer(1, "KX-3000"), textAnswer(1, "SN1")};
    for (int count = 0; count < 3000 && line.panel.slotIndex >= slotCount; ++count) {
        line.schedulePass();
    }
    ASSERT_LT(line.panel.slotIndex, slotCount);
    line.panel.refreshedIdentification.clear();

    const Request inFlight = readRegisterRequest(5);
    // The device's answer to it goes with the old port. A port that fails under the link
    // takes part of the frame and fails on the write of the rest.
    line.device.answers = {registerAnswer(1, {0x12, 0x34})};
    const std::size_t writtenBefore = line.panel.port.written.size();
    if (!row.userDisconnect) {
        line.panel.port.bytesTaken = static_cast<int>(writtenBefore) + 3;
    }
    ASSERT_TRUE(line.schedulePass(inFlight).taken);
    // The codec's quiet time after the last answer delays the request; lose the port once
    // its first bytes are on the wire.
    for (int count = 0; count < 1000 && line.panel.port.written.size() == writtenBefore; ++count) {
        line.schedulePass();
    }
    ASSERT_GT(line.panel.port.written.size(), writtenBefore);
    if (row.userDisconnect) {
        line.panel.port.close();
    } else {
        line.panel.port.failingWriteCall = line.panel.port.writeCalls;
    }

    std::vector<ScheduleResult> reports;
    Microseconds resetAt = 0;
    for (int count = 0; count < 5; ++count) {
        const Microseconds at = line.now;
        const ScheduleResult result = line.schedulePass();
        if (resetAt == 0 && line.panel.slotIndex == disconnected) {
            resetAt = at;
        }
        if (isPresent(result.answered)) {
            reports.push_back(result);
        }
        EXPECT_EQ(result.idle, !row.userDisconnect);
    }
    if (row.userDisconnect) {
        EXPECT_TRUE(reports.empty());
    } else {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].answered, inFlight);
        EXPECT_EQ(reports[0].response.kind, ResponseKind::None);
    }

    for (const Text& text : line.panel.identification) {
        EXPECT_EQ(textString(text), "");
    }
    EXPECT_EQ(line.panel.refreshedIdentification, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(line.panel.link.currentRequest, Request{});
    EXPECT_TRUE(line.panel.link.holdOff);
    EXPECT_EQ(line.panel.link.deadline, resetAt + linkHoldOff);
    EXPECT_EQ(line.panel.schedulerRequest, row.userDisconnect ? inFlight : Request{});

    // Reconnecting within the hold-off: nothing is written until it ends. The device is ready
    // to answer the identification, whose first request goes out whole right after.
    line.device.answers = {textAnswer(1, "Vetla"), textAnswer(1, "KX-3000"), textAnswer(1, "SN1")};
    line.panel.connect();
    const int writesBefore = line.panel.port.writeCalls;
    while (line.now <= resetAt + linkHoldOff) {
        EXPECT_FALSE(line.schedulePass().active);
    }
    EXPECT_EQ(line.panel.port.writeCalls, writesBefore);
    for (int count = 0; count < 3; ++count) {
        line.schedulePass();
    }
    EXPECT_GT(line.panel.port.written.size(), 0u);

    // The next identification completes without reporting the old request.
    for (int count = 0; count < 3000 && line.panel.slotIndex >= slotCount; ++count) {
        EXPECT_FALSE(isPresent(line.schedulePass().answered));
    }
    ASSERT_LT(line.panel.slotIndex, slotCount);
    EXPECT_EQ(line.panel.schedulerRequest, Request{});
}

INSTANTIATE_TEST_SUITE_P(Schedule, PortLoss,
    ::testing::Values(PortLossRow{"UserDisconnect", true}, PortLossRow{"WriteFailure", false}), RowName{});

} // namespace
} // namespace vetla::protocol::testing
