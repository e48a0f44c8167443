// The Modbus RTU frame codec: turns request tokens into bytes (adding the address and the
// CRC) and received bytes into tokens (checking address and CRC), and watches the response
// and gap time-outs. A pure step function: it never touches the port; the link hands it at
// most one received byte per step and takes at most one byte to send.
#pragma once

#include "Time.hpp"
#include "Token.hpp"

#include <cstdint>
#include <optional>

namespace vetla::protocol {

enum class CodecStatus : std::uint8_t {
    Idle = 0,
    Sending = 1,
    Receiving = 2,
    UnexpectedToken = 3,
    ByteWhileSending = 4,
    CountTooLarge = 5,
    // 6 is not used.
    WrongAddress = 7,
    CrcMismatch = 8,
    ResponseTimeout = 9,
    GapTimeout = 10,
};

constexpr bool isError(CodecStatus status)
{
    return static_cast<std::uint8_t>(status) >= 3;
}

struct CodecResult {
    bool consumed = false;            // the offered token was taken
    std::optional<std::uint8_t> send; // byte to write to the port
    Token token;                      // token for the response parser
    CodecStatus status = CodecStatus::Idle;
};

struct FrameCodec {
    // Sending: Idle -> SentAddress -> SendingData -> SentCrcLow. Receiving: AwaitAddress ->
    // AwaitFunction -> (AwaitCount ->) ReceivingData -> AwaitCrcLow -> AwaitCrcHigh -> Quiet.
    // Each error status has its own state, held until the error hold ends or a reset.
    enum class State : std::uint8_t {
        Idle,
        SentAddress,
        SendingData,
        SentCrcLow,
        AwaitAddress,
        AwaitFunction,
        AwaitCount,
        ReceivingData,
        AwaitCrcLow,
        AwaitCrcHigh,
        Quiet,
        UnexpectedToken,
        ByteWhileSending,
        CountTooLarge,
        WrongAddress,
        CrcMismatch,
        ResponseTimeout,
        GapTimeout,
    };

    State state = State::Idle;
    std::uint8_t expected = 0;
    std::uint8_t count = 0;
    std::uint16_t crc = 0xFFFF;
    Microseconds deadline = 0;
    Microseconds responseTimeout = 100'000;
    Microseconds gapTimeout = 50'000;
    Microseconds errorHold = 250'000'000;

    CodecResult step(Microseconds now, std::optional<std::uint8_t> received, Token offered, std::uint8_t address);
    // Back to Idle; the timings are kept.
    void reset();

    friend bool operator==(const FrameCodec&, const FrameCodec&) = default;
};

} // namespace vetla::protocol
