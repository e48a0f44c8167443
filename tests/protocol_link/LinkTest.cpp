// The link step against a scripted port and a device double, with exact fake time: a request
// leaves as one frame in one write, answers come back once and only for their own request
// however the port cuts them into reads, every kind of failure is reported once, with or
// without the hold-off that drains a broken answer, a late answer is waited out before the
// same device is asked again, and the link's next due time wakes a loop that sleeps in time.
#include "LinkFakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vetla::protocol::testing {
namespace {

using testing::PrintTo;

struct Pass {
    Microseconds at = 0;
    LinkResult result;
    int readsBefore = 0;
    int readsAfter = 0;
};

// Runs the line for a number of passes and records every step.
std::vector<Pass> run(Line& line, int passes)
{
    std::vector<Pass> record;
    for (int count = 0; count < passes; ++count) {
        Pass pass;
        pass.at = line.now;
        pass.readsBefore = line.panel.port.readCalls;
        pass.result = line.linkPass();
        pass.readsAfter = line.panel.port.readCalls;
        record.push_back(pass);
    }
    return record;
}

int countFailed(const std::vector<Pass>& record)
{
    int failed = 0;
    for (const Pass& pass : record) {
        failed += pass.result.failed ? 1 : 0;
    }
    return failed;
}

// Runs passes until the request's End token has been handed on (the request deadline runs).
void runUntilRequestSent(Line& line)
{
    for (int count = 0; count < 100 && line.panel.link.deadline == 0; ++count) {
        line.linkPass();
    }
    ASSERT_NE(line.panel.link.deadline, 0);
}

// ---------------------------------------------------------------------------------------

struct FrameRow {
    std::string name;
    std::uint8_t address;
    Request request;
    Bytes frameWithoutCrc;
};

class RequestFrames : public ::testing::TestWithParam<FrameRow> { };

// A device on a real line takes a silence inside a frame for a broken frame, so the frame must
// not wait between its bytes for the next pass.
TEST_P(RequestFrames, LeaveWholeInOneWriteInTheStepThatTakesThem)
{
    const FrameRow& row = GetParam();
    Line line;
    line.panel.deviceAddress = row.address;
    line.panel.link.currentRequest = row.request;

    const LinkResult first = line.linkPass();
    EXPECT_TRUE(first.active);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(line.panel.port.writeCalls, 1);
    ASSERT_EQ(line.panel.port.writes.size(), 1u);
    EXPECT_EQ(line.panel.port.writes[0], withCrc(row.frameWithoutCrc));
    EXPECT_EQ(line.panel.link.currentRequest, Request{}) << "End clears the current request";
    EXPECT_EQ(line.panel.link.deadline, line.now - line.pass + requestTimeout) << "the request deadline runs";

    for (int count = 0; count < 40; ++count) {
        EXPECT_FALSE(line.linkPass().failed);
    }
    EXPECT_EQ(line.panel.port.writeCalls, 1) << "nothing more to write";
}

INSTANTIATE_TEST_SUITE_P(Link, RequestFrames,
    ::testing::Values(FrameRow{"ReadManufacturer", 1, readRegisterRequest(0), {0x01, 0x03, 0x9C, 0x44, 0x00, 0x10}},
        FrameRow{"ReadAcCurrentAtAddress7", 7, readRegisterRequest(5), {0x07, 0x03, 0x9C, 0x88, 0x00, 0x01}},
        FrameRow{
            "WriteRegister55", 1, writeRegisterRequest(55, 1), {0x01, 0x10, 0x9D, 0x88, 0x00, 0x01, 0x02, 0x00, 0x01}},
        FrameRow{"InverterOn", 1, plainRequest(RequestKind::InverterOn), {0x01, 0x35, 0x01, 0x01}},
        FrameRow{"CvModeOn", 1, cvModeOnRequest(0x01F4), {0x01, 0x38, 0x02, 0x01, 0xF4}}),
    RowName{});

// ---------------------------------------------------------------------------------------

struct AnswerRow {
    std::string name;
    Request request;
    Bytes answer;
    ResponseKind expectedKind;
    bool expectedFailed;
};

class CompleteAnswers : public ::testing::TestWithParam<AnswerRow> { };

// A complete frame ends the exchange in exactly one step, whether the port hands the answer
// over in one read or byte by byte; an unacceptable one (empty text) is a failure, but not
// garbage, so the link does not pause.
TEST_P(CompleteAnswers, EndTheExchangeInOneStepWithoutHoldOff)
{
    const AnswerRow& row = GetParam();
    std::vector<Response> responses;
    for (const std::size_t bytesPerRead : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(bytesPerRead == 0 ? "answer read in one piece" : "answer read byte by byte");
        Line line;
        line.panel.port.bytesPerRead = bytesPerRead;
        line.device.answers.push_back(row.answer);
        line.panel.link.currentRequest = row.request;

        const std::vector<Pass> record = run(line, 1000); // 100 ms, twice the request deadline
        int completions = 0;
        for (const Pass& pass : record) {
            const bool completed = pass.result.failed || pass.result.response.kind != ResponseKind::None;
            if (!completed) {
                continue;
            }
            ++completions;
            responses.push_back(pass.result.response);
            EXPECT_EQ(pass.result.response.kind, row.expectedKind);
            EXPECT_EQ(pass.result.failed, row.expectedFailed);
        }
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(line.panel.link.deadline, 0);
        EXPECT_FALSE(line.panel.link.holdOff);

        // Nothing left over: the next request goes straight out.
        line.panel.link.currentRequest = readRegisterRequest(5);
        line.linkPass();
        ASSERT_EQ(line.panel.port.writes.size(), 2u);
        EXPECT_EQ(line.panel.port.writes[1], withCrc({0x01, 0x03, 0x9C, 0x88, 0x00, 0x01}));
    }
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0], responses[1]);
}

