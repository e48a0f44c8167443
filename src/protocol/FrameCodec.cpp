// The frame codec's step. One switch over the codec state; the sending states turn tokens
// into bytes, the receiving states turn bytes into tokens, and every error status has a
// state of its own that lasts until the error hold ends or the link resets the codec.
#include "FrameCodec.hpp"

#include "Crc.hpp"
#include "FunctionCodes.hpp"

#include <limits>

namespace vetla::protocol {

namespace {

// Largest count byte a response may carry: a frame holds at most 256 bytes.
constexpr std::uint8_t largestCount = 252;
constexpr std::uint8_t writeAcknowledgementLength = 4;

// now + span without overflowing: a deadline past the end of time is "never".
constexpr Microseconds later(Microseconds now, Microseconds span)
{
    if (span > 0 && now > std::numeric_limits<Microseconds>::max() - span) {
        return never;
    }
    return now + span;
}

constexpr FrameCodec::State errorStateOf(CodecStatus status)
{
    switch (status) {
    case CodecStatus::UnexpectedToken:
        return FrameCodec::State::UnexpectedToken;
    case CodecStatus::ByteWhileSending:
        return FrameCodec::State::ByteWhileSending;
    case CodecStatus::CountTooLarge:
        return FrameCodec::State::CountTooLarge;
    case CodecStatus::WrongAddress:
        return FrameCodec::State::WrongAddress;
    case CodecStatus::CrcMismatch:
        return FrameCodec::State::CrcMismatch;
    case CodecStatus::ResponseTimeout:
        return FrameCodec::State::ResponseTimeout;
    case CodecStatus::GapTimeout:
        return FrameCodec::State::GapTimeout;
    case CodecStatus::Idle:
    case CodecStatus::Sending:
    case CodecStatus::Receiving:
        break;
    }
    return FrameCodec::State::Idle;
}

constexpr CodecResult statusOnly(CodecStatus status)
{
    return CodecResult{false, std::nullopt, emptyToken, status};
}

constexpr std::uint8_t lowByte(std::uint16_t value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

constexpr std::uint8_t highByte(std::uint16_t value)
{
    return static_cast<std::uint8_t>(value >> 8);
}

} // namespace

void FrameCodec::reset()
{
    state = State::Idle;
    expected = 0;
    count = 0;
    crc = crcInitial;
    deadline = 0;
}

CodecResult FrameCodec::step(
    Microseconds now, std::optional<std::uint8_t> received, Token offered, std::uint8_t address)
{
    // Token types above End all mean "no token".
    const Token token = isEmpty(offered) ? emptyToken : offered;
    const bool noToken = token.type == TokenType::Empty;
    const bool timedOut = deadline < now;

    // The offered token is dropped with the error; nothing is sent and no token given.
    const auto fail = [&](CodecStatus status) {
        state = errorStateOf(status);
        deadline = later(now, errorHold);
        return CodecResult{true, std::nullopt, emptyToken, status};
    };
    const auto sendByte = [&](std::uint8_t byte, State next, bool consumed) {
        state = next;
        return CodecResult{consumed, byte, emptyToken, CodecStatus::Sending};
    };
    // A response byte that fits the frame: into the CRC, and the gap time-out starts again.
    const auto accept = [&](std::uint8_t byte, State next, Token forParser) {
        crc = crcUpdate(crc, byte);
        deadline = later(now, gapTimeout);
        state = next;
        return CodecResult{false, std::nullopt, forParser, CodecStatus::Receiving};
    };
    const auto holdError = [&](CodecStatus status) {
        if (timedOut) {
            reset();
            return statusOnly(CodecStatus::Idle);
        }
        return statusOnly(status);
    };

    switch (state) {
    case State::Idle:
        if (received) {
            return fail(CodecStatus::ByteWhileSending);
        }
        if (noToken) {
            return statusOnly(CodecStatus::Idle);
        }
        if (token.type != TokenType::Start) {
            return fail(CodecStatus::UnexpectedToken);
        }
        crc = crcUpdate(crcInitial, address);
        return sendByte(address, State::SentAddress, true);

    case State::SentAddress:
        if (received) {
            return fail(CodecStatus::ByteWhileSending);
        }
        if (noToken) {
            return statusOnly(CodecStatus::Sending);
        }
        if (token.type != TokenType::Function && token.type != TokenType::ExceptionFunction) {
            return fail(CodecStatus::UnexpectedToken);
        }
        crc = crcUpdate(crc, token.value);
        return sendByte(token.value, State::SendingData, true);

    case State::SendingData:
        if (received) {
            return fail(CodecStatus::ByteWhileSending);
        }
        if (noToken) {
            return statusOnly(CodecStatus::Sending);
        }
        if (token.type == TokenType::Data) {
            crc = crcUpdate(crc, token.value);
            return sendByte(token.value, State::SendingData, true);
        }
        if (token.type == TokenType::End) {
            // The End token stays offered until the high byte has gone out too.
            return sendByte(lowByte(crc), State::SentCrcLow, false);
        }
        return fail(CodecStatus::UnexpectedToken);

    case State::SentCrcLow: {
        if (received) {
            return fail(CodecStatus::ByteWhileSending);
        }
        if (noToken) {
            return statusOnly(CodecStatus::Sending);
        }
        if (token.type != TokenType::End) {
            return fail(CodecStatus::UnexpectedToken);
        }
        const std::uint8_t crcHigh = highByte(crc);
        crc = crcInitial;
        deadline = later(now, responseTimeout);
        return sendByte(crcHigh, State::AwaitAddress, true);
    }

    case State::AwaitAddress:
        if (timedOut) {
            return fail(CodecStatus::ResponseTimeout);
        }
        if (!received) {
            return statusOnly(CodecStatus::Receiving);
        }
        if (*received != address) {
            return fail(CodecStatus::WrongAddress);
        }
        return accept(*received, State::AwaitFunction, Token{TokenType::Start, 0});

    case State::AwaitFunction: {
        if (timedOut) {
            return fail(CodecStatus::GapTimeout);
        }
        if (!received) {
            return statusOnly(CodecStatus::Receiving);
        }
        const std::uint8_t function = *received;
        if ((function & exceptionBit) != 0) {
            return accept(function, State::AwaitCount, Token{TokenType::ExceptionFunction, function});
        }
        if (function == functionCode::writeMultipleRegisters) {
            // A write acknowledgement has a fixed length and no count byte.
            expected = writeAcknowledgementLength;
            count = 0;
            return accept(function, State::ReceivingData, Token{TokenType::Function, function});
        }
        return accept(function, State::AwaitCount, Token{TokenType::Function, function});
    }

    case State::AwaitCount: {
        if (timedOut) {
            return fail(CodecStatus::GapTimeout);
        }
        if (!received) {
            return statusOnly(CodecStatus::Receiving);
        }
        const std::uint8_t countByte = *received;
        if (countByte > largestCount) {
            return fail(CodecStatus::CountTooLarge);
        }
        expected = countByte;
        count = 0;
        // A count of 0 announces no data bytes: the CRC follows at once.
        const State next = countByte == 0 ? State::AwaitCrcLow : State::ReceivingData;
        return accept(countByte, next, Token{TokenType::Data, countByte});
    }

    case State::ReceivingData: {
        if (timedOut) {
            return fail(CodecStatus::GapTimeout);
        }
        if (!received) {
            return statusOnly(CodecStatus::Receiving);
        }
        ++count;
        const State next = count < expected ? State::ReceivingData : State::AwaitCrcLow;
        return accept(*received, next, Token{TokenType::Data, *received});
    }

    case State::AwaitCrcLow:
        if (timedOut) {
            return fail(CodecStatus::GapTimeout);
        }
        if (!received) {
            return statusOnly(CodecStatus::Receiving);
        }
        if (*received != lowByte(crc)) {
            return fail(CodecStatus::CrcMismatch);
        }
        deadline = later(now, gapTimeout);
        state = State::AwaitCrcHigh;
        return statusOnly(CodecStatus::Receiving);

    case State::AwaitCrcHigh:
        if (timedOut) {
            return fail(CodecStatus::GapTimeout);
        }
        if (!received) {
            return statusOnly(CodecStatus::Receiving);
        }
        if (*received != highByte(crc)) {
            return fail(CodecStatus::CrcMismatch);
        }
        // The quiet time keeps a late tail of this answer from being read as the next one.
        deadline = later(now, gapTimeout);
        state = State::Quiet;
        return CodecResult{
            token.type == TokenType::End, std::nullopt, Token{TokenType::End, 0}, CodecStatus::Receiving};

    case State::Quiet:
        // Bytes that arrive now are dropped.
        if (timedOut) {
            reset();
            return statusOnly(CodecStatus::Idle);
        }
        return statusOnly(CodecStatus::Receiving);

    case State::UnexpectedToken:
        return holdError(CodecStatus::UnexpectedToken);
    case State::ByteWhileSending:
        return holdError(CodecStatus::ByteWhileSending);
    case State::CountTooLarge:
        return holdError(CodecStatus::CountTooLarge);
    case State::WrongAddress:
        return holdError(CodecStatus::WrongAddress);
    case State::CrcMismatch:
        return holdError(CodecStatus::CrcMismatch);
    case State::ResponseTimeout:
        return holdError(CodecStatus::ResponseTimeout);
    case State::GapTimeout:
        return holdError(CodecStatus::GapTimeout);
    }

    // A state value outside the table: start over.
    reset();
    return statusOnly(CodecStatus::Idle);
}

} // namespace vetla::protocol
