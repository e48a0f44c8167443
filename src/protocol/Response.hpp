// The device's answers: the Response record, the token-by-token response parser and the
// decoder that turns a complete parse into a Response.
#pragma once

#include "Request.hpp"
#include "Token.hpp"

#include <array>
#include <cstddef>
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

// Fields of one vendor function's answer (0x31, 0x33, 0x3E, 0x40), gathered straight into
// the payload words of its Response. position counts the tokens the field parser has taken,
// Start and Function included.
template <std::size_t WordCount>
struct FieldRecord {
    std::uint8_t position = 0;
    std::array<std::uint16_t, WordCount> word{};

    friend bool operator==(const FieldRecord&, const FieldRecord&) = default;
};

// The response parser's record. All zero at start and after every decoded response.
struct ResponseParser {
    enum class State : std::uint8_t {
        ExpectStart = 0,
        ExpectFunction,
        AckAddressHigh,
        AckAddressLow,
        AckQuantityHigh,
        AckQuantityLow,
        ExpectCount,
        WordHigh,
        WordLow,
        ExpectAckCount,
        ExpectAckValue,
        ExpectExceptionCount,
        ExpectExceptionCode,
        ExpectEnd,
        VendorFields, // every token goes to the field parser of the function code
        Complete,
        Failed,
    };

    State state = State::ExpectStart;
    std::uint8_t function = 0; // as received, bit 7 included
    std::uint8_t count = 0;    // the count byte, or the exception code - 1
    std::uint8_t index = 0;    // next word to fill
    std::array<std::uint16_t, 16> word{};
    FieldRecord<7> factoryValues;  // 0x31
    FieldRecord<5> data33;         // 0x33
    FieldRecord<12> operatingData; // 0x3E
    FieldRecord<20> errorLog;      // 0x40

    friend bool operator==(const ResponseParser&, const ResponseParser&) = default;
};

// One token from the frame codec; an Empty token is no step.
void parseStep(ResponseParser& parser, Token token);
bool isComplete(const ResponseParser& parser);
bool isFailed(const ResponseParser& parser);
Response decode(const ResponseParser& parser);

Response noResponse();

// Whether a complete answer belongs to the request in flight as far as its frame can tell: the
// same function code (an exception must name it); for a register read a count byte of twice the
// registers asked for; for a write the echo of the register address asked for. The parser
// already holds a write's echoed quantity to the one register every write asks for, and each
// vendor function to its own count. Modbus RTU carries no transaction number, so an answer
// that arrives too late for its own request could otherwise be taken for the next one's.
bool answerFits(const ResponseParser& parser, const Request& request);

// Up to 32 characters and a terminating NUL.
using Text = std::array<char, 33>;
// The text of a Text32 (or Text16) payload, cut at the first NUL; empty for other kinds.
Text textOf(const Response& response);

struct FactoryValues {
    std::uint16_t value = 0;
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint8_t year = 0;
    std::array<std::uint8_t, 3> extra{};

    friend bool operator==(const FactoryValues&, const FactoryValues&) = default;
};

// The production data of a FactoryValues answer, or nothing when its date is out of range
// (isValidFactoryDate on the whole payload words).
std::optional<FactoryValues> checkFactoryValues(const Response& response);

} // namespace vetla::protocol
