// Tokens pass between the frame codec, the request encoder and the response parser.
//
// How a request travels: the encoder turns the link's current request into tokens (Start,
// Function, Data..., End), one per link step; the frame codec takes each token, sends the
// matching byte (the address for Start, the CRC for End) and, once the request is out,
// turns the device's answer back into tokens for the parser, checking address and CRC on
// the way. The parser checks the answer's structure token by token and, on End, the link
// decodes it into a Response.
#pragma once

#include <cstdint>

namespace vetla::protocol {

enum class TokenType : std::uint8_t {
    Start = 0,
    Function = 1,
    Data = 2,
    ExceptionFunction = 3,
    // 4 is not used.
    End = 5,
    Empty = 6, // every value above 5 counts as Empty
};

struct Token {
    TokenType type = TokenType::Empty;
    std::uint8_t value = 0;

    friend bool operator==(const Token&, const Token&) = default;
};

inline constexpr Token emptyToken{};

// Types above End are all treated as "no token".
constexpr bool isEmpty(Token token)
{
    return static_cast<std::uint8_t>(token.type) > static_cast<std::uint8_t>(TokenType::End);
}

} // namespace vetla::protocol
