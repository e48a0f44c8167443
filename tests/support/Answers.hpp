// Device answers for the shell's tests, built as the response decoder would hand them over.
#pragma once

#include "protocol/Response.hpp"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace vetla::test {

// Copies the listed words into word[0], word[1] and so on, in the order given. Words that are not
// listed keep what a default-constructed Response holds.
inline vetla::protocol::Response answer(vetla::protocol::ResponseKind kind, std::initializer_list<std::uint16_t> words)
{
    vetla::protocol::Response response;
    response.kind = kind;
    std::size_t index = 0;
    for (const std::uint16_t word : words) {
        response.word[index++] = word;
    }
    return response;
}

inline vetla::protocol::Response value16(std::uint16_t word)
{
    return answer(vetla::protocol::ResponseKind::Value16, {word});
}

// The high half goes first. For example, 0x00012345 becomes word[0] = 0x0001 and word[1] = 0x2345.
inline vetla::protocol::Response value32(std::uint32_t value)
{
    return answer(vetla::protocol::ResponseKind::Value32,
        {static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value & 0xFFFF)});
}

inline vetla::protocol::Response exception(std::uint16_t code = 2)
{
    return answer(vetla::protocol::ResponseKind::Exception, {code});
}

// A Text16 answer: two characters per word, high byte first, zero-filled.
inline vetla::protocol::Response text16(std::string_view text)
{
    vetla::protocol::Response response;
    response.kind = vetla::protocol::ResponseKind::Text16;
    // At most 16 characters are taken, filling word[0] to word[7]. Any longer text is cut there.
    for (std::size_t index = 0; index < text.size() && index < 16; ++index) {
        const auto byte = static_cast<std::uint16_t>(static_cast<unsigned char>(text[index]));
        // An even index ORs the character into the high byte of its word and an odd index into the
        // low byte, so "AB" gives word[0] = 0x4142.
        response.word[index / 2]
            = static_cast<std::uint16_t>(response.word[index / 2] | (index % 2 == 0 ? byte << 8 : byte));
    }
    return response;
}

} // namespace vetla::test
