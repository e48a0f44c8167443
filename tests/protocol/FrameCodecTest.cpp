// The frame codec on its own: tokens out of received bytes, the time-outs at the exact
// microsecond, the error hold, the reset and the misuse cases.
#include "Exchange.hpp"

#include "support/Frames.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vetla::protocol::testing {
namespace {

using vetla::test::withCrc;

// A codec that has sent a one-register read and waits for the answer since startTime.
Exchange awaiting()
{
    // Once send has returned, the codec is in AwaitAddress, so the time-out rows below count their
    // offsets from startTime in that state.
    Exchange exchange;
    exchange.send(readRegisterRequest(5));
    return exchange;
}

// One received frame, the tokens it must give, and the status of its final step.
struct TokenCase {
    std::string name;
    Bytes frame;
    std::vector<Token> tokens; // one per step that gives a token
    CodecStatus last;          // status of the step with the last byte
};

// Bytes go in one step each with no offered token. The CRC bytes give no token of their own: the
// 7-byte read frame yields 6 tokens, and End comes with the CRC high byte.
TEST(FrameCodecReceive, TokensOnePerByte)
{
    Bytes badCrc = withCrc({0x01, 0x03, 0x02, 0x12, 0x34});
    // Flipping bit 7 of the CRC high byte leaves every earlier token in place but gives
    // CrcMismatch instead of End on the last byte.
    badCrc.back() ^= 0x80;
    const TokenCase cases[] = {
        {"Read", withCrc({0x01, 0x03, 0x02, 0x12, 0x34}),
            {start, function(0x03), data(0x02), data(0x12), data(0x34), end}, CodecStatus::Receiving},
        {"ReadBadCrcHigh", badCrc, {start, function(0x03), data(0x02), data(0x12), data(0x34)},
            CodecStatus::CrcMismatch},
        {"WriteAckHasNoCount", withCrc({0x01, 0x10, 0x9C, 0x88, 0x00, 0x01}),
            {start, function(0x10), data(0x9C), data(0x88), data(0x00), data(0x01), end}, CodecStatus::Receiving},
        {"Exception", withCrc({0x01, 0x83, 0x01, 0x02}),
            {start, Token{TokenType::ExceptionFunction, 0x83}, data(0x01), data(0x02), end}, CodecStatus::Receiving},
        // A count of 0 announces no data: the CRC follows at once.
        {"CountZero", withCrc({0x01, 0x44, 0x00}), {start, function(0x44), data(0x00), end}, CodecStatus::Receiving},
    };
    for (const TokenCase& row : cases) {
        SCOPED_TRACE(row.name);
        Exchange exchange = awaiting();
        std::vector<Token> tokens;
        CodecResult result;
        for (const std::uint8_t byte : row.frame) {
            // The clock stands still at exchange.now, so no time-out can strike during a burst.
            result = exchange.codec.step(exchange.now, byte, emptyToken, deviceAddress);
            EXPECT_FALSE(result.send.has_value());
            if (result.token != emptyToken) {
                tokens.push_back(result.token);
            }
            // Stopping at the first error keeps the tokens gathered up to the failure, which the
            // bad CRC row compares.
            if (isError(result.status)) {
                break;
            }
        }
        EXPECT_EQ(tokens, row.tokens);
        // After a good frame the last status is Receiving, not Idle: the codec still waits out the
        // quiet time.
        EXPECT_EQ(result.status, row.last);
    }
}

// The step at `offset` after the last byte, with or without a byte, in each waiting state.
struct TimeoutCase {
    std::string name;
    std::size_t bytesBefore; // bytes of the answer received at startTime
    Microseconds offset;
    bool withByte;
    CodecStatus status;
};

// The first byte may come up to 100,000 µs after the request and each later byte up to 50,000 µs
// after the one before. A step exactly at the limit is still Receiving, and only one microsecond
// more gives the time-out.
TEST(FrameCodecTimeouts, StrictlyAfterTheDeadline)
{
    const Bytes frame = withCrc({0x01, 0x03, 0x02, 0x12, 0x34});
    const TimeoutCase cases[] = {
        {"ResponseAtLimit", 0, 100'000, false, CodecStatus::Receiving},
        {"ResponseAfter", 0, 100'001, false, CodecStatus::ResponseTimeout},
        {"ResponseByteAtLimit", 0, 100'000, true, CodecStatus::Receiving},
        {"ResponseByteAfter", 0, 100'001, true, CodecStatus::ResponseTimeout},
        {"FunctionAtLimit", 1, 50'000, true, CodecStatus::Receiving},
        {"FunctionAfter", 1, 50'001, false, CodecStatus::GapTimeout},
        {"CountAfter", 2, 50'001, true, CodecStatus::GapTimeout},
        {"DataAtLimit", 3, 50'000, true, CodecStatus::Receiving},
        {"DataAfter", 4, 50'001, false, CodecStatus::GapTimeout},
        {"CrcLowAfter", 5, 50'001, true, CodecStatus::GapTimeout},
        {"CrcHighAtLimit", 6, 50'000, true, CodecStatus::Receiving},
        {"CrcHighAfter", 6, 50'001, true, CodecStatus::GapTimeout},
        // After the whole frame: the quiet time, then Idle.
        {"QuietAtLimit", 7, 50'000, true, CodecStatus::Receiving},
        {"QuietOver", 7, 50'001, false, CodecStatus::Idle},
        {"QuietOverWithByte", 7, 50'001, true, CodecStatus::Idle},
    };
    for (const TimeoutCase& row : cases) {
        SCOPED_TRACE(row.name);
        Exchange exchange = awaiting();
        for (std::size_t index = 0; index < row.bytesBefore; ++index) {
            // The earlier bytes all arrive at startTime, so the offset of the step checked below
            // is the time since the last of them.
            ASSERT_FALSE(isError(exchange.codec.step(startTime, frame[index], emptyToken, deviceAddress).status));
        }
        // The byte offered is the next one of the frame. With all 7 bytes already in, the index is
        // clamped to the last byte, so QuietOverWithByte repeats the CRC high byte.
        const std::optional<std::uint8_t> byte = row.withByte
            ? std::optional<std::uint8_t>(frame[std::min(row.bytesBefore, frame.size() - 1)])
            : std::nullopt;
        const CodecResult result = exchange.codec.step(startTime + row.offset, byte, emptyToken, deviceAddress);
        EXPECT_EQ(result.status, row.status);
        // Reaching Idle must also leave nothing behind: the codec equals a freshly built one.
        if (row.status == CodecStatus::Idle) {
            EXPECT_EQ(exchange.codec, FrameCodec{});
        }
    }
}

// An error holds for 250,000,000 µs. During the hold every step repeats the error, and the first
// step strictly after it returns the codec to its default state.
TEST(FrameCodecErrors, HoldThenIdleOrReset)
{
    Exchange exchange = awaiting();
    const Microseconds errorAt = startTime + 100'001;
    EXPECT_EQ(
        exchange.codec.step(errorAt, std::nullopt, emptyToken, deviceAddress).status, CodecStatus::ResponseTimeout);

    // Held, bytes and tokens notwithstanding, until strictly after the hold.
    FrameCodec held = exchange.codec;
    // Both a received byte and an offered Start token are given during the hold, and both are
    // ignored.
    const CodecResult during = held.step(errorAt + 250'000'000, deviceAddress, start, deviceAddress);
    EXPECT_EQ(during.status, CodecStatus::ResponseTimeout);
    EXPECT_FALSE(during.send.has_value());
    EXPECT_EQ(during.token, emptyToken);
    EXPECT_EQ(held.step(errorAt + 250'000'001, std::nullopt, emptyToken, deviceAddress).status, CodecStatus::Idle);
    EXPECT_EQ(held, FrameCodec{});

    // A reset ends the hold at once and keeps the timings.
    FrameCodec reset = exchange.codec;
    reset.responseTimeout = 7;
    reset.reset();
    EXPECT_EQ(reset.state, FrameCodec::State::Idle);
    EXPECT_EQ(reset.deadline, 0);
    EXPECT_EQ(reset.crc, 0xFFFF);
    EXPECT_EQ(reset.responseTimeout, 7);
    // Straight after the reset the codec sends again: offered Start goes out as the device
    // address.
    const CodecResult next = reset.step(errorAt, std::nullopt, start, deviceAddress);
    EXPECT_EQ(next.status, CodecStatus::Sending);
    EXPECT_EQ(next.send, deviceAddress);
}

// Caller misuse while sending: a byte on the line, or a token that does not fit the frame.
struct MisuseCase {
    std::string name;
    std::vector<Token> before; // taken without error
    std::optional<std::uint8_t> received;
    Token offered;
    CodecStatus status;
};

// Each row first offers the before tokens, each of which must give Sending. A received byte while
// the codec is idle or sending is ByteWhileSending, and a token out of frame order is
// UnexpectedToken. Either error drops the offered token and starts the 250,000,000 µs hold.
TEST(FrameCodecErrors, MisuseWhileSending)
{
    // Offering End once sends the CRC low byte and leaves the codec between the two CRC bytes,
    // which the last rows of each group rely on.
    const MisuseCase cases[] = {
        {"ByteWhileIdle", {}, 0x01, emptyToken, CodecStatus::ByteWhileSending},
        {"ByteWithStart", {}, 0x01, start, CodecStatus::ByteWhileSending},
        {"ByteAfterAddress", {start}, 0x01, emptyToken, CodecStatus::ByteWhileSending},
        {"ByteDuringData", {start, function(0x03), data(1)}, 0x00, data(2), CodecStatus::ByteWhileSending},
        {"ByteBetweenCrcBytes", {start, function(0x03), end}, 0x00, end, CodecStatus::ByteWhileSending},
        {"DataWhileIdle", {}, std::nullopt, data(1), CodecStatus::UnexpectedToken},
        {"EndWhileIdle", {}, std::nullopt, end, CodecStatus::UnexpectedToken},
        {"DataInsteadOfFunction", {start}, std::nullopt, data(3), CodecStatus::UnexpectedToken},
        {"EndInsteadOfFunction", {start}, std::nullopt, end, CodecStatus::UnexpectedToken},
        {"StartDuringData", {start, function(0x03)}, std::nullopt, start, CodecStatus::UnexpectedToken},
        {"FunctionDuringData", {start, function(0x03)}, std::nullopt, function(0x03), CodecStatus::UnexpectedToken},
        {"DataBetweenCrcBytes", {start, function(0x03), end}, std::nullopt, data(0), CodecStatus::UnexpectedToken},
    };
    for (const MisuseCase& row : cases) {
        SCOPED_TRACE(row.name);
        FrameCodec codec;
        for (const Token& token : row.before) {
            ASSERT_EQ(codec.step(startTime, std::nullopt, token, deviceAddress).status, CodecStatus::Sending);
        }
        const CodecResult result = codec.step(startTime, row.received, row.offered, deviceAddress);
        EXPECT_EQ(result.status, row.status);
        EXPECT_TRUE(result.consumed) << "the offered token is dropped with the error";
        EXPECT_FALSE(result.send.has_value());
        EXPECT_EQ(result.token, emptyToken);
        EXPECT_EQ(codec.deadline, startTime + 250'000'000);
    }
}

// The 5-byte exception frame needs five steps. The first End sends the CRC low byte without
// consuming End, so the caller offers End again and the CRC high byte goes out with it.
TEST(FrameCodecSend, EndStaysOfferedUntilCrcHighAndExceptionFunctionSends)
{
    FrameCodec codec;
    const Bytes expected = withCrc({0x01, 0x83, 0x07});
    const Token tokens[] = {start, Token{TokenType::ExceptionFunction, 0x83}, data(0x07), end, end};
    const bool consumed[] = {true, true, true, false, true};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const CodecResult result = codec.step(startTime, std::nullopt, tokens[index], deviceAddress);
        EXPECT_EQ(result.send, expected[index]) << index;
        EXPECT_EQ(result.consumed, consumed[index]) << index;
        EXPECT_EQ(result.status, CodecStatus::Sending);
    }
    // Empty steps while sending change nothing.
    FrameCodec midway;
    // After Start the codec waits for a function token; an empty step at a later time neither
    // consumes, nor sends, nor changes any field.
    midway.step(startTime, std::nullopt, start, deviceAddress);
    const FrameCodec before = midway;
    const CodecResult idleStep = midway.step(startTime + 1, std::nullopt, emptyToken, deviceAddress);
    EXPECT_EQ(idleStep.status, CodecStatus::Sending);
    EXPECT_FALSE(idleStep.consumed);
    EXPECT_EQ(midway, before);
}

TEST(FrameCodecSend, OddInputsStartOver)
{
    // Token types above End count as no token.
    FrameCodec codec;
    // TokenType(9) lies past End, so the idle codec takes it as no token and stays Idle.
    const CodecResult unknownType = codec.step(startTime, std::nullopt, Token{TokenType(9), 1}, deviceAddress);
    EXPECT_EQ(unknownType.status, CodecStatus::Idle);
    EXPECT_FALSE(unknownType.consumed);

    // A state value outside the table resets the codec.
    FrameCodec corrupt;
    // The other fields are set too, to show that the reset from a bad state clears them all to the
    // defaults.
    corrupt.state = FrameCodec::State(200);
    corrupt.deadline = 5;
    corrupt.count = 3;
    EXPECT_EQ(corrupt.step(startTime, std::nullopt, emptyToken, deviceAddress).status, CodecStatus::Idle);
    EXPECT_EQ(corrupt, FrameCodec{});
}

TEST(FrameCodecReceive, TokensOfferedWhileReceivingWait)
{
    Exchange exchange = awaiting();
    // The received address byte yields the Start token. The offered Start stays unconsumed for a
    // later step, and nothing goes out while the answer is arriving.
    const CodecResult result = exchange.codec.step(startTime + 1, deviceAddress, start, deviceAddress);
    EXPECT_EQ(result.token, start);
    EXPECT_FALSE(result.consumed);
    EXPECT_FALSE(result.send.has_value());
}

} // namespace
} // namespace vetla::protocol::testing
