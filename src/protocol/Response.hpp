// The device's answers: the Response record, the token-by-token response parser and the
// decoder that turns a complete parse into a Response.
#pragma once

#include "Token.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace vetla::protocol {

enum class ResponseKind : std::uint8_t {
    Exception = 0,
    FactoryValues = 1,
    ErrorLog = 2,
    Data33 = 3,
    OperatingData3e = 4,
    InverterOffAck = 5,
    InverterOnAck = 6,
    Command36Ack = 7,
    Command37Ack = 8,
    CvModeOnAck = 9,
    CvModeOffAck = 10,
    Command3bAck = 11,
    Command3fAck = 12,
    Command44Ack = 13,
    WriteAck = 14,
    Value16 = 15,
    Value32 = 16,
    Value64 = 17,
    Text16 = 18,
    Text32 = 19,
    None = 20,
};

struct Response {
    std::array<std::uint16_t, 20> word{};
    ResponseKind kind = ResponseKind::None;
    std::uint8_t spare = 0;

    friend bool operator==(const Response&, const Response&) = default;
};

// TODO(protocol): the parser record (state, function code, count, word index, sixteen words,
// and one field record per vendor function 0x31, 0x33, 0x3E and 0x40). All zero at start.
struct ResponseParser {
    std::uint8_t state = 0;
};

void parseStep(ResponseParser& parser, Token token);
bool isComplete(const ResponseParser& parser);
bool isFailed(const ResponseParser& parser);
Response decode(const ResponseParser& parser);

Response noResponse();

// Up to 32 characters and a terminating NUL.
using Text = std::array<char, 33>;
Text textOf(const Response& response);

struct FactoryValues {
    std::uint16_t value = 0;
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint8_t year = 0;
    std::array<std::uint8_t, 3> extra{};

    friend bool operator==(const FactoryValues&, const FactoryValues&) = default;
};

std::optional<FactoryValues> checkFactoryValues(const Response& response);

} // namespace vetla::protocol