INSTANTIATE_TEST_SUITE_P(Link, CompleteAnswers,
    ::testing::Values(
        AnswerRow{"Value16", readRegisterRequest(5), registerAnswer(1, {0x12, 0x34}), ResponseKind::Value16, false},
        AnswerRow{"EmptyText32", readRegisterRequest(0), textAnswer(1, ""), ResponseKind::None, true},
        AnswerRow{"ExceptionIsAnAnswer", readRegisterRequest(5), withCrc({0x01, 0x83, 0x01, 0x02}),
            ResponseKind::Exception, false},
        AnswerRow{"WriteAck", writeRegisterRequest(55, 1), withCrc({0x01, 0x10, 0x9D, 0x88, 0x00, 0x01}),
            ResponseKind::WriteAck, false},
        AnswerRow{"CommandAck", plainRequest(RequestKind::InverterOn), withCrc({0x01, 0x35, 0x01, 0x01}),
            ResponseKind::InverterOnAck, false}),
    RowName{});

// Near misses of the rows above: well-formed answers that belong to another request. Modbus RTU
// has no transaction number, so such an answer is most likely the late answer of an earlier
// request; it is never reported, and the link pauses as for a broken answer.
struct MisfitRow {
    std::string name;
    Request request;
    Bytes answer;
};

class AnswersForAnotherRequest : public ::testing::TestWithParam<MisfitRow> { };

TEST_P(AnswersForAnotherRequest, AreNeverReportedAndFailOnceWithTheHoldOff)
{
    const MisfitRow& row = GetParam();
    Line line;
    line.device.answers.push_back(row.answer);
    line.panel.link.currentRequest = row.request;

    int failures = 0;
    for (int count = 0; count < 1000; ++count) {
        const LinkResult result = line.linkPass();
        EXPECT_EQ(result.response.kind, ResponseKind::None);
        if (result.failed) {
            ++failures;
            EXPECT_TRUE(line.panel.link.holdOff);
        }
    }
    EXPECT_EQ(failures, 1);
}

// The register address of a catalogue id, as a write acknowledgement echoes it.
Bytes writeAckOf(RegisterId id)
{
    const std::uint16_t address = registerAddress(id);
    return withCrc(
        {0x01, 0x10, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0x00, 0x01});
}

INSTANTIATE_TEST_SUITE_P(Link, AnswersForAnotherRequest,
    ::testing::Values(MisfitRow{"ReadOfOneRegisterAnsweredWithTwo", readRegisterRequest(5),
                          registerAnswer(1, {0x12, 0x34, 0x56, 0x78})},
        MisfitRow{"ReadOfATextAnsweredWithOneRegister", readRegisterRequest(0), registerAnswer(1, {0x12, 0x34})},
        MisfitRow{"ReadAnsweredWithAWriteAck", readRegisterRequest(5), writeAckOf(55)},
        MisfitRow{"WriteAckOfAnotherRegister", writeRegisterRequest(55, 1), writeAckOf(14)},
        MisfitRow{"WriteAnsweredWithARead", writeRegisterRequest(55, 1), registerAnswer(1, {0x00, 0x01})},
        MisfitRow{"ExceptionNamingAnotherFunction", readRegisterRequest(5), withCrc({0x01, 0x90, 0x01, 0x02})},
        MisfitRow{"AckOfAnotherCommand", plainRequest(RequestKind::InverterOff), withCrc({0x01, 0x35, 0x01, 0x01})}),
    RowName{});

