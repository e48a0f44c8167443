// Writes the protocol fuzzer's seed corpus into the folder given as the only argument: one
// input per request kind with a valid answer, an exception, and a few inputs that lean on
// the fuzzer's own CRC and time codes.
#include "FuzzInput.hpp"
#include "FuzzSupport.hpp"

#include "protocol/Crc.hpp"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace vetla::protocol::fuzzing;

// Each seed becomes an input in the FuzzInput layout: the header bytes, then one time-code and
// line-byte pair for every byte of the answer and its CRC.
struct Seed {
    const char* name;
    Bytes header; // kind, payload (8), address, flags
    Bytes answer; // the device's frame without CRC
    // When false, write adds no CRC, and the seed relies on the harness's appendCrc flag instead.
    bool withCrc = true;
    std::uint8_t timeCode = 2; // 1 ms between bytes
};

// Builds the 11 header bytes: word0Low is payload byte 1, the other seven payload bytes are zero,
// and the address defaults to 0x01.
Bytes header(std::uint8_t kind, std::uint8_t word0Low, std::uint8_t flags, std::uint8_t address = 0x01)
{
    return {kind, word0Low, 0, 0, 0, 0, 0, 0, 0, address, flags};
}

// A frame of address 0x01, function, byte count and count copies of fill; for example
// counted(0x03, 32, 0x41) is 3 + 32 = 35 bytes.
Bytes counted(std::uint8_t function, std::uint8_t count, std::uint8_t fill)
{
    Bytes frame{0x01, function, count};
    frame.resize(3u + count, fill);
    return frame;
}

// A five-byte answer with its two CRC bytes gives seven pairs, so the input is 11 + 14 = 25 bytes.
bool write(const std::string& folder, const Seed& seed)
{
    Bytes input = seed.header;
    Bytes line = seed.answer;
    if (seed.withCrc) {
        const std::uint16_t crc = vetla::protocol::crc16(line);
        // The CRC goes on the line low byte first.
        line.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        line.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    for (const std::uint8_t byte : line) {
        input.push_back(seed.timeCode);
        input.push_back(byte);
    }
    return vetla::fuzzing::writeSeed(folder, seed.name, input);
}

} // namespace

// Exits with 2 on a wrong argument count, with 1 at the first seed that cannot be written (the
// seeds after it stay unwritten), and with 0 otherwise.
int main(int argumentCount, char** arguments)
{
    if (argumentCount != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", arguments[0]);
        return 2;
    }
    const std::string folder = arguments[1];
    // The time codes give 1 ms between bytes by default. slow-answer uses 100 * 500 µs = 50 ms,
    // and held-errors uses the gap time-out plus one; its answer comes from address 0x02 rather
    // than the header's 0x01, with resetOnError cleared.
    const Seed seeds[] = {
        {"read-value16", header(0, 5, resetOnError), {0x01, 0x03, 0x02, 0x12, 0x34}},
        {"read-value32", header(0, 24, resetOnError), {0x01, 0x03, 0x04, 0x00, 0x01, 0xE2, 0x40}},
        {"read-text32", header(0, 0, resetOnError), counted(0x03, 32, 0x41)},
        {"read-text16", header(0, 2, 0), counted(0x03, 16, 0x42)},
        {"write-ack", {1, 55, 0, 1, 0, 0, 0, 0, 0, 0x01, resetOnError}, {0x01, 0x10, 0x9D, 0x88, 0x00, 0x01}},
        {"factory-values", header(2, 0, resetOnError),
            {0x01, 0x31, 0x0C, 0x12, 0x34, 15, 6, 24, 0xAA, 0xBB, 0xCC, 0, 0, 0, 0}},
        {"data33", header(3, 0, resetOnError),
            {0x01, 0x33, 0x15, 1, 2, 0, 7, 0, 3, 4, 5, 6, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"operating-data", header(4, 0, resetOnError),
            {0x01, 0x3E, 0x13, 0x12, 0x34, 3, 10, 32, 0x55, 0, 1, 0x86, 0xA0, 0x07, 0xD0, 0, 0x0F, 0x42, 0x40, 3, 15,
                0}},
        {"inverter-off-ack", header(5, 0, resetOnError), {0x01, 0x34, 0x01, 0x01}},
        {"inverter-on-ack", header(6, 0, 0), {0x01, 0x35, 0x01, 0x00}},
        {"cv-mode-on-ack", {9, 0xF4, 0x01, 0, 0, 0, 0, 0, 0, 0x01, resetOnError}, {0x01, 0x38, 0x01, 0x01}},
        {"command3f-ack", {12, 0x80, 0x8C, 1, 0, 2, 0, 3, 0, 0x01, resetOnError}, {0x01, 0x3F, 0x01, 0x01}},
        {"command44-ack", header(13, 150, resetOnError), {0x01, 0x44, 0x01, 0x00}},
        {"error-log", header(14, 0, resetOnError), counted(0x40, 46, 0x01)},
        {"exception", header(0, 5, resetOnError), {0x01, 0x83, 0x01, 0x02}},
        {"exception-error-log", header(14, 0, 0), {0x01, 0xC0, 0x01, 0x04}},
        {"other-address", header(0, 5, resetOnError, 0xF7), {0xF7, 0x03, 0x02, 0xFF, 0xFF}},
        // The harness adds the CRC: mutations of the body still get past it.
        {"crc-by-harness", header(0, 5, resetOnError | appendCrc), {0x01, 0x03, 0x02, 0x00, 0x07}, false},
        {"slow-answer", header(6, 0, resetOnError), {0x01, 0x35, 0x01, 0x01}, true, 100},
        {"held-errors", header(0, 5, 0), {0x02, 0x03, 0x02, 0x00, 0x07}, true, pastGap},
        {"unwritable-write", {1, 46, 0, 1, 0, 0, 0, 0, 0, 0x01, resetOnError}, {0x01, 0x10, 0x9C, 0xA3, 0x00, 0x01}},
    };
    for (const Seed& seed : seeds) {
        if (!write(folder, seed)) {
            return 1;
        }
    }
    return 0;
}
