// libFuzzer harness of the protocol core, playing the device. The input chooses a request;
// the encoder and the codec send it; then the input's line bytes reach the codec one per
// step while a virtual clock moves as the input says, and the codec's tokens go to the
// parser, as the link moves them. After every answer, error or broken answer the request
// is sent again once the codec is idle, so the whole input exercises the receiving side.
//
// Invariants (abort on violation):
// - a sent request frame carries the device address and a correct CRC;
// - a decoded Response other than None comes only from received bytes that start with the
//   device address and end with their correct CRC, with a kind that fits the function code;
// - every error status is held exactly until the error hold has passed and then gives way
//   to Idle, and a reset ends it at once;
// - the codec returns to Idle after the quiet time of a complete answer.
#include "FuzzInput.hpp"
#include "FuzzSupport.hpp"

#include "protocol/Crc.hpp"
#include "protocol/FrameCodec.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

namespace vetla::protocol::fuzzing {
namespace {

using vetla::fuzzing::require;
using vetla::fuzzing::violated;

// The function code a decoded answer of this kind must have come from.
bool kindFitsFunction(const Response& response, std::uint8_t function)
{
    const auto kind = static_cast<std::size_t>(response.kind);
    switch (response.kind) {
    case ResponseKind::Exception:
        return (function & 0x80) != 0 && response.word[1] < requestKindCount
            && requestFunctionCodes[response.word[1]] == (function & 0x7F) && response.word[0] <= 3;
    case ResponseKind::FactoryValues:
        return function == 0x31;
    case ResponseKind::ErrorLog:
        return function == 0x40;
    case ResponseKind::Data33:
        return function == 0x33;
    case ResponseKind::OperatingData3e:
        return function == 0x3E;
    case ResponseKind::InverterOffAck:
    case ResponseKind::InverterOnAck:
    case ResponseKind::Command36Ack:
    case ResponseKind::Command37Ack:
    case ResponseKind::CvModeOnAck:
    case ResponseKind::CvModeOffAck:
    case ResponseKind::Command3bAck:
    case ResponseKind::Command3fAck:
    case ResponseKind::Command44Ack:
        return requestFunctionCodes[kind] == function && response.word[0] <= 1;
    case ResponseKind::WriteAck:
        return function == 0x10 && response.word[0] < 185;
    case ResponseKind::Value16:
    case ResponseKind::Value32:
    case ResponseKind::Value64:
    case ResponseKind::Text16:
    case ResponseKind::Text32:
        return function == 0x03;
    case ResponseKind::None:
        return true;
    }
    return false;
}

class DeviceSide {
public:
    DeviceSide(Request request, std::uint8_t address, std::uint8_t flags)
        : request_(request)
        , address_(address)
        , flags_(flags)
    {
    }

    void lineByte(std::uint8_t timeCode, std::uint8_t byte)
    {
        if (timeCode == insertCrc && received_ > 0) {
            const std::uint16_t crc = crc16(std::span(frame_).first(received_));
            feed(static_cast<std::uint8_t>(crc & 0xFF));
            feed(static_cast<std::uint8_t>(crc >> 8));
        }
        now_ += timeOf(timeCode, codec_.gapTimeout, codec_.responseTimeout, codec_.errorHold);
        feed(byte);
    }

    void appendCrc()
    {
        if (received_ > 0) {
            const std::uint16_t crc = crc16(std::span(frame_).first(received_));
            feed(static_cast<std::uint8_t>(crc & 0xFF));
            feed(static_cast<std::uint8_t>(crc >> 8));
        }
    }

    void finish()
    {
        // Whatever state the input left, the codec reaches Idle once every time limit has passed.
        now_ += codec_.errorHold + 1;
        const CodecStatus status = codec_.step(now_, std::nullopt, emptyToken, address_).status;
        if (isError(status)) {
            // Only a response time-out or a gap time-out can strike here.
            require(status == CodecStatus::ResponseTimeout || status == CodecStatus::GapTimeout,
                "only a time-out strikes on an empty step");
            checkErrorHold(status, now_);
            return;
        }
        require(status == CodecStatus::Idle && codec_ == FrameCodec{}, "codec idle at the end");
    }