struct PiecesRow {
    std::string name;
    std::size_t firstPart;   // bytes of the answer in the first piece, read as soon as it arrives
    Microseconds pause;      // from the first piece to the rest
    Microseconds nextLookAt; // from the first piece to the loop's next pass (a busy machine wakes late)
};

class AnswerInPieces : public ::testing::TestWithParam<PiecesRow> { };

// An adapter hands on what it has when its latency timer fires, so an answer may come in two
// pieces. Bytes the port holds when the loop looks arrived no later than that: a loop that
// wakes late must not take its own lateness for a pause inside the answer.
TEST_P(AnswerInPieces, IsReadWholeHoweverLateTheLoopLooks)
{
    const PiecesRow& row = GetParam();
    Line line;
    const Bytes answer = textAnswer(1, "Vetla Energie");
    ASSERT_LT(row.firstPart, answer.size());
    ASSERT_LE(row.pause, row.nextLookAt) << "the rest is waiting when the loop looks";
    line.panel.link.currentRequest = readRegisterRequest(0);
    const Microseconds sentAt = line.now;
    ASSERT_FALSE(linkStep(line.panel, sentAt).failed);
    ASSERT_EQ(line.panel.port.writes.size(), 1u);

    const Microseconds firstAt = sentAt + 1'000;
    line.panel.port.incoming.assign(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(row.firstPart));
    const LinkResult first = linkStep(line.panel, firstAt);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(first.response.kind, ResponseKind::None);

    line.panel.port.incoming.assign(answer.begin() + static_cast<std::ptrdiff_t>(row.firstPart), answer.end());
    const LinkResult rest = linkStep(line.panel, firstAt + row.nextLookAt);
    EXPECT_FALSE(rest.failed);
    ASSERT_EQ(rest.response.kind, ResponseKind::Text32);
    EXPECT_EQ(textString(textOf(rest.response)), "Vetla Energie");
    EXPECT_EQ(line.panel.link.counters.answers, 1u);
    EXPECT_EQ(line.panel.link.counters.otherErrors, 0u);
    EXPECT_EQ(line.panel.link.counters.timeouts, 0u);
    EXPECT_EQ(line.panel.link.deadline, 0) << "the answer ends the request deadline";
}

INSTANTIATE_TEST_SUITE_P(Link, AnswerInPieces,
    ::testing::Values(PiecesRow{"HalvesLoopInTime", 18, 16'000, 16'000},
        PiecesRow{"HalvesLoopJustBeforeTheGapLimit", 18, 16'000, 50'000},
        PiecesRow{"HalvesLoopWakes60msLate", 18, 16'000, 60'000},
        PiecesRow{"AddressAloneLoopWakes120msLate", 1, 45'000, 120'000},
        PiecesRow{"CrcHighAloneLoopWakes70msLate", 36, 16'000, 70'000}),
    RowName{});

