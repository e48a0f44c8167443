// What the program asks of the device: a kind and an eight-byte payload, and the encoder
// that turns the link's current request into the tokens of one request frame.
#pragma once

#include "FunctionCodes.hpp"
#include "Registers.hpp"
#include "Time.hpp"
#include "Token.hpp"

#include <array>
#include <cstdint>

namespace vetla::protocol {

enum class RequestKind : std::uint8_t {
    ReadRegister = 0,
    WriteRegister = 1,
    ReadFactoryValues = 2,
    ReadData33 = 3,
    ReadOperatingData3e = 4,
    InverterOff = 5,
    InverterOn = 6,
    Command36 = 7,
    Command37 = 8,
    CvModeOn = 9,
    CvModeOff = 10,
    Command3b = 11,
    Command3f = 12,
    Command44 = 13,
    ReadErrorLog = 14,
    None = 15,
};

inline constexpr std::size_t requestKindCount = 15;

// Function codes indexed by request kind.
inline constexpr std::array<std::uint8_t, requestKindCount> requestFunctionCodes{
    functionCode::readHoldingRegisters,
    functionCode::writeMultipleRegisters,
    functionCode::readFactoryValues,
    functionCode::readData33,
    functionCode::readOperatingData3e,
    functionCode::inverterOff,
    functionCode::inverterOn,
    functionCode::command36,
    functionCode::command37,
    functionCode::cvModeOn,
    functionCode::cvModeOff,
    functionCode::command3b,
    functionCode::command3f,
    functionCode::command44,
    functionCode::readErrorLog,
};

// Payload words are stored little-endian, as the 16-bit fields of the in-memory record:
// word i is payload[2i] (low byte) and payload[2i + 1] (high byte).
struct Request {
    std::array<std::uint8_t, 8> payload{};
    RequestKind kind = RequestKind::None;

    friend bool operator==(const Request&, const Request&) = default;
};

constexpr bool isPresent(const Request& request)
{
    return static_cast<std::uint8_t>(request.kind) < requestKindCount;
}

// A write or a command: the request changes something in the device, where the other kinds
// only read from it.
constexpr bool changesDevice(const Request& request)
{
    switch (request.kind) {
    case RequestKind::ReadRegister:
    case RequestKind::ReadFactoryValues:
    case RequestKind::ReadData33:
    case RequestKind::ReadOperatingData3e:
    case RequestKind::ReadErrorLog:
    case RequestKind::None:
        return false;
    case RequestKind::WriteRegister:
    case RequestKind::InverterOff:
    case RequestKind::InverterOn:
    case RequestKind::Command36:
    case RequestKind::Command37:
    case RequestKind::CvModeOn:
    case RequestKind::CvModeOff:
    case RequestKind::Command3b:
    case RequestKind::Command3f:
    case RequestKind::Command44:
        return true;
    }
    return false;
}

constexpr std::uint16_t payloadWord(const Request& request, std::size_t index)
{
    return static_cast<std::uint16_t>(request.payload[2 * index] | (request.payload[2 * index + 1] << 8));
}

constexpr void setPayloadWord(Request& request, std::size_t index, std::uint16_t value)
{
    request.payload[2 * index] = static_cast<std::uint8_t>(value & 0xFF);
    request.payload[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Builders for the payload layouts of each kind.
Request readRegisterRequest(RegisterId id);
Request writeRegisterRequest(RegisterId id, std::uint16_t value);
Request plainRequest(RequestKind kind); // kinds without a payload
Request cvModeOnRequest(std::uint16_t setPointDeciVolt);
Request command3bRequest(std::uint8_t value);
Request command3fRequest(std::uint16_t word0, std::uint16_t word1, std::uint16_t word2, std::uint16_t word3);
Request command44Request(std::uint8_t value);

// Function code and data bytes of a request's frame, without address and CRC: what the device
// is asked, and so what its answer has to echo or count.
struct RequestFrame {
    std::uint8_t function = 0;
    std::array<std::uint8_t, 14> data{};
    std::uint8_t length = 0;

    void append(std::uint8_t byte) { data[length++] = byte; }
    void appendWord(std::uint16_t word)
    {
        append(static_cast<std::uint8_t>(word >> 8));
        append(static_cast<std::uint8_t>(word & 0xFF));
    }
};

// The frame a present request goes out as; function 0 and no data for kind None.
RequestFrame requestFrameOf(const Request& request);

// The response must be complete and decoded this long after the request's End token.
inline constexpr Microseconds requestTimeout = 50'000;

// Position of the encoder in the token sequence of the current request.
struct EncoderState {
    std::uint8_t position = 0;

    friend bool operator==(const EncoderState&, const EncoderState&) = default;
};

struct EncodeResult {
    Token token;           // the next token of the frame, Empty when none was produced
    bool rejected = false; // the request cannot be sent (a write to a register that is not writable)

    friend bool operator==(const EncodeResult&, const EncodeResult&) = default;
};

// One encoder step for the link's current request (which must be present). Produces the
// next token. With the End token it finishes the request: the encoder starts over, the
// current request is cleared and deadline := now + requestTimeout. A rejected request is
// cleared without any token, so nothing of it reaches the device.
EncodeResult encodeStep(EncoderState& encoder, Request& current, Microseconds& deadline, Microseconds now);

} // namespace vetla::protocol
