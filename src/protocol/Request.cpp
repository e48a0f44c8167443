// Request builders and the request encoder. The encoder lays out the frame body of the
// current request (function code and data bytes) afresh at each step and hands out the
// token at its position: Start, Function, the data bytes, End.
#include "Request.hpp"

namespace vetla::protocol {

namespace {

// Command3f's first word is range-checked on its low 15 bits only; bit 15 is masked off, so a word
// with bit 15 set and magnitude 3200 passes, while magnitude 3201 is replaced.
constexpr std::uint16_t largestCommand3fMagnitude = 3200;
// Sent in place of a Command3f payload whose magnitude is out of range.
constexpr std::uint16_t command3fOutOfRange = 0x0C81;
constexpr std::uint16_t command3fMagnitudeMask = 0x7FFF;
// Command44 values above this go out as 0, not clamped to the limit.
constexpr std::uint8_t largestCommand44Value = 100;

// Reads the id back from the first payload element, where the builders below store it as word 0.
constexpr RegisterId registerIdOf(const Request& request)
{
    return static_cast<RegisterId>(request.payload[0]);
}

constexpr std::uint8_t lowByteOfWord0(const Request& request)
{
    return request.payload[0];
}

} // namespace

RequestFrame requestFrameOf(const Request& request)
{
    RequestFrame body;
    const auto kind = static_cast<std::size_t>(request.kind);
    // A kind past the end of requestFunctionCodes gets function 0 instead of an out-of-bounds
    // read.
    body.function = kind < requestKindCount ? requestFunctionCodes[kind] : 0;

    switch (request.kind) {
    case RequestKind::ReadRegister: {
        // Registers the device does not let us read go out as address 0, count 0.
        const RegisterId id = registerIdOf(request);
        const bool readable = isReadable(id);
        // Address word, then a count word whose high byte is 0: id 34 (U32, 4 bytes) gives address
        // 40110 and count 2.
        body.appendWord(readable ? registerAddress(id) : 0);
        body.append(0x00);
        body.append(readable ? registerCount(id) : 0);
        break;
    }
    case RequestKind::WriteRegister:
        // The register is not checked for writability here; encodeStep drops unwritable writes
        // before this encoding is ever asked for.
        body.appendWord(registerAddress(registerIdOf(request)));
        body.appendWord(0x0001); // one register
        body.append(0x02);       // two bytes
        body.appendWord(payloadWord(request, 1));
        break;
    case RequestKind::CvModeOn:
        body.append(0x02);
        body.appendWord(payloadWord(request, 0));
        break;
    case RequestKind::Command3b:
        body.append(0x01);
        body.append(lowByteOfWord0(request));
        break;
    case RequestKind::Command3f: {
        body.append(0x0D);
        // When word 0 is out of range, the whole payload is replaced: the substitute word, then
        // three zero words.
        const bool outOfRange = (payloadWord(request, 0) & command3fMagnitudeMask) > largestCommand3fMagnitude;
        body.appendWord(outOfRange ? command3fOutOfRange : payloadWord(request, 0));
        for (std::size_t index = 1; index < 4; ++index) {
            body.appendWord(outOfRange ? 0 : payloadWord(request, index));
        }
        // The five zero bytes bring the Command3f body to 14 data bytes after the function code.
        for (int padding = 0; padding < 5; ++padding) {
            body.append(0x00);
        }
        break;
    }
    case RequestKind::Command44: {
        const std::uint8_t value = lowByteOfWord0(request);
        body.append(0x01);
        body.append(value > largestCommand44Value ? 0 : value);
        break;
    }
    case RequestKind::ReadFactoryValues:
    case RequestKind::ReadData33:
    case RequestKind::ReadOperatingData3e:
    case RequestKind::InverterOff:
    case RequestKind::InverterOn:
    case RequestKind::Command36:
    case RequestKind::Command37:
    case RequestKind::CvModeOff:
    case RequestKind::ReadErrorLog:
        // One argument byte 0x01.
        body.append(0x01);
        body.append(0x01);
        break;
    // None yields function code 0 from the table and no data bytes.
    case RequestKind::None:
        break;
    }
    return body;
}

namespace {

// Every other payload word stays as a default-constructed Request leaves it.
Request requestWithWord0(RequestKind kind, std::uint16_t word0)
{
    Request request;
    request.kind = kind;
    setPayloadWord(request, 0, word0);
    return request;
}

} // namespace

Request readRegisterRequest(RegisterId id)
{
    return requestWithWord0(RequestKind::ReadRegister, id);
}

Request writeRegisterRequest(RegisterId id, std::uint16_t value)
{
    Request request = requestWithWord0(RequestKind::WriteRegister, id);
    setPayloadWord(request, 1, value);
    return request;
}

Request plainRequest(RequestKind kind)
{
    Request request;
    request.kind = kind;
    return request;
}

Request cvModeOnRequest(std::uint16_t setPointDeciVolt)
{
    return requestWithWord0(RequestKind::CvModeOn, setPointDeciVolt);
}

Request command3bRequest(std::uint8_t value)
{
    return requestWithWord0(RequestKind::Command3b, value);
}

Request command3fRequest(std::uint16_t word0, std::uint16_t word1, std::uint16_t word2, std::uint16_t word3)
{
    Request request = requestWithWord0(RequestKind::Command3f, word0);
    setPayloadWord(request, 1, word1);
    setPayloadWord(request, 2, word2);
    setPayloadWord(request, 3, word3);
    return request;
}

Request command44Request(std::uint8_t value)
{
    return requestWithWord0(RequestKind::Command44, value);
}

// Emits one token per call and keeps only a position between calls, rebuilding the body from
// current each time, so current must not change while a frame is half sent. A ReadRegister body
// has 4 data bytes, so endPosition is 6: positions 0 and 1 give Start and Function, 2..5 give
// Data, 6 gives End, seven calls in all.
EncodeResult encodeStep(EncoderState& encoder, Request& current, Microseconds& deadline, Microseconds now)
{
    // With no request the position is reset, so a later request always begins at Start.
    if (!isPresent(current)) {
        encoder = EncoderState{};
        return EncodeResult{};
    }
    // A write to a register that is not writable never reaches the device.
    if (current.kind == RequestKind::WriteRegister && !isWritable(registerIdOf(current))) {
        // The refused write is consumed without a frame and signalled by the flag, which the idle
        // return leaves unset; no deadline is set.
        encoder = EncoderState{};
        current = Request{};
        return EncodeResult{emptyToken, true};
    }

    const RequestFrame body = requestFrameOf(current);
    const std::uint8_t position = encoder.position;
    const std::uint8_t endPosition = static_cast<std::uint8_t>(2 + body.length);

    if (position == 0) {
        encoder.position = 1;
        return EncodeResult{Token{TokenType::Start, 0}, false};
    }
    if (position == 1) {
        encoder.position = 2;
        return EncodeResult{Token{TokenType::Function, body.function}, false};
    }
    if (position < endPosition) {
        encoder.position = static_cast<std::uint8_t>(position + 1);
        // Data bytes are indexed from position 2, since positions 0 and 1 are taken by Start and
        // Function.
        return EncodeResult{Token{TokenType::Data, body.data[position - 2]}, false};
    }
    // End finishes the request: the response must arrive within the request time-out.
    encoder = EncoderState{};
    current = Request{};
    deadline = now + requestTimeout;
    return EncodeResult{Token{TokenType::End, 0}, false};
}

} // namespace vetla::protocol
