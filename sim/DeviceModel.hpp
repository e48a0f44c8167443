// The simulated converter as the bus sees it: request bytes in, answer bytes out, time passed
// in. No I/O, so tests drive it in-process with a fake clock and the program korvant-sim puts
// it on a pseudo-terminal.
//
// Theory of operation. receive() collects bytes into a request frame. A frame ends when it
// reaches the length its function code implies (8 bytes for 0x03, 9 + byte count for 0x10,
// 5 + count byte for the vendor functions), or, for a function whose length is not known,
// after a silence of frameGap. A partial frame is dropped after the same silence. The line
// rules are a real device's: a silence of more than 1.5 characters (characterGap, 750 us at
// 57600 baud) inside a frame breaks it, so it gets no answer, and one of more than 3.5
// characters (frameGap, 1.75 ms) ends it; both are counted as gaps. The lenient mode forgives
// any silence inside a frame and ends frames only after 20 ms, as for a sender that cannot
// keep its bytes together. Frames with
// a bad CRC are dropped and counted; frames for another bus address are skipped; address 0 is
// a broadcast that is carried out without an answer. The answer goes into an output queue in
// which every byte has the time at which it may leave: the request's end plus the turnaround
// delay, and with pacing one byte per character time after that, counted from the answer's
// start so that no rounding drift builds up. takeDue() hands out what is due.
//
// The device's exception answer carries a count byte 1 before the code (function | 0x80, 1,
// code), which is this device's form, not standard Modbus.
#pragma once

#include "DeviceState.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vetla::sim {

// Ten bits per character at 57600 baud.
inline constexpr Microseconds characterTimeNumerator = 10 * 1'000'000;
inline constexpr Microseconds baudRate = 57'600;
inline constexpr std::size_t largestFrame = 256;

// The Modbus line rules above 19200 baud: 1.5 and 3.5 characters as fixed times.
inline constexpr Microseconds strictCharacterGap = 750;
inline constexpr Microseconds strictFrameGap = 1'750;
inline constexpr Microseconds lenientFrameGap = 20'000;

// Faults the device shows on demand.
struct FaultSettings {
    bool silent = false;              // no answers at all; requests are not carried out
    Microseconds turnaroundDelay = 0; // from the request's last byte to the answer's first
    bool paced = false;               // answer bytes at the line's real rate
    // Answers cut as USB adapters hand them on: each byte this long after the one before it
    // (on top of the line rate when paced), and the answer split before byte splitAt (1..; 0 =
    // no split; randomSplit: at a byte drawn anew for each answer) with this pause.
    Microseconds byteSpacing = 0;
    std::size_t splitAt = 0;
    bool randomSplit = false;
    Microseconds splitPause = 0;
    std::uint32_t badCrcEvery = 0;    // every Nth answer gets a wrong CRC; 0 = never
    bool wrongAddress = false;        // answers carry another bus address
    double corruptionRate = 0.0;      // chance of each answer byte being altered
    std::uint8_t forcedException = 0; // 1..4: this exception instead of every answer; 0 = off
    // Reads of this one register are refused with refusedReadCode (1..4); invalidRegisterId = off.
    RegisterId refusedRead = protocol::invalidRegisterId;
    std::uint8_t refusedReadCode = 0;
    // Writes to this register id are answered with exception 3 and not carried out.
    RegisterId refusedWrite = protocol::invalidRegisterId;
    // Writes to this register id are carried out but not answered, as when the answer is lost
    // on the line.
    RegisterId unansweredWrite = protocol::invalidRegisterId;
    bool operator==(const FaultSettings&) const = default;
};

// A line that goes away in the middle of an answer: the next answer stops after `bytes` bytes,
// and shortly after the last of them the line hangs up (and comes back after awayFor) or the
// simulator quits.
struct AnswerCut {
    std::size_t bytes = 1;
    Microseconds awayFor = 0;
    bool quit = false;
    bool operator==(const AnswerCut&) const = default;
};

// How long after the last byte of a cut answer the line goes away: the receiver has the bytes
// by then and is waiting for the rest, well within any gap time-out.
inline constexpr Microseconds cutSilence = 10'000;

enum class Direction : std::uint8_t { Request, Answer };