// The other side of the same rule: a read that finds nothing after the time-outs ends the
// answer. A loop that wakes late finds both the gap time-out and the request deadline passed:
// the answer was not in by its deadline, a time-out (the device or the machine was slow), not a
// broken answer; and its rest, when it comes, is no answer.
TEST(Link, AnswerWhoseRestNeverComesFailsWhenAReadFindsNothingAfterTheGap)
{
    Line line;
    const Bytes answer = textAnswer(1, "Vetla Energie");
    line.panel.link.currentRequest = readRegisterRequest(0);
    const Microseconds sentAt = line.now;
    linkStep(line.panel, sentAt);
    line.panel.port.incoming.assign(answer.begin(), answer.begin() + 18);
    ASSERT_FALSE(linkStep(line.panel, sentAt + 1'000).failed);

    const LinkResult nothing = linkStep(line.panel, sentAt + 1'000 + 60'000);
    EXPECT_TRUE(nothing.failed);
    EXPECT_EQ(nothing.response.kind, ResponseKind::None);
    EXPECT_EQ(line.panel.link.counters.timeouts, 1u) << "the answer was not in by its request deadline";
    EXPECT_EQ(line.panel.link.counters.otherErrors, 0u) << "no broken answer: only a late one";

    line.panel.port.incoming.assign(answer.begin() + 18, answer.end());
    for (int pass = 1; pass < 20; ++pass) {
        const LinkResult later = linkStep(line.panel, sentAt + 61'000 + pass * 10'000);
        EXPECT_EQ(later.response.kind, ResponseKind::None) << "the late rest is no answer";
    }
    EXPECT_EQ(line.panel.link.counters.answers, 0u);
}

TEST(Link, CorrectAnswerCarriesItsValueAndClearsTheDeadlineInTheSameStep)
{
    Line line;
    line.device.answers.push_back(registerAnswer(1, {0x12, 0x34}));
    line.panel.link.currentRequest = readRegisterRequest(5);
    runUntilRequestSent(line);
    const Microseconds requestDeadline = line.panel.link.deadline;

    for (int count = 0; count < 100; ++count) {
        const Microseconds at = line.now;
        const LinkResult result = line.linkPass();
        if (result.response.kind != ResponseKind::None) {
            EXPECT_LE(at, requestDeadline);
            EXPECT_EQ(result.response.word[0], 0x1234);
            EXPECT_EQ(line.panel.link.deadline, 0);
            return;
        }
    }
    FAIL() << "no answer";
}

struct ClockRow {
    std::string name;
    Microseconds start;
};

class SilentDevice : public ::testing::TestWithParam<ClockRow> { };

// The link keeps no clock of its own: whatever the caller's clock reads, the request deadline
// is the time of the pass that handed on End plus the request time-out.
TEST_P(SilentDevice, FailsOnceJustAfterTheRequestDeadlineWithoutHoldOff)
{
    Line line;
    line.now = GetParam().start;
    line.panel.link.currentRequest = readRegisterRequest(5);
    Microseconds endAt = 0;
    while (isPresent(line.panel.link.currentRequest)) {
        endAt = line.now;
        line.linkPass();
    }
    const Microseconds deadline = line.panel.link.deadline;
    EXPECT_EQ(deadline, endAt + requestTimeout);

    while (line.now < deadline) {
        EXPECT_FALSE(line.linkPass().failed);
    }
    line.now = deadline;
    EXPECT_FALSE(line.linkPass().failed) << "the deadline itself is still in time";
    line.now = deadline + 1;
    EXPECT_TRUE(line.linkPass().failed);
    EXPECT_FALSE(line.panel.link.holdOff);
    EXPECT_EQ(line.panel.link.deadline, 0);
}

INSTANTIATE_TEST_SUITE_P(Link, SilentDevice,
    ::testing::Values(ClockRow{"ClockJustAfterBoot", 0}, ClockRow{"ClockAfterAnHour", 3'600'000'000},
        ClockRow{"ClockAfterThreeHundredYears", never - 100 * requestTimeout}),
    RowName{});

struct LateAnswerRow {
    std::string name;
    Microseconds lateBy; // from the end of the request to the answer
};

class LateAnswer : public ::testing::TestWithParam<LateAnswerRow> { };

// After giving up on a request, the link asks the same device again only once the answer
// window has passed since that request went out and the line has been quiet for the hold-off;
// the late answer is dropped, never reported.
TEST_P(LateAnswer, IsDroppedWhileTheNextRequestToTheSameAddressWaits)
{
    const LateAnswerRow& row = GetParam();
    Line line;
    line.device.answers = {registerAnswer(1, {0x12, 0x34}), registerAnswer(1, {0x56, 0x78})};
    line.device.delays = {row.lateBy};
    line.panel.link.currentRequest = readRegisterRequest(5);
    runUntilRequestSent(line);
    const Microseconds sentAt = line.panel.link.deadline - requestTimeout;
    const std::size_t firstFrame = 8;

    int failures = 0;
    std::vector<Response> responses;
    Microseconds lastByteReadAt = 0;
    Microseconds nextRequestAt = 0;
    for (int count = 0; count < 10'000; ++count) { // 1 s
        const Microseconds at = line.now;
        const int bytesBefore = line.panel.port.bytesRead;
        const LinkResult result = line.linkPass();
        if (nextRequestAt == 0 && line.panel.port.bytesRead > bytesBefore) {
            lastByteReadAt = at;
        }
        if (result.failed && failures++ == 0) {
            line.panel.link.currentRequest = readRegisterRequest(14);
        }
        if (result.response.kind != ResponseKind::None) {
            responses.push_back(result.response);
        }
        if (nextRequestAt == 0 && line.panel.port.written.size() > firstFrame) {
            nextRequestAt = at;
        }
    }
    EXPECT_EQ(failures, 1);
    ASSERT_NE(nextRequestAt, 0);
    const Microseconds earliest = std::max(sentAt + lateAnswerWindow, lastByteReadAt + linkHoldOff);
    EXPECT_GT(lastByteReadAt, sentAt + row.lateBy) << "the late answer came while the link waited";
    EXPECT_LT(lastByteReadAt, nextRequestAt);
    EXPECT_GT(nextRequestAt, earliest);
    EXPECT_LE(nextRequestAt, earliest + 3 * line.pass);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].word[0], 0x5678) << "only the next request's own answer";
}

INSTANTIATE_TEST_SUITE_P(Link, LateAnswer,
    ::testing::Values(LateAnswerRow{"By60ms", 60'000}, LateAnswerRow{"By105ms", 105'000},
        LateAnswerRow{"By400ms", 400'000}, LateAnswerRow{"By480msTheLineMustGoQuietFirst", 480'000}),
    RowName{});

// What the port still holds when the wait ends (the rest of a late answer that arrived faster
// than one byte per pass) is discarded, so it cannot become the start of the next answer.
TEST(Link, WhenTheWaitForALateAnswerEndsThePortsWaitingBytesAreDiscarded)
{
    Line line;
    line.device.answers = {registerAnswer(1, {0x56, 0x78})};
    line.panel.link.lateAnswerAddress = line.panel.deviceAddress;
    line.panel.link.lateAnswerUntil = line.now + 10 * line.pass;
    line.panel.link.currentRequest = readRegisterRequest(14);
    for (int count = 0; count < 9; ++count) {
        EXPECT_EQ(line.linkPass(), LinkResult{}) << "still waiting";
    }
    line.panel.port.incoming = {0x01, 0x03, 0x02, 0x12}; // a late tail, all arrived at once
    line.now = line.panel.link.lateAnswerUntil + 1;

    std::vector<Response> responses;
    for (int count = 0; count < 2'000 && responses.empty(); ++count) {
        const LinkResult result = line.linkPass();
        EXPECT_FALSE(result.failed);
        if (result.response.kind != ResponseKind::None) {
            responses.push_back(result.response);
        }
    }
    EXPECT_EQ(line.panel.port.discards, 1);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].word[0], 0x5678);
}

