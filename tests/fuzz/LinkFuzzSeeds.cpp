// Writes the link fuzzer's seed corpus into the folder given as the only argument: a healthy
// identification followed by each kind of page request, answers late by 60, 105 and 400 ms
// for the identification, a read and a write, each way a device answers wrongly, stray
// bytes, a port that stalls or fails, and the address search.
#include "FuzzSupport.hpp"
#include "LinkFuzzInput.hpp"

#include "protocol/Request.hpp"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace vetla::protocol;
using namespace vetla::protocol::linkfuzzing;
using Bytes = std::vector<std::uint8_t>;

// Time codes are bytes the fuzzer turns into a pass time through passTime(), not counts of
// microseconds, so the name is the only hint at the interval each one gives.
constexpr std::uint8_t twoHundredMicroseconds = 2;
constexpr std::uint8_t fiveMilliseconds = 50;
// Register ids go into the first payload byte of an offer, which the fuzzer reads as the
// RegisterId the request is about.
constexpr RegisterId value16Register = 5;
constexpr RegisterId value32Register = 24;
constexpr RegisterId writableRegister = 55;
constexpr RegisterId unwritableRegister = 46;

// Builds the byte stream the fuzzer's run() reads. The first byte is the setup, and each op byte
// is followed by exactly as many argument bytes as run() takes for that op. One byte too many or
// too few shifts every later op onto the wrong bytes.
class Script {
public:
    // The fuzzer reads the setup byte for startIdentified, autoSearch and the device address,
    // through deviceAddressOf().
    explicit Script(std::uint8_t setup)
        : bytes_{setup}
    {
    }

    Script& run(std::uint8_t passes, std::uint8_t timeCode = twoHundredMicroseconds)
    {
        // The fuzzer runs 1 + byte % 32 passes, so storing passes - 1 makes run(32) give 32 passes
        // and run(1) give one.
        return op(Op::Run, {static_cast<std::uint8_t>(passes - 1), timeCode});
    }
    // Enough quick passes for one exchange with a prompt device.
    Script& exchange() { return run(32).run(32); }
    // Three exchanges, as many as the identification texts the harness checks.
    Script& identify() { return exchange().exchange().exchange(); }
    // Enough time for a late answer to be waited out.
    Script& waitOut() { return run(32, fiveMilliseconds).run(32, fiveMilliseconds).run(32, fiveMilliseconds); }
    Script& offer(RequestKind kind, std::uint8_t word0Low = 0, std::uint8_t word1Low = 0)
    {
        // Writes the kind byte, then the payload. word0Low lands in payload byte 0 (the register
        // id) and word1Low in payload byte 2 (the low byte of the written value); the high bytes
        // stay zero.
        return op(Op::Offer, {static_cast<std::uint8_t>(kind), word0Low, 0, word1Low, 0, 0, 0, 0, 0});
    }
    // Each plan is queued in the device and used up by the next request addressed to it, so a plan
    // must come before the request it is meant for. The fuzzer maps delayCode and pacingCode
    // through answerDelay() and bytePacing(). extra picks the variant: the other shape (extra %
    // 5), the cut length, the flipped byte, or the gap before a second copy.
    Script& plan(Mode mode, std::uint8_t delayCode = 1, std::uint8_t pacingCode = 2, std::uint8_t extra = 0)
    {
        return op(Op::Plan, {static_cast<std::uint8_t>(mode), delayCode, pacingCode, extra});
    }
    Script& raw(const Bytes& line, bool withCrc)
    {
        bytes_.push_back(static_cast<std::uint8_t>(Op::Raw));
        // The fuzzer reads length % 16 bytes and appends a CRC when the 0x80 bit is set. For
        // example, the five-byte stray frame is written as 0x85.
        bytes_.push_back(static_cast<std::uint8_t>(line.size() | (withCrc ? 0x80 : 0)));
        bytes_.insert(bytes_.end(), line.begin(), line.end());
        return *this;
    }
    // The port takes accepted % 16 more bytes and then refuses `calls` byte writes. With
    // stallUntilSilent it keeps refusing until silenceAndSettle() clears the stall.
    Script& stall(std::uint8_t accepted, std::uint8_t calls) { return op(Op::Stall, {accepted, calls}); }
    // An even first argument arms the read failure and an odd one the write failure. `after` calls
    // succeed first, so failRead(5) closes the port on the sixth read.
    Script& failRead(std::uint8_t after) { return op(Op::Fail, {0, after}); }
    Script& failWrite(std::uint8_t after) { return op(Op::Fail, {1, after}); }
    // The harness connects only once the scheduler has seen the link go down, so this op needs an
    // earlier failure to have any effect.
    Script& reconnect() { return op(Op::Reconnect, {}); }

    const Bytes& bytes() const { return bytes_; }

private:
    Script& op(Op op, std::initializer_list<std::uint8_t> arguments)
    {
        bytes_.push_back(static_cast<std::uint8_t>(op));
        bytes_.insert(bytes_.end(), arguments);
        return *this;
    }

    Bytes bytes_;
};

struct Seed {
    const char* name;
    Script script;
};