// One frame seen on the line, for the log. note says why a request got no answer.
struct TrafficRecord {
    Microseconds at = 0;
    Direction direction = Direction::Request;
    std::vector<std::uint8_t> bytes;
    std::string note;
    bool operator==(const TrafficRecord&) const = default;
};

class DeviceModel {
public:
    DeviceModel(const DeviceSettings& settings, Microseconds now, std::uint64_t corruptionSeed = 1);

    // Bytes that arrived on the line at time now.
    void receive(std::span<const std::uint8_t> bytes, Microseconds now);
    // Lets time pass without input: ends a frame after a silence and keeps live values moving.
    void poll(Microseconds now);
    // Appends every answer byte whose time has come to out.
    void takeDue(Microseconds now, std::vector<std::uint8_t>& out);
    // When poll() or takeDue() next has something to do; protocol::never when nothing waits.
    Microseconds nextEvent() const;
    // Forgets a partial request, answers not yet sent and a hang-up still to come (the line
    // went away).
    void dropLine();
    // The hang-up of a cut answer, once its time has come; then it is forgotten.
    std::optional<AnswerCut> takeHangUp(Microseconds now);

    FaultSettings faults;
    std::optional<AnswerCut> cutNextAnswer;         // taken by the next answer
    Microseconds frameGap = strictFrameGap;         // silence that ends a frame
    Microseconds characterGap = strictCharacterGap; // longest silence inside a frame; never: no limit

    // The line rules of a real device (the default), or the lenient ones.
    void setLenient(bool lenient)
    {
        frameGap = lenient ? lenientFrameGap : strictFrameGap;
        characterGap = lenient ? protocol::never : strictCharacterGap;
    }
    bool lenient() const { return characterGap == protocol::never; }

    void setCorruptionSeed(std::uint64_t seed) { randomState = seed == 0 ? 0x9E3779B97F4A7C15ull : seed; }
    DeviceState& device() { return state; }
    const DeviceState& device() const { return state; }
    std::uint32_t answersSent() const { return answerCount; }
    std::uint32_t requestsDropped() const { return droppedCount; }
    // Requests refused because of a silence inside them (broken or split), since the start.
    std::uint32_t gapsRefused() const { return gapCount; }
    // Frames seen since the last call, oldest first.
    std::vector<TrafficRecord> takeTraffic();

private:
    struct QueuedByte {
        std::uint8_t value;
        Microseconds due;
    };

    void endFrame(Microseconds now);
    void refuseBrokenFrame(Microseconds now, const char* why);
    void handleFrame(std::span<const std::uint8_t> frame, Microseconds now);
    // Function code and data of the answer (no address, no CRC); empty for no answer.
    std::vector<std::uint8_t> answer(std::uint8_t function, std::span<const std::uint8_t> data, Microseconds now);
    std::vector<std::uint8_t> readRegisters(std::span<const std::uint8_t> data);
    std::vector<std::uint8_t> writeRegister(std::span<const std::uint8_t> data, Microseconds now);
    std::vector<std::uint8_t> vendor(std::uint8_t function, std::span<const std::uint8_t> data, Microseconds now);
    void queueAnswer(std::uint8_t address, const std::vector<std::uint8_t>& body, Microseconds now);
    void record(Microseconds at, Direction direction, std::span<const std::uint8_t> bytes, std::string note);
    std::uint64_t nextRandom();

    DeviceState state;
    std::vector<std::uint8_t> frame;
    bool frameBroken = false; // a silence longer than characterGap came inside it
    Microseconds lastByteAt = 0;
    std::deque<QueuedByte> output;
    std::optional<AnswerCut> hangUp;
    Microseconds hangUpAt = protocol::never;
    std::vector<TrafficRecord> traffic;
    std::uint32_t answerCount = 0;
    std::uint32_t droppedCount = 0;
    std::uint32_t gapCount = 0;
    std::uint64_t randomState = 1;
};

// Time at which byte `index` of an answer that starts at `start` may leave when paced.
constexpr Microseconds pacedByteDue(Microseconds start, std::size_t index)
{
    return start + static_cast<Microseconds>(index) * characterTimeNumerator / baudRate;
}

} // namespace vetla::sim