// Answers from another address carry that address, so the search for the device is not held
// up by the wait.
TEST(Link, AfterASilentRequestAnotherAddressIsAskedAtOnce)
{
    Line line;
    line.panel.link.currentRequest = readRegisterRequest(5);
    runUntilRequestSent(line);
    line.now = line.panel.link.deadline + 1;
    ASSERT_TRUE(line.linkPass().failed);
    line.panel.deviceAddress = 2;
    line.panel.link.currentRequest = readRegisterRequest(5);
    line.linkPass();
    ASSERT_EQ(line.panel.port.writes.size(), 2u);
    EXPECT_EQ(line.panel.port.writes.back()[0], 2);
}

// ---------------------------------------------------------------------------------------

struct BrokenRow {
    std::string name;
    Bytes answer;
};

Bytes corrupted(Bytes frame, std::size_t index)
{
    frame[index] = static_cast<std::uint8_t>(frame[index] ^ 0x01);
    return frame;
}

Bytes withTail(Bytes frame, const Bytes& tail)
{
    frame.insert(frame.end(), tail.begin(), tail.end());
    return frame;
}

const Bytes goodValue16 = registerAnswer(1, {0x12, 0x34}); // 7 bytes

class BrokenAnswers : public ::testing::TestWithParam<BrokenRow> { };

// However long the broken answer, it costs one failed step and one hold-off: what arrives
// meanwhile is dropped, and what the port still holds when the line has been quiet for the
// hold-off is discarded. The next request then goes out and gets its good answer.
TEST_P(BrokenAnswers, CostOneFailedStepAndOneHoldOffThenTheLinkWorks)
{
    const BrokenRow& row = GetParam();
    Line line;
    line.device.answers = {row.answer, goodValue16};
    line.panel.link.currentRequest = readRegisterRequest(5);

    Microseconds failedAt = 0;
    Microseconds nextRequestAt = 0;
    std::vector<Response> responses;
    int failures = 0;
    for (int count = 0; count < 10'000; ++count) { // 1 s
        const Microseconds at = line.now;
        const std::size_t writesBefore = line.panel.port.writes.size();
        const LinkResult result = line.linkPass();
        if (result.failed) {
            ++failures;
            failedAt = at;
            EXPECT_TRUE(line.panel.link.holdOff);
            line.panel.link.currentRequest = readRegisterRequest(5);
        }
        if (failedAt != 0 && nextRequestAt == 0 && line.panel.port.writes.size() > writesBefore) {
            nextRequestAt = at;
        }
        if (result.response.kind != ResponseKind::None) {
            responses.push_back(result.response);
        }
    }
    EXPECT_EQ(failures, 1);
    ASSERT_NE(nextRequestAt, 0);
    EXPECT_GT(nextRequestAt, failedAt + linkHoldOff);
    EXPECT_LE(nextRequestAt, failedAt + linkHoldOff + 3 * line.pass) << "one hold-off, whatever the length";
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].word[0], 0x1234);
    EXPECT_TRUE(line.panel.port.incoming.empty());
}

