// Helpers shared by the simulator's in-process tests: frames with their CRC and one exchange
// with the device model at a given fake time.
#pragma once

#include "DeviceModel.hpp"
#include "protocol/FunctionCodes.hpp"
#include "support/Frames.hpp"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vetla::sim::test {

// The fake clock's starting time, a plausible wall-clock value in microseconds.
inline constexpr Microseconds start = 1'700'000'000'000'000;

using Bytes = std::vector<std::uint8_t>;
using vetla::test::withCrc;
namespace code = protocol::functionCode;

// Address 1 in front and the CRC behind.
inline Bytes frameOf(std::initializer_list<std::uint8_t> body, std::uint8_t address = 1)
{
    Bytes bytes{address};
    bytes.insert(bytes.end(), body);
    return withCrc(bytes);
}

inline bool crcMatches(const Bytes& frame)
{
    if (frame.size() < 4) {
        return false;
    }
    const Bytes body(frame.begin(), frame.end() - 2);
    return withCrc(body) == frame;
}

inline Bytes readRequest(std::uint16_t address, std::uint16_t quantity, std::uint8_t deviceAddress = 1)
{
    return frameOf(
        {code::readHoldingRegisters, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF),
            static_cast<std::uint8_t>(quantity >> 8), static_cast<std::uint8_t>(quantity & 0xFF)},
        deviceAddress);
}

inline Bytes writeRequest(std::uint16_t address, std::uint16_t value, std::uint8_t deviceAddress = 1)
{
    return frameOf({code::writeMultipleRegisters, static_cast<std::uint8_t>(address >> 8),
                       static_cast<std::uint8_t>(address & 0xFF), 0x00, 0x01, 0x02,
                       static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)},
        deviceAddress);
}

// Sends the request at now and takes everything the model has sent by then (no delay set).
inline Bytes exchange(DeviceModel& model, const Bytes& request, Microseconds now)
{
    model.receive(request, now);
    model.poll(now);
    Bytes answer;
    model.takeDue(now, answer);
    return answer;
}

// The words of a register read's answer frame.
inline std::vector<std::uint16_t> wordsOf(const Bytes& answer)
{
    std::vector<std::uint16_t> words;
    if (answer.size() < 5 || answer[1] != code::readHoldingRegisters) {
        return words;
    }
    for (std::size_t i = 0; i + 1 < answer[2]; i += 2) {
        words.push_back(static_cast<std::uint16_t>(answer[3 + i] << 8 | answer[4 + i]));
    }
    return words;
}

} // namespace vetla::sim::test
