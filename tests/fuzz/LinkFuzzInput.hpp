// Layout of a link fuzzer input, shared by the harness and its seed writer.
//
//   byte 0   set-up: bit 0 the address search (auto) is on; bits 1..2 how far above the panel's
//            first address (1) the device listens; bit 3 the run starts where a finished
//            identification leaves the scheduler (page slots, the device's address), so that
//            inputs about page requests need not pass the identification every time
//   then     operations, each an op byte (taken modulo opCount) and its argument bytes; an
//            input that ends inside an operation reads zeros for the missing bytes
//
// Operations:
//   run       count, time code   (count % 32) + 1 scheduler passes, the clock moving by the
//                                time code after each
//   offer     kind, payload (8)  the request the pages offer from now on, until it is taken
//   plan      mode, delay code, pacing code, extra
//                                how the device answers the next request addressed to it
//                                (requests without a plan get a prompt correct answer)
//   raw       length, bytes...   (length % 16) bytes put on the line at once; with bit 7 of
//                                the length the correct CRC follows them
//   stall     accepted, calls    the port takes `accepted % 16` more bytes, then refuses the
//                                next `calls` writes (255: until the device goes silent)
//   fail      which, after       after `after` more calls, a read (which even) or a write
//                                (which odd) fails and closes the port
//   reconnect                    Connect again, if the port has closed
#pragma once

#include "protocol/Link.hpp"
#include "protocol/Request.hpp"
#include "protocol/Time.hpp"

#include <cstddef>
#include <cstdint>

namespace vetla::protocol::linkfuzzing {

inline constexpr std::size_t headerSize = 1;
inline constexpr std::uint8_t autoSearch = 0x01;
inline constexpr std::uint8_t startIdentified = 0x08;

constexpr std::uint8_t deviceAddressOf(std::uint8_t setup)
{
    return static_cast<std::uint8_t>(1 + ((setup >> 1) & 0x03));
}

enum class Op : std::uint8_t {
    Run = 0,
    Offer = 1,
    Plan = 2,
    Raw = 3,
    Stall = 4,
    Fail = 5,
    Reconnect = 6,
};
inline constexpr std::uint8_t opCount = 7;

// Argument bytes that follow the op byte (raw: its length byte; the bytes themselves follow).
constexpr std::size_t argumentCount(Op op)
{
    switch (op) {
    case Op::Run:
        return 2;
    case Op::Offer:
        return 9;
    case Op::Plan:
        return 4;
    case Op::Raw:
        return 1;
    case Op::Stall:
    case Op::Fail:
        return 2;
    case Op::Reconnect:
        return 0;
    }
    return 0;
}

// How the device answers one request.
enum class Mode : std::uint8_t {
    Correct = 0,    // the answer that fits the request
    Silent = 1,     // none
    Exception = 2,  // an exception naming the request's function, code extra % 4 + 1
    OtherShape = 3, // the correct answer to another request, chosen by extra (it may fit too)
    Truncated = 4,  // the correct answer cut after 1 + extra % (length - 1) bytes
    Corrupted = 5,  // the correct answer with byte extra % length changed
    Twice = 6,      // the correct answer, and again extra milliseconds after its last byte
};
inline constexpr std::uint8_t modeCount = 7;
inline constexpr std::uint8_t stallUntilSilent = 255;

// Time codes of `run`: 0..249 move by code * 100 µs; the codes above reach the link's limits.
inline constexpr std::uint8_t oneMicrosecond = 250;
inline constexpr std::uint8_t pastRequestTimeout = 251;
inline constexpr std::uint8_t pastHoldOff = 252;
inline constexpr std::uint8_t lateAnswerWindowExactly = 253;
inline constexpr std::uint8_t pastLateAnswerWindow = 254;
inline constexpr std::uint8_t oneHour = 255;

constexpr Microseconds passTime(std::uint8_t code)
{
    switch (code) {
    case oneMicrosecond:
        return 1;
    case pastRequestTimeout:
        return requestTimeout + 1;
    case pastHoldOff:
        return linkHoldOff + 1;
    case lateAnswerWindowExactly:
        return lateAnswerWindow;
    case pastLateAnswerWindow:
        return lateAnswerWindow + 1;
    case oneHour:
        return 3'600'000'000;
    default:
        return code * Microseconds{100};
    }
}

// Delay codes of `plan`, counted from the request's last byte: 0..249 ms; the codes above sit
// at the edges of the request time-out and of the late-answer window.
inline constexpr std::uint8_t justPastRequestTimeout = 250;
inline constexpr std::uint8_t fourHundredMilliseconds = 251;
inline constexpr std::uint8_t justInsideLateAnswerWindow = 252;
inline constexpr std::uint8_t justPastLateAnswerWindow = 253;
inline constexpr std::uint8_t atOnce = 254;

constexpr Microseconds answerDelay(std::uint8_t code)
{
    switch (code) {
    case justPastRequestTimeout:
        return requestTimeout + 1;
    case fourHundredMilliseconds:
        return 400'000;
    case justInsideLateAnswerWindow:
        return lateAnswerWindow - 10'000;
    case justPastLateAnswerWindow:
        return lateAnswerWindow + 1;
    case atOnce:
        return 0;
    default:
        return code * Microseconds{1'000};
    }
}

// Time between two bytes of an answer: code * 100 µs (one byte at 57600 baud takes 174 µs).
constexpr Microseconds bytePacing(std::uint8_t code)
{
    return code * Microseconds{100};
}

} // namespace vetla::protocol::linkfuzzing