Bytes strayBytes(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = static_cast<std::uint8_t>(index * 37 + 11);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Link, BrokenAnswers,
    ::testing::Values(BrokenRow{"BadCrcHighByte", corrupted(goodValue16, 6)},
        BrokenRow{"BadCrcLowByte", corrupted(goodValue16, 5)},
        BrokenRow{"BadCrcHighByteThenTwoStrayBytes", withTail(corrupted(goodValue16, 6), {0xAA, 0x55})},
        BrokenRow{"BadCrcHighByteThen256StrayBytes", withTail(corrupted(goodValue16, 6), strayBytes(256))},
        BrokenRow{"AnswerFromAnotherAddress", registerAnswer(2, {0x12, 0x34})},
        BrokenRow{"CountTheParserRejects", registerAnswer(1, {0x12, 0x34, 0x56})}),
    RowName{});

// Bytes that keep arriving hold the link off until the line has been quiet for the hold-off.
TEST(Link, HoldOffLastsUntilTheLineHasBeenQuietForIt)
{
    Line line;
    line.panel.link.holdOff = true;
    line.panel.link.deadline = line.now + linkHoldOff;
    const Microseconds lastByteAt = line.now + 30'000;
    while (line.now <= lastByteAt) {
        line.panel.port.incoming.push_back(0x55);
        EXPECT_FALSE(line.linkPass().failed);
    }
    const Microseconds quietUntil = lastByteAt + linkHoldOff;
    while (line.now <= quietUntil) {
        line.linkPass();
        EXPECT_TRUE(line.panel.link.holdOff);
    }
    line.linkPass();
    EXPECT_FALSE(line.panel.link.holdOff);
    EXPECT_EQ(line.panel.port.discards, 1);
}

// ---------------------------------------------------------------------------------------

// The frame's own deadline, from its first byte, ends the retries; the whole frame is built
// in one step, so it runs out with the request deadline that End started.
TEST(Link, WriteThatReportsNothingWrittenIsRetriedEveryPassUntilTheFrameDeadline)
{
    Line line;
    line.panel.port.writesPending = true;
    line.panel.link.currentRequest = readRegisterRequest(5);
    const LinkResult built = line.linkPass();
    EXPECT_TRUE(built.active);
    EXPECT_TRUE(line.panel.link.outgoing.waiting());
    const Microseconds deadline = line.panel.link.frameDeadline;
    ASSERT_NE(deadline, 0);
    ASSERT_LE(deadline, line.panel.link.deadline);

    // An early byte from the line is not read while the frame waits to go out.
    line.panel.port.incoming = {0xAB, 0xCD};
    while (line.now <= deadline) {
        const int writesBefore = line.panel.port.writeCalls;
        const LinkResult result = line.linkPass();
        EXPECT_EQ(line.panel.port.writeCalls, writesBefore + 1);
        EXPECT_FALSE(result.failed);
        EXPECT_FALSE(result.active);
    }
    EXPECT_EQ(line.panel.port.incoming.size(), 2u);
    EXPECT_TRUE(line.linkPass().failed);
    EXPECT_FALSE(line.panel.link.outgoing.waiting()) << "the reset drops the unwritten frame";
    EXPECT_TRUE(line.panel.port.written.empty());

    // Once the port takes bytes again, the stale frame does not follow.
    line.panel.port.writesPending = false;
    run(line, 10);
    EXPECT_TRUE(line.panel.port.written.empty());
}

// A port that takes part of the frame gets the rest in the next pass, in one write.
TEST(Link, RestOfAPartlyWrittenFrameFollowsInTheNextPass)
{
    Line line;
    line.panel.port.bytesTaken = 3;
    line.panel.link.currentRequest = readRegisterRequest(5);
    line.linkPass();
    EXPECT_EQ(line.panel.port.written.size(), 3u);
    line.panel.port.bytesTaken = -1;
    line.linkPass();
    ASSERT_EQ(line.panel.port.writes.size(), 2u);
    EXPECT_EQ(line.panel.port.writes[1].size(), 5u);
    EXPECT_EQ(line.panel.port.written, withCrc({0x01, 0x03, 0x9C, 0x88, 0x00, 0x01}));
    EXPECT_EQ(line.panel.link.frameDeadline, 0) << "the frame is out";
}