    void sendRequest()
    {
        Request current = request_;
        EncoderState encoder;
        Token offered;
        Microseconds requestDeadline = 0;
        std::array<std::uint8_t, 32> sent{};
        std::size_t sentCount = 0;
        bool rejected = false;
        for (int pass = 0; pass < 64 && codec_.state != FrameCodec::State::AwaitAddress; ++pass) {
            const CodecResult result = codec_.step(now_, std::nullopt, offered, address_);
            require(!isError(result.status), "a request is sent without a codec error");
            if (result.consumed) {
                offered = emptyToken;
            }
            if (result.send) {
                require(sentCount < sent.size(), "a request frame fits 32 bytes");
                sent[sentCount++] = *result.send;
            }
            if (isPresent(current) && offered == emptyToken) {
                const EncodeResult encoded = encodeStep(encoder, current, requestDeadline, now_);
                offered = encoded.token;
                rejected = rejected || encoded.rejected;
            }
            if (rejected && offered == emptyToken && codec_.state == FrameCodec::State::Idle) {
                break;
            }
        }
        if (rejected) {
            require(sentCount == 0 && codec_.state == FrameCodec::State::Idle, "a rejected request sends nothing");
            require(!isWritable(request_.payload[0]), "only writes to unwritable registers are rejected");
        } else {
            require(codec_.state == FrameCodec::State::AwaitAddress, "the request went out");
            require(sentCount >= 4 && sent[0] == address_, "request frame starts with the address");
            require(crc16(std::span(sent).first(sentCount)) == 0, "request frame has a correct CRC");
            require(requestDeadline == now_ + requestTimeout, "request deadline starts with End");
        }
        received_ = 0;
        resendWhenIdle_ = false;
    }

private:
    void feed(std::uint8_t byte)
    {
        if (resendWhenIdle_ && codec_.state == FrameCodec::State::Idle) {
            sendRequest();
        }
        if (received_ < frame_.size()) {
            frame_[received_++] = byte;
        }
        const CodecResult result = codec_.step(now_, byte, emptyToken, address_);
        require(!result.send.has_value(), "nothing is sent while receiving");
        if (isError(result.status)) {
            require(result.token == emptyToken, "an error gives no token");
            if (holding_) {
                require(result.status == heldStatus_ && now_ <= heldSince_ + codec_.errorHold,
                    "a held error repeats only during the hold");
            } else {
                checkErrorHold(result.status, now_);
                holding_ = true;
                heldStatus_ = result.status;
                heldSince_ = now_;
            }
            startOver(true);
            return;
        }
        holding_ = false;
        if (isEmpty(result.token)) {
            return;
        }
        parseStep(parser_, result.token);
        if (isFailed(parser_)) {
            startOver(true);
            return;
        }
        if (!isComplete(parser_)) {
            return;
        }
        require(result.token.type == TokenType::End, "a parse completes only on End");
        const Response response = decode(parser_);
        parser_ = ResponseParser{};
        if (response.kind != ResponseKind::None) {
            const bool framed
                = received_ >= 4 && frame_[0] == address_ && crc16(std::span(frame_).first(received_)) == 0;
            require(framed, "an answer comes from a frame with the address and a correct CRC");
            require(kindFitsFunction(response, frame_[1]), "the answer's kind fits its function code");
        }
        checkQuietEnds();
        startOver(false);
    }

    // The error is held until strictly after the hold, then Idle; a reset ends it at once.
    void checkErrorHold(CodecStatus status, Microseconds errorAt) const
    {
        FrameCodec held = codec_;
        require(held.step(errorAt + codec_.errorHold, address_, Token{TokenType::Start, 0}, address_).status == status,
            "an error lasts for the error hold");
        const CodecResult after = held.step(errorAt + codec_.errorHold + 1, std::nullopt, emptyToken, address_);
        require(after.status == CodecStatus::Idle && held.state == FrameCodec::State::Idle,
            "an error gives way to Idle after the hold");
        FrameCodec reset = codec_;
        reset.reset();
        require(reset.step(errorAt, std::nullopt, emptyToken, address_).status == CodecStatus::Idle,
            "a reset ends an error");
    }

    void checkQuietEnds() const
    {
        FrameCodec quiet = codec_;
        require(quiet.state == FrameCodec::State::Quiet, "a complete answer leaves the codec quiet");
        require(quiet.step(now_ + codec_.gapTimeout, address_, emptyToken, address_).status == CodecStatus::Receiving,
            "bytes during the quiet time are dropped");
        require(
            quiet.step(now_ + codec_.gapTimeout + 1, std::nullopt, emptyToken, address_).status == CodecStatus::Idle,
            "the quiet time ends in Idle");
    }

    // After an exchange the link would reset (on errors) and the next request would follow.
    void startOver(bool failed)
    {
        parser_ = ResponseParser{};
        if (failed && (flags_ & resetOnError) != 0) {
            codec_.reset();
            holding_ = false;
        }
        resendWhenIdle_ = true;
    }

    Request request_;
    std::uint8_t address_;
    std::uint8_t flags_;
    FrameCodec codec_;
    ResponseParser parser_;
    Microseconds now_ = 1'000'000'000'000'000;
    std::array<std::uint8_t, 300> frame_{};
    std::size_t received_ = 0;
    bool resendWhenIdle_ = false;
    bool holding_ = false; // the codec holds an error since heldSince_
    CodecStatus heldStatus_ = CodecStatus::Idle;
    Microseconds heldSince_ = 0;
};

} // namespace
} // namespace vetla::protocol::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vetla::protocol;
    using namespace vetla::protocol::fuzzing;
    if (size < headerSize) {
        return 0;
    }
    Request request;
    request.kind = static_cast<RequestKind>(data[0] % requestKindCount);
    for (std::size_t index = 0; index < request.payload.size(); ++index) {
        request.payload[index] = data[1 + index];
    }
    const std::uint8_t address = data[9];
    const std::uint8_t flags = data[10];

    DeviceSide device(request, address, flags);
    device.sendRequest();
    for (std::size_t index = headerSize; index + 1 < size; index += 2) {
        device.lineByte(data[index], data[index + 1]);
    }
    if ((flags & appendCrc) != 0) {
        device.appendCrc();
    }
    device.finish();
    return 0;
}