// With identified set, the setup byte puts the panel straight past the identification. Otherwise
// the script runs the identification before any page request.
Script everyPageRequest(bool identified)
{
    Script script(identified ? startIdentified : 0);
    if (!identified) {
        script.identify();
    }
    // Covers a 16-bit read, a 32-bit read, a text read, and a write to a register that takes it
    // and to one that does not.
    script.offer(RequestKind::ReadRegister, value16Register)
        .exchange()
        .offer(RequestKind::ReadRegister, value32Register)
        .exchange()
        .offer(RequestKind::ReadRegister, manufacturerRegister)
        .exchange()
        .offer(RequestKind::WriteRegister, writableRegister, 7)
        .exchange()
        .offer(RequestKind::WriteRegister, unwritableRegister, 7)
        .exchange();
    // Offers each request kind from 2 up to requestKindCount, each with 1 as its first payload
    // byte and one exchange.
    for (std::uint8_t kind = 2; kind < requestKindCount; ++kind) {
        script.offer(static_cast<RequestKind>(kind), 1).exchange();
    }
    return script;
}

bool write(const std::string& folder, const Seed& seed)
{
    // The seed's name is passed to writeSeed() as its file name, and writeSeed()'s result decides
    // whether main() goes on.
    return vetla::fuzzing::writeSeed(folder, seed.name, seed.script.bytes());
}

} // namespace

int main(int argumentCount, char** arguments)
{
    // Exits with 2 on wrong usage, apart from the 1 for a seed that could not be written.
    if (argumentCount != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", arguments[0]);
        return 2;
    }
    const std::string folder = arguments[1];
    // In the late-answer seeds, the plan's delay pushes the answer past the request's timeout, and
    // waitOut() gives it time to arrive. The request that follows must then not take the late
    // answer for its own.
    const Seed seeds[] = {
        {"every-page-request", everyPageRequest(false)},
        {"every-page-request-identified", everyPageRequest(true)},
        {"write-late-identified",
            Script(startIdentified)
                .plan(Mode::Correct, 105)
                .offer(RequestKind::WriteRegister, writableRegister, 9)
                .waitOut()
                .offer(RequestKind::ReadRegister, value16Register)
                .exchange()},
        {"identification-60ms-late", Script(0).plan(Mode::Correct, 60).identify().waitOut().identify()},
        {"identification-105ms-late",
            Script(0).plan(Mode::Correct, 105).run(32).plan(Mode::Correct, 105).waitOut().identify().waitOut()},
        {"identification-400ms-late",
            Script(0).plan(Mode::Correct, fourHundredMilliseconds).waitOut().identify().waitOut().identify()},
        // The request times out, and its late answer lands while the program is away for an hour:
        // it waits in the port, and the next request must not take it for its own.
        {"identification-late-then-an-hour-away",
            Script(0)
                .plan(Mode::Correct, fourHundredMilliseconds)
                .run(32, fiveMilliseconds)
                .run(1, oneHour)
                .identify()},
        {"read-105ms-late",
            Script(0)
                .identify()
                .plan(Mode::Correct, 105)
                .offer(RequestKind::ReadRegister, value16Register)
                .waitOut()
                .offer(RequestKind::ReadRegister, value32Register)
                .waitOut()},
        {"write-400ms-late",
            Script(0)
                .identify()
                .plan(Mode::Correct, fourHundredMilliseconds)
                .offer(RequestKind::WriteRegister, writableRegister, 3)
                .waitOut()
                .offer(RequestKind::WriteRegister, writableRegister, 4)
                .waitOut()},
        {"answer-past-the-window",
            Script(0)
                .identify()
                .plan(Mode::Correct, justPastLateAnswerWindow)
                .offer(RequestKind::ReadRegister, value16Register)
                .waitOut()
                .offer(RequestKind::ReadRegister, value16Register)
                .waitOut()},
        {"exception", Script(0).identify().plan(Mode::Exception, 1, 2, 1).offer(RequestKind::ReadErrorLog).exchange()},
        {"other-shapes",
            Script(0)
                .plan(Mode::OtherShape, 1, 2, 10)
                .identify()
                .plan(Mode::OtherShape, 1, 2, 6)
                .offer(RequestKind::WriteRegister, writableRegister, 1)
                .exchange()
                .plan(Mode::OtherShape, 1, 2, 4)
                .offer(RequestKind::ReadRegister, value32Register)
                .exchange()},
        {"truncated-and-corrupted",
            Script(0).plan(Mode::Truncated, 1, 2, 20).identify().plan(Mode::Corrupted, 1, 2, 0x35).identify()},
        {"answered-twice",
            Script(0)
                .identify()
                .plan(Mode::Twice, 1, 2, 3)
                .offer(RequestKind::ReadRegister, value16Register)
                .exchange()
                .offer(RequestKind::ReadRegister, value16Register)
                .exchange()},
        {"slow-bytes", Script(0).plan(Mode::Correct, 5, 30).waitOut().identify()},
        {"stray-frame",
            Script(0)
                .identify()
                .raw({0x01, 0x03, 0x02, 0x00, 0x07}, true)
                .offer(RequestKind::ReadRegister, value16Register)
                .exchange()},
        {"stray-bytes", Script(0).raw({0x01, 0x03, 0x20}, false).identify()},
        {"stalled-write", Script(0).stall(3, stallUntilSilent).waitOut()},
        {"write-pending-a-while", Script(0).stall(0, 40).identify()},
        {"read-fails", Script(0).run(20).failRead(5).run(20).reconnect().identify()},
        {"write-fails",
            Script(0)
                .identify()
                .failWrite(3)
                .offer(RequestKind::ReadRegister, value16Register)
                .exchange()
                .reconnect()
                .identify()},
        {"address-search", Script(autoSearch | (2 << 1)).plan(Mode::Silent).waitOut().waitOut().identify()},
        {"clock-jump", Script(0).run(4).run(1, oneHour).identify()},
    };
    // Seeds are written in order, and the first failure stops the run, leaving the later seeds
    // unwritten.
    for (const Seed& seed : seeds) {
        if (!write(folder, seed)) {
            return 1;
        }
    }
    return 0;
}