struct StallRow {
    std::string name;
    int bytesTaken; // before the port stops taking bytes
};

class StalledWrites : public ::testing::TestWithParam<StallRow> { };

// A port that stops taking bytes (flow control held, a stuck adapter) must not hold the link:
// the frame has the request time-out from its first byte to go out, as a silent device has
// for its answer.
TEST_P(StalledWrites, FailOnceARequestTimeoutAfterTheFirstByteLikeASilentDevice)
{
    const StallRow& row = GetParam();
    Line line;
    line.panel.port.bytesTaken = row.bytesTaken;
    line.panel.link.currentRequest = readRegisterRequest(5);

    Microseconds firstByteAt = 0;
    std::vector<Microseconds> failures;
    for (int count = 0; count < 10'000; ++count) { // 1 s
        const Microseconds at = line.now;
        const LinkResult result = line.linkPass();
        if (firstByteAt == 0 && line.panel.port.writeCalls > 0) {
            firstByteAt = at;
        }
        if (result.failed) {
            failures.push_back(at);
        }
    }
    ASSERT_NE(firstByteAt, 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_GT(failures[0], firstByteAt + requestTimeout);
    EXPECT_LE(failures[0], firstByteAt + requestTimeout + line.pass);
    EXPECT_EQ(line.panel.port.written.size(), static_cast<std::size_t>(row.bytesTaken));
    EXPECT_FALSE(line.panel.link.outgoing.waiting()) << "the stuck rest is dropped";
    EXPECT_FALSE(line.panel.link.holdOff);

    // Once the port takes bytes again, a new request goes out whole, and nothing of the old one.
    line.panel.port.bytesTaken = -1;
    line.panel.port.written.clear();
    line.panel.link.currentRequest = readRegisterRequest(14);
    run(line, 10'000);
    EXPECT_EQ(line.panel.port.written, withCrc({0x01, 0x03, 0x9C, 0x94, 0x00, 0x01}));
}

INSTANTIATE_TEST_SUITE_P(Link, StalledWrites,
    ::testing::Values(StallRow{"AtTheFirstByte", 0}, StallRow{"MidFrame", 3}, StallRow{"BeforeTheLastDataByte", 5}),
    RowName{});

// ---------------------------------------------------------------------------------------
// A loop that sleeps: it runs a step only when the link's next due time has come or a byte
// has arrived, and at once again after a step that moved something.

struct SleepyRun {
    int passes = 0;
    Microseconds failedAt = 0;
    Microseconds answeredAt = 0;
    Microseconds nextFrameAt = 0; // the request placed after the first outcome left
};

SleepyRun runSleeping(Line& line, Microseconds until)
{
    SleepyRun run;
    while (line.now < until && run.nextFrameAt == 0) {
        const Microseconds at = line.now;
        const std::size_t writesBefore = line.panel.port.writes.size();
        line.device.serve(line.panel.port, at); // what has arrived by now
        const LinkResult result = linkStep(line.panel, at);
        line.device.serve(line.panel.port, at);
        ++run.passes;
        if ((run.failedAt != 0 || run.answeredAt != 0) && line.panel.port.writes.size() > writesBefore) {
            run.nextFrameAt = at;
        }
        if (run.failedAt == 0 && run.answeredAt == 0) {
            if (result.failed) {
                run.failedAt = at;
            } else if (result.response.kind != ResponseKind::None) {
                run.answeredAt = at;
            }
            if (result.failed || result.response.kind != ResponseKind::None) {
                line.panel.link.currentRequest = readRegisterRequest(14);
            }
        }
        Microseconds next = linkNextDue(line.panel.link, at);
        if (!line.device.pending.empty()) {
            next = std::min(next, line.device.pending.begin()->first);
        }
        if (result.active || !line.panel.port.incoming.empty()) {
            next = at;
        }
        line.now = std::max(next, at + 1);
    }
    return run;
}

TEST(Link, SleepingLoopFailsASilentRequestJustAfterItsDeadline)
{
    Line line;
    line.panel.link.currentRequest = readRegisterRequest(5);
    const Microseconds sentAt = line.now;
    const SleepyRun run = runSleeping(line, sentAt + 2 * lateAnswerWindow);
    EXPECT_EQ(run.failedAt, sentAt + requestTimeout + 1);
    EXPECT_EQ(run.nextFrameAt, sentAt + lateAnswerWindow + 1) << "the late answer is waited out, no longer";
    EXPECT_LT(run.passes, 10);
}

TEST(Link, SleepingLoopSendsTheNextRequestJustAfterTheQuietTime)
{
    Line line;
    line.device.answers = {registerAnswer(1, {0x12, 0x34})};
    line.device.delays = {5'000};
    line.panel.link.currentRequest = readRegisterRequest(5);
    const Microseconds sentAt = line.now;
    const SleepyRun run = runSleeping(line, sentAt + 1'000'000);
    EXPECT_EQ(run.answeredAt, sentAt + 5'000);
    EXPECT_EQ(run.nextFrameAt, run.answeredAt + FrameCodec{}.gapTimeout + 1);
    EXPECT_LT(run.passes, 10);
}

TEST(Link, SleepingLoopSendsAgainJustAfterTheHoldOffOfABrokenAnswer)
{
    Line line;
    line.device.answers = {corrupted(goodValue16, 6)};
    line.device.delays = {5'000};
    line.panel.link.currentRequest = readRegisterRequest(5);
    const Microseconds sentAt = line.now;
    const SleepyRun run = runSleeping(line, sentAt + 1'000'000);
    EXPECT_EQ(run.failedAt, sentAt + 5'000);
    EXPECT_EQ(run.nextFrameAt, run.failedAt + linkHoldOff + 1);
    EXPECT_LT(run.passes, 10);
}

struct PortFailureRow {
    std::string name;
    int failingWriteCall;
    int failingReadCall;
    std::uint8_t expectedCode;
};

class PortFailures : public ::testing::TestWithParam<PortFailureRow> { };

TEST_P(PortFailures, RefreshThePanelOnceAndFailTheStep)
{
    const PortFailureRow& row = GetParam();
    Line line;
    line.panel.port.failingWriteCall = row.failingWriteCall;
    line.panel.port.failingReadCall = row.failingReadCall;
    line.panel.link.currentRequest = readRegisterRequest(5);

    for (int count = 0; count < 20 && line.panel.port.open; ++count) {
        EXPECT_EQ(line.panel.portFailureRefreshes, 0);
        const LinkResult result = line.linkPass();
        EXPECT_EQ(result.failed, !line.panel.port.open);
    }
    EXPECT_FALSE(line.panel.port.open);
    EXPECT_EQ(line.panel.portFailureRefreshes, 1);
    EXPECT_EQ(line.panel.shownStatus, row.expectedCode);

    // A later step on the closed port fails without refreshing again.
    EXPECT_TRUE(line.linkPass().failed);
    EXPECT_EQ(line.panel.portFailureRefreshes, 1);
}

INSTANTIATE_TEST_SUITE_P(Link, PortFailures,
    ::testing::Values(PortFailureRow{"FirstWrite", 0, -1, portError::writeFailed},
        PortFailureRow{"FirstRead", -1, 0, portError::readFailed},
        PortFailureRow{"FifthRead", -1, 4, portError::readFailed}),
    RowName{});

TEST(Link, WriteToAnUnwritableRegisterFailsWithoutSendingAnything)
{
    ASSERT_FALSE(isWritable(0));
    Line line;
    line.panel.link.currentRequest = writeRegisterRequest(0, 0x1234);

    const LinkResult first = line.linkPass();
    EXPECT_TRUE(first.failed);
    EXPECT_FALSE(line.panel.link.holdOff);
    EXPECT_EQ(line.panel.link.currentRequest, Request{});

    const std::vector<Pass> after = run(line, 1000);
    EXPECT_EQ(countFailed(after), 0);
    EXPECT_TRUE(line.panel.port.written.empty());

    // The next request is not held back.
    line.panel.link.currentRequest = readRegisterRequest(5);
    line.linkPass();
    EXPECT_EQ(line.panel.port.writes.size(), 1u);
}

TEST(Link, ResetForgetsTheExchangeButKeepsDeadlineHoldOffAndTheLateAnswerWait)
{
    LinkState link;
    link.outgoing.length = 8;
    link.outgoing.sent = 3;
    link.currentRequest = readRegisterRequest(5);
    link.inFlight = readRegisterRequest(14);
    link.frameDeadline = 1000;
    link.deadline = 1234;
    link.holdOff = true;
    link.lateAnswerUntil = 5678;

    linkReset(link);
    EXPECT_FALSE(link.outgoing.waiting());
    EXPECT_EQ(link.currentRequest, Request{});
    EXPECT_EQ(link.inFlight, Request{});
    EXPECT_EQ(link.frameDeadline, 0);
    EXPECT_EQ(link.deadline, 1234);
    EXPECT_TRUE(link.holdOff);
    EXPECT_EQ(link.lateAnswerUntil, 5678);
}

} // namespace
} // namespace vetla::protocol::testing
