// Test driver for one request/response exchange through the real encoder, frame codec and
// parser, moving tokens and bytes between them the way the link does, with a fake clock.
#pragma once

#include "protocol/FrameCodec.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "support/TableRows.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vetla::protocol::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t deviceAddress = 0x01;

using vetla::test::PrintTo;

// Tokens as the tables spell them.
inline constexpr Token start{TokenType::Start, 0};
inline constexpr Token end{TokenType::End, 0};
constexpr Token function(std::uint8_t code)
{
    return {TokenType::Function, code};
}
constexpr Token data(std::uint8_t byte)
{
    return {TokenType::Data, byte};
}
inline constexpr Microseconds startTime = 1'700'000'000'000'000;

// What an exchange came to: a decoded answer (possibly None), a parser failure or a codec error.
struct Outcome {
    enum class Kind { Answer, ParserFailed, CodecError, Unfinished };
    Kind kind = Kind::Unfinished;
    Response response;
    CodecStatus status = CodecStatus::Idle;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

inline Outcome answer(ResponseKind kind, std::vector<std::uint16_t> words = {})
{
    Outcome outcome{Outcome::Kind::Answer, Response{}, CodecStatus::Idle};
    outcome.response.kind = kind;
    for (std::size_t index = 0; index < words.size(); ++index) {
        outcome.response.word[index] = words[index];
    }
    return outcome;
}

inline Outcome parserFailed()
{
    return Outcome{Outcome::Kind::ParserFailed, Response{}, CodecStatus::Idle};
}

inline Outcome codecError(CodecStatus status)
{
    return Outcome{Outcome::Kind::CodecError, Response{}, status};
}

inline std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::Answer:
        out << "answer kind " << static_cast<int>(outcome.response.kind) << " words";
        for (const std::uint16_t word : outcome.response.word) {
            out << ' ' << std::hex << word << std::dec;
        }
        return out;
    case Outcome::Kind::ParserFailed:
        return out << "parser failed";
    case Outcome::Kind::CodecError:
        return out << "codec error " << static_cast<int>(outcome.status);
    case Outcome::Kind::Unfinished:
        return out << "unfinished";
    }
    return out;
}

struct Exchange {
    std::uint8_t address = deviceAddress;
    Microseconds now = startTime;
    FrameCodec codec;
    EncoderState encoder;
    ResponseParser parser;
    Request current;
    Token offered;
    Microseconds deadline = 0;
    CodecStatus lastStatus = CodecStatus::Idle;

    // Sends a request, one codec step per pass as the link does (codec first, then the
    // encoder refills the empty slot), until the codec waits for the answer.
    Bytes send(const Request& request)
    {
        current = request;
        Bytes sent;
        for (int pass = 0; pass < 64 && codec.state != FrameCodec::State::AwaitAddress; ++pass) {
            const CodecResult result = codec.step(now, std::nullopt, offered, address);
            lastStatus = result.status;
            if (result.consumed) {
                offered = emptyToken;
            }
            if (result.send) {
                sent.push_back(*result.send);
            }
            if (isError(result.status)) {
                break;
            }
            if (isPresent(current) && offered == emptyToken) {
                offered = encodeStep(encoder, current, deadline, now).token;
            }
        }
        return sent;
    }

    // One codec step with an optional received byte; the parser takes the token at once.
    std::optional<Outcome> receive(std::optional<std::uint8_t> byte)
    {
        const CodecResult result = codec.step(now, byte, offered, address);
        lastStatus = result.status;
        if (isError(result.status)) {
            return codecError(result.status);
        }
        if (result.token == emptyToken) {
            return std::nullopt;
        }
        parseStep(parser, result.token);
        if (isFailed(parser)) {
            return parserFailed();
        }
        if (isComplete(parser)) {
            Outcome outcome{Outcome::Kind::Answer, decode(parser), CodecStatus::Idle};
            parser = ResponseParser{};
            return outcome;
        }
        return std::nullopt;
    }
};

} // namespace vetla::protocol::testing
