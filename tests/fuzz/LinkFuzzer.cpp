// libFuzzer harness of the link and the scheduler, driven pass by pass with a fake clock over
// a fake port, with a device on the other end of the line. The input (LinkFuzzInput.hpp)
// chooses the requests the pages offer, how the device answers each request (correctly,
// late, not at all, with the answer to another request, cut short, corrupted, twice), the
// time between passes, stray bytes on the line, a port that stops taking bytes and port
// failures. Connecting starts the identification, so every input first meets the
// identification chain.
//
// Invariants (abort on violation):
// - every reported answer fits the request it is reported for: the decoded kind, and the
//   frame the link read last: function code, a byte count of twice the registers asked for,
//   the echoed register address and a quantity of one for writes, each vendor function's own
//   count, or an exception naming the function;
// - an answer is reported only for the request that is outstanding;
// - the device marks every answer with the number of the request it answers; while it answers
//   each request at most once, within the late-answer window, without changing the mark, and
//   sends nothing unasked, every answer that carries a mark (a value, a text, a vendor record)
//   is reported for the request that went out last, and each identification text lands in
//   its own box;
// - once the device goes silent and the port works again, a page request outstanding is
//   given up within a bound, the identification keeps asking, and the link alone comes to
//   rest (nothing in flight, no deadline, hold-off or wait left) within the same bound;
// - sanitizers stay quiet.
#include "FuzzSupport.hpp"
#include "LinkFuzzInput.hpp"

#include "platform/UartErrors.hpp"
#include "protocol/Crc.hpp"
#include "protocol/Link.hpp"
#include "protocol/Registers.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Scheduler.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace vetla::protocol::linkfuzzing {
namespace {

using Bytes = std::vector<std::uint8_t>;

using vetla::fuzzing::require;
using vetla::fuzzing::violated;

Bytes withCrc(Bytes frame)
{
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

struct TimedByte {
    Microseconds at = 0;
    std::uint8_t byte = 0;
};

// The port: takes frames and gives what has arrived, byte by byte inside; can stall after a
// number of bytes and fail on a chosen call. Written bytes carry the time of the pass that
// wrote them.
struct FuzzPort {
    std::deque<std::uint8_t> incoming;
    std::vector<TimedByte> written;
    Bytes taken;                  // every byte the link read, in order
    std::size_t lastReadFrom = 0; // where in `taken` the last read that brought bytes began
    bool open = true;
    std::uint8_t error = portError::none;
    Microseconds now = 0;
    int accepted = -1; // bytes still taken before the stall; -1: no stall
    int refusedCalls = 0;
    int writeCallsToFailure = -1;
    int readCallsToFailure = -1;

    std::size_t write(std::span<const std::uint8_t> bytes)
    {
        if (!open) {
            return 0;
        }
        if (writeCallsToFailure >= 0 && writeCallsToFailure-- == 0) {
            closeWith(platform::uartError::writeFailed);
            return 0;
        }
        std::size_t count = 0;
        while (count < bytes.size() && takeOne(bytes[count])) {
            ++count;
        }
        return count;
    }

    bool takeOne(std::uint8_t byte)
    {
        if (accepted == 0) {
            if (refusedCalls > 0) {
                --refusedCalls;
                return false;
            }
            accepted = -1;
        }
        if (accepted > 0) {
            --accepted;
        }
        written.push_back({now, byte});
        return true;
    }

    std::size_t read(std::span<std::uint8_t> into)
    {
        if (!open) {
            return 0;
        }
        if (readCallsToFailure >= 0 && readCallsToFailure-- == 0) {
            closeWith(platform::uartError::readFailed);
            return 0;
        }
        std::size_t count = 0;
        if (!incoming.empty()) {
            lastReadFrom = taken.size();
        }
        for (; count < into.size() && !incoming.empty(); ++count) {
            into[count] = incoming.front();
            incoming.pop_front();
            taken.push_back(into[count]);
        }
        return count;
    }

    void discardInput() { incoming.clear(); }
    bool isOpen() const { return open; }

    void closeWith(std::uint8_t code)
    {
        open = false;
        error = code;
        incoming.clear();
    }
};

// The honest answers carry the number of the request they answer: every value word, the
// first word of each vendor record, and the text "S" followed by five digits.
std::optional<std::uint16_t> markOf(const Response& response)
{
    switch (response.kind) {
    case ResponseKind::Value16:
    case ResponseKind::Value32:
    case ResponseKind::Value64:
    case ResponseKind::FactoryValues:
    case ResponseKind::Data33:
    case ResponseKind::OperatingData3e:
    case ResponseKind::ErrorLog:
        return response.word[0];
    case ResponseKind::Text16:
    case ResponseKind::Text32: {
        const Text text = textOf(response);
        if (text[0] != 'S') {
            return std::nullopt;
        }
        unsigned mark = 0;
        for (std::size_t index = 1; index <= 5; ++index) {
            if (text[index] < '0' || text[index] > '9') {
                return std::nullopt;
            }
            mark = mark * 10 + static_cast<unsigned>(text[index] - '0');
        }
        return static_cast<std::uint16_t>(mark);
    }
    default:
        return std::nullopt;
    }
}

// The device's vendor functions and the count byte of each answer.
std::optional<std::uint8_t> vendorCount(std::uint8_t function)
{
    switch (function) {
    case 0x31:
        return 12;
    case 0x33:
        return 21;
    case 0x3E:
        return 19;
    case 0x40:
        return 46;
    default:
        return std::nullopt;
    }
}

bool isCommandFunction(std::uint8_t function)
{
    switch (function) {
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37:
    case 0x38:
    case 0x39:
    case 0x3B:
    case 0x3F:
    case 0x44:
        return true;
    default:
        return false;
    }
}

Bytes exceptionAnswer(std::uint8_t address, std::uint8_t function, std::uint8_t code)
{
    return withCrc({address, static_cast<std::uint8_t>(function | 0x80), 0x01, code});
}

// The correct answer to a request frame, marked with the request's number.
Bytes correctAnswer(const Bytes& request, std::uint16_t mark)
{
    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    const auto markHigh = static_cast<std::uint8_t>(mark >> 8);
    const auto markLow = static_cast<std::uint8_t>(mark & 0xFF);
    if (function == 0x03) {
        const std::uint8_t registers = request[5];
        if (registers == 0 || request[4] != 0 || registers > 125) {
            return exceptionAnswer(address, function, 2);
        }
        Bytes frame{address, function, static_cast<std::uint8_t>(2 * registers)};
        if (registers == 8 || registers == 16) {
            char text[8];
            std::snprintf(text, sizeof text, "S%05u", static_cast<unsigned>(mark));
            for (std::size_t index = 0; index < 2u * registers; ++index) {
                frame.push_back(index < 6 ? static_cast<std::uint8_t>(text[index]) : 0);
            }
        } else {
            for (std::size_t index = 0; index < registers; ++index) {
                frame.push_back(markHigh);
                frame.push_back(markLow);
            }
        }
        return withCrc(frame);
    }
    if (function == 0x10) {
        return withCrc({address, function, request[2], request[3], request[4], request[5]});
    }
    if (const auto count = vendorCount(function)) {
        Bytes frame{address, function, *count, markHigh, markLow};
        frame.resize(3u + *count, 0);
        if (function == 0x31) {
            frame[5] = 1;  // day
            frame[6] = 1;  // month
            frame[7] = 26; // year
        } else if (function == 0x3E) {
            frame[5] = 1; // each of the three small fields at its lowest
            frame[6] = 1;
            frame[7] = 1;
        }
        return withCrc(frame);
    }
    if (isCommandFunction(function)) {
        return withCrc({address, function, 0x01, 0x00});
    }
    return exceptionAnswer(address, function, 1);
}

// Whether otherAnswer keeps the mark of the request answered; an answer whose content was changed
// may fit its request and still carry another request's mark, or none.
bool keepsMark(std::uint8_t extra)
{
    return extra % 5 != 4;
}

// The correct answer to some other request, chosen by `extra`; it may well fit this one too.
Bytes otherAnswer(const Bytes& request, std::uint16_t mark, std::uint8_t extra)
{
    const std::uint8_t address = request[0];
    const std::uint8_t choice = static_cast<std::uint8_t>(extra / 5);
    switch (extra % 5) {
    case 0: // a register read of 1..16 registers
        return correctAnswer({address, 0x03, 0, 0, 0, static_cast<std::uint8_t>(1 + choice % 16)}, mark);
    case 1: { // a write acknowledgement for some register, or with a quantity of two
        const std::uint16_t registerAt = registerAddress(static_cast<RegisterId>(choice % registerCatalogueSize));
        const auto quantity = static_cast<std::uint8_t>(choice >= registerCatalogueSize ? 2 : 1);
        return withCrc({address, 0x10, static_cast<std::uint8_t>(registerAt >> 8),
            static_cast<std::uint8_t>(registerAt & 0xFF), 0, quantity});
    }
    case 2: // an acknowledgement or vendor record of any request kind
        return correctAnswer({address, requestFunctionCodes[choice % requestKindCount], 0, 0, 0, 1}, mark);
    case 3: // an exception naming any request kind
        return exceptionAnswer(address, requestFunctionCodes[choice % requestKindCount], 1 + choice % 4);
    default: { // the correct answer with one byte after the function code changed, its CRC made good
        Bytes answer = correctAnswer(request, mark);
        answer.resize(answer.size() - 2);
        answer[2 + choice % (answer.size() - 2)] += static_cast<std::uint8_t>(1 + choice % 3);
        return withCrc(answer);
    }
    }
}

struct Plan {
    Mode mode = Mode::Correct;
    Microseconds delay = 1'000;
    Microseconds pacing = 200;
    std::uint8_t extra = 0;
};

// The device on the far end of the line. It hears every complete frame with a correct CRC
// (any address; a frame is dropped when its bytes pause for longer than a request frame can),
// numbers them, and answers those addressed to it as the next plan says. Its answers wait in
// line_ until their time comes, byte by byte.
class Device {
public:
    struct Heard {
        Bytes frame;
        Microseconds firstByteAt = 0;
    };

    explicit Device(std::uint8_t address)
        : address_(address)
    {
    }

    std::vector<Heard> heard;
    std::deque<Plan> plans;
    // Every answer so far came once, within the late-answer window, with its mark unchanged, and
    // no stray bytes were sent: only then can an answer be told from a late one by time alone.
    bool orderly = true;

    // Hears what the link wrote, and delivers what the line has brought by now.
    void serve(FuzzPort& port, Microseconds now)
    {
        for (; written_ < port.written.size(); ++written_) {
            hear(port.written[written_], now);
        }
        deliver(port, now);
    }

    // Bytes whose time has come reach the port before the link's next read, however long ago
    // they arrived: a real port holds them in its buffer while the program is away (a pass
    // late by an hour finds the whole of a late answer waiting, not arriving just then).
    void deliver(FuzzPort& port, Microseconds now)
    {
        while (!line_.empty() && line_.front().at <= now) {
            if (port.isOpen()) {
                port.incoming.push_back(line_.front().byte);
            }
            line_.pop_front();
        }
    }

    void putOnLine(const Bytes& bytes, Microseconds firstAt, Microseconds pacing)
    {
        Microseconds at = firstAt;
        for (const std::uint8_t byte : bytes) {
            const auto later = std::upper_bound(line_.begin(), line_.end(), at,
                [](Microseconds time, const TimedByte& timed) { return time < timed.at; });
            line_.insert(later, {at, byte});
            at += pacing;
        }
    }

    void stray(const Bytes& bytes, Microseconds now)
    {
        orderly = false;
        putOnLine(bytes, now, 0);
    }

    // A new port: the line starts empty, and nothing in flight reaches it.
    void newLine()
    {
        line_.clear();
        partial_.clear();
        written_ = 0;
    }

    void goSilent()
    {
        silent_ = true;
        plans.clear();
        line_.clear();
    }

    // The number of the request that went out last; heard.size() when none has.
    std::size_t lastRequest() const { return heard.empty() ? 0 : heard.size() - 1; }

private:
    static constexpr Microseconds frameGap = 20'000;

    void hear(const TimedByte& written, Microseconds now)
    {
        if (!partial_.empty() && written.at - lastByteAt_ > frameGap) {
            partial_.clear();
        }
        if (partial_.empty()) {
            firstByteAt_ = written.at;
        }
        lastByteAt_ = written.at;
        partial_.push_back(written.byte);
        std::size_t length = 0;
        if (partial_.size() >= 2 && partial_[1] == 0x03) {
            length = 8;
        } else if (partial_.size() >= 2 && partial_[1] == 0x10) {
            length = 11;
        } else if (partial_.size() >= 3) {
            length = 5u + partial_[2];
        }
        if (length == 0 || partial_.size() < length) {
            return;
        }
        if (crc16(partial_) == 0) {
            heard.push_back({partial_, firstByteAt_});
            if (partial_[0] == address_ && !silent_) {
                answer(heard.back(), static_cast<std::uint16_t>(heard.size() - 1), now);
            }
        }
        partial_.clear();
    }

    void answer(const Heard& request, std::uint16_t mark, Microseconds now)
    {
        Plan plan;
        if (!plans.empty()) {
            plan = plans.front();
            plans.pop_front();
        }
        Bytes bytes = correctAnswer(request.frame, mark);
        switch (plan.mode) {
        case Mode::Correct:
        case Mode::Twice:
            break;
        case Mode::Silent:
            return;
        case Mode::Exception:
            bytes = exceptionAnswer(address_, request.frame[1], static_cast<std::uint8_t>(1 + plan.extra % 4));
            break;
        case Mode::OtherShape:
            bytes = otherAnswer(request.frame, mark, plan.extra);
            orderly = orderly && keepsMark(plan.extra);
            break;
        case Mode::Truncated:
            bytes.resize(1u + plan.extra % (bytes.size() - 1));
            break;
        case Mode::Corrupted:
            bytes[plan.extra % bytes.size()] ^= static_cast<std::uint8_t>(1 + plan.extra / 16);
            break;
        }
        const Microseconds firstAt = now + plan.delay;
        const Microseconds lastAt = firstAt + plan.pacing * static_cast<Microseconds>(bytes.size() - 1);
        putOnLine(bytes, firstAt, plan.pacing);
        if (plan.mode == Mode::Twice) {
            putOnLine(bytes, lastAt + plan.extra * Microseconds{1'000}, plan.pacing);
            orderly = false;
        }
        if (lastAt > request.firstByteAt + lateAnswerWindow) {
            orderly = false;
        }
    }

    std::uint8_t address_;
    bool silent_ = false;
    std::deque<TimedByte> line_; // by time; equal times keep their order
    Bytes partial_;
    Microseconds firstByteAt_ = 0;
    Microseconds lastByteAt_ = 0;
    std::size_t written_ = 0;
};

// The answer a request of this kind must decode to, apart from an exception.
bool kindFits(const Request& request, const Response& response)
{
    if (response.kind == ResponseKind::Exception) {
        return response.word[1] == static_cast<std::uint16_t>(request.kind) && response.word[0] <= 3;
    }
    const RegisterId id = request.payload[0];
    switch (request.kind) {
    case RequestKind::ReadRegister:
        switch (isReadable(id) ? registerCount(id) : 0) {
        case 1:
            return response.kind == ResponseKind::Value16;
        case 2:
            return response.kind == ResponseKind::Value32;
        case 4:
            return response.kind == ResponseKind::Value64;
        case 8:
            return response.kind == ResponseKind::Text16;
        case 16:
            return response.kind == ResponseKind::Text32;
        default:
            return false;
        }
    case RequestKind::WriteRegister:
        return response.kind == ResponseKind::WriteAck && response.word[0] == id;
    case RequestKind::ReadFactoryValues:
        return response.kind == ResponseKind::FactoryValues;
    case RequestKind::ReadData33:
        return response.kind == ResponseKind::Data33;
    case RequestKind::ReadOperatingData3e:
        return response.kind == ResponseKind::OperatingData3e;
    case RequestKind::ReadErrorLog:
        return response.kind == ResponseKind::ErrorLog;
    case RequestKind::InverterOff:
        return response.kind == ResponseKind::InverterOffAck && response.word[0] <= 1;
    case RequestKind::InverterOn:
        return response.kind == ResponseKind::InverterOnAck && response.word[0] <= 1;
    case RequestKind::Command36:
        return response.kind == ResponseKind::Command36Ack && response.word[0] <= 1;
    case RequestKind::Command37:
        return response.kind == ResponseKind::Command37Ack && response.word[0] <= 1;
    case RequestKind::CvModeOn:
        return response.kind == ResponseKind::CvModeOnAck && response.word[0] <= 1;
    case RequestKind::CvModeOff:
        return response.kind == ResponseKind::CvModeOffAck && response.word[0] <= 1;
    case RequestKind::Command3b:
        return response.kind == ResponseKind::Command3bAck && response.word[0] <= 1;
    case RequestKind::Command3f:
        return response.kind == ResponseKind::Command3fAck && response.word[0] <= 1;
    case RequestKind::Command44:
        return response.kind == ResponseKind::Command44Ack && response.word[0] <= 1;
    case RequestKind::None:
        break;
    }
    return false;
}

// Whether a frame from `address` that fits the request ends inside the last read that brought
// bytes: the link reads what has arrived in one piece, and what follows a complete answer in
// that read is dropped with it.
bool frameFits(
    const Bytes& taken, std::size_t lastReadFrom, std::uint8_t address, const Request& request, bool exception)
{
    const std::uint8_t function = requestFunctionCodes[static_cast<std::size_t>(request.kind)];
    const RegisterId id = request.payload[0];
    std::size_t length = 0;
    if (exception || isCommandFunction(function)) {
        length = 6;
    } else if (function == 0x03) {
        length = 5u + 2u * registerCount(id);
    } else if (function == 0x10) {
        length = 8;
    } else if (const auto count = vendorCount(function)) {
        length = 5u + *count;
    }
    for (std::size_t dropped = 0; lastReadFrom + dropped < taken.size(); ++dropped) {
        if (taken.size() < length + dropped) {
            continue;
        }
        const std::span frame = std::span(taken).subspan(taken.size() - dropped - length, length);
        if (crc16(frame) != 0 || frame[0] != address) {
            continue;
        }
        if (exception) {
            if (frame[1] == (function | 0x80) && frame[2] == 1) {
                return true;
            }
        } else if (frame[1] != function) {
            continue;
        } else if (function == 0x03) {
            if (frame[2] == 2 * registerCount(id)) {
                return true;
            }
        } else if (function == 0x10) {
            const std::uint16_t echoed = static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
            if (echoed == registerAddress(id) && frame[4] == 0 && frame[5] == 1) {
                return true;
            }
        } else if (frame[2] == (isCommandFunction(function) ? 1 : *vendorCount(function))) {
            return true;
        }
    }
    return false;
}

class Harness;

struct FuzzPanel {
    FuzzPort port;
    LinkState link;
    std::uint8_t deviceAddress = 1;
    std::uint8_t shownStatus = portError::none;
    std::uint64_t slotCount = 4;
    std::uint64_t slotIndex = 5; // disconnected
    Request schedulerRequest;
    std::array<Text, 3> identification{};
    bool autoBox = true;
    Harness* harness = nullptr;

    void portFailureRefresh() { shownStatus = port.error; }
    void refreshIdentification(std::size_t index);
    bool autoChecked() const { return autoBox; }
    void uncheckAuto() { autoBox = false; }
    void showDeviceAddress() { }
};

static_assert(SchedulerPanel<FuzzPanel>);

class Harness {
public:
    explicit Harness(std::uint8_t setup)
        : device_(deviceAddressOf(setup))
    {
        panel_.harness = this;
        panel_.autoBox = (setup & autoSearch) != 0;
        reconnect();
        if ((setup & startIdentified) != 0) {
            // As the identification's last step leaves it.
            panel_.deviceAddress = deviceAddressOf(setup);
            panel_.link.currentRequest = Request{};
            panel_.slotIndex = 0;
            panel_.autoBox = false;
        }
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    void runPasses(std::size_t count, Microseconds passTime);
    void offer(const Request& request) { offered_ = request; }
    void plan(const Plan& plan) { device_.plans.push_back(plan); }
    void stray(const Bytes& bytes) { device_.stray(bytes, now_); }
    void stall(std::uint8_t accepted, std::uint8_t calls);
    void failAfter(std::uint8_t which, std::uint8_t after);
    void reconnect();
    void silenceAndSettle();
    void identificationShown(std::size_t index);

    // Bounds the time one input takes.
    static constexpr std::size_t passLimit = 1'000;

private:
    ScheduleResult pass();
    bool disconnected() const { return panel_.slotIndex == panel_.slotCount + 1; }
    bool settled() const;

    FuzzPanel panel_;
    Device device_;
    Microseconds now_ = 1'000'000'000'000;
    Request offered_;
    std::size_t passes_ = 0;
};

void FuzzPanel::refreshIdentification(std::size_t index)
{
    harness->identificationShown(index);
}

// Connect, as the panel offers it: only once the scheduler has seen the link go.
void Harness::reconnect()
{
    if (!disconnected()) {
        return;
    }
    panel_.port = FuzzPort{};
    panel_.port.now = now_;
    panel_.shownStatus = portError::none;
    device_.newLine();
    startIdentification(panel_);
}

void Harness::stall(std::uint8_t accepted, std::uint8_t calls)
{
    panel_.port.accepted = accepted % 16;
    panel_.port.refusedCalls = calls == stallUntilSilent ? std::numeric_limits<int>::max() : calls;
}

void Harness::failAfter(std::uint8_t which, std::uint8_t after)
{
    if ((which & 1) != 0) {
        panel_.port.writeCallsToFailure = after;
    } else {
        panel_.port.readCallsToFailure = after;
    }
}

ScheduleResult Harness::pass()
{
    FuzzPanel& panel = panel_;
    panel.port.now = now_;
    const Request outstanding = panel.schedulerRequest;
    const bool identifying = panel.slotIndex > panel.slotCount + 1;
    device_.deliver(panel.port, now_);
    const ScheduleResult result = scheduleStep(panel, offered_, now_);
    device_.serve(panel.port, now_);

    if (result.taken) {
        // A page request left over from before a disconnection is dropped, unanswered, when the
        // identification finishes.
        require(!isPresent(outstanding) || isPresent(result.answered) || identifying,
            "a request is taken only while none is outstanding");
        require(panel.schedulerRequest == offered_, "the request taken is the one offered");
        offered_ = Request{};
    }
    if (isPresent(result.answered)) {
        require(result.answered == outstanding, "an answer is reported for the outstanding request");
    }
    if (result.response.kind != ResponseKind::None) {
        require(isPresent(result.answered), "an answer is reported with its request");
        require(kindFits(result.answered, result.response), "the answer's kind fits its request");
        require(frameFits(panel.port.taken, panel.port.lastReadFrom, panel.deviceAddress, result.answered,
                    result.response.kind == ResponseKind::Exception),
            "the answer's frame fits its request");
        const auto mark = markOf(result.response);
        if (device_.orderly && mark) {
            require(*mark == device_.lastRequest(), "the answer is the one to the request that went out last");
        }
    }
    return result;
}

void Harness::identificationShown(std::size_t index)
{
    const Text& text = panel_.identification[index];
    if (text[0] == 0 || !device_.orderly) {
        return;
    }
    Response asText;
    asText.kind = ResponseKind::Text32;
    for (std::size_t word = 0; word < 3; ++word) {
        asText.word[word] = static_cast<std::uint16_t>(
            static_cast<std::uint8_t>(text[2 * word]) << 8 | static_cast<std::uint8_t>(text[2 * word + 1]));
    }
    const auto mark = markOf(asText);
    require(mark.has_value() && *mark == device_.lastRequest(), "the identification text answers the last request");
    const Bytes& request = device_.heard[*mark].frame;
    const RegisterId box = std::array{manufacturerRegister, modelRegister, serialNumberRegister}[index];
    const std::uint16_t asked = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
    require(request[1] == 0x03 && asked == registerAddress(box), "the identification text lands in its own box");
}

void Harness::runPasses(std::size_t count, Microseconds passTime)
{
    for (std::size_t index = 0; index < count && passes_ < passLimit; ++index, ++passes_) {
        pass();
        now_ += passTime;
    }
}

// Nothing in flight, no deadline, hold-off or wait: the link at rest.
bool Harness::settled() const
{
    const LinkState& link = panel_.link;
    return !link.outgoing.waiting() && link.codec.state == FrameCodec::State::Idle && !isPresent(link.currentRequest)
        && !isPresent(link.inFlight) && link.deadline == 0 && !link.holdOff && link.frameDeadline == 0
        && link.lateAnswerUntil == 0;
}

// The device goes silent and the port works again. Passes follow quickly while the link moves
// and slowly while it waits, as the main loop's event wait would have them.
void Harness::silenceAndSettle()
{
    constexpr Microseconds busyPass = 200;
    constexpr Microseconds quietPass = 25'000;

    FuzzPanel& panel = panel_;
    device_.goSilent();
    offered_ = Request{};
    panel.port.accepted = -1;
    panel.port.refusedCalls = 0;
    panel.port.writeCallsToFailure = -1;
    panel.port.readCallsToFailure = -1;
    if (!disconnected() && (!panel.port.isOpen() || panel.shownStatus != portError::none)) {
        pass(); // the scheduler sees the port gone
    }
    reconnect();

    // The longest a request can be held up: a wait for a late answer, a hold-off, its frame and
    // its deadline, and then the wait for its own late answer; and before that, one hold-off
    // for each byte that had arrived but was not read yet, as the link drains a broken answer.
    const auto bound = [&panel] {
        const auto unread = static_cast<Microseconds>(panel.port.incoming.size() + 1);
        return 2 * lateAnswerWindow + 4 * requestTimeout + 4 * linkHoldOff
            + unread * (linkHoldOff + quietPass + busyPass);
    };
    // A page request left outstanding when the port went stays so until the identification
    // drops it; the identification itself must keep asking.
    const std::size_t heardBefore = device_.heard.size();
    const auto moving = [&] {
        const bool identifying = panel.slotIndex > panel.slotCount + 1;
        return identifying ? device_.heard.size() > heardBefore : !isPresent(panel.schedulerRequest);
    };
    const Microseconds silentAt = now_;
    const Microseconds givenUpBy = silentAt + bound();
    while (!moving() && now_ <= givenUpBy) {
        const ScheduleResult result = pass();
        now_ += result.active ? busyPass : quietPass;
    }
    require(moving(), "a page request is given up and the identification keeps asking once the device is silent");

    // Then the link alone, without new requests.
    const Microseconds restingBy = now_ + bound();
    while (!settled() && now_ <= restingBy) {
        panel.port.now = now_;
        device_.deliver(panel.port, now_);
        const LinkResult result = linkStep(panel, now_);
        device_.serve(panel.port, now_);
        now_ += result.active ? busyPass : quietPass;
    }
    require(panel.port.isOpen(), "the port stays open");
    require(settled(), "the link comes to rest once the device is silent");
}

class Input {
public:
    explicit Input(std::span<const std::uint8_t> data)
        : data_(data)
    {
    }

    bool done() const { return position_ >= data_.size(); }
    std::uint8_t next() { return position_ < data_.size() ? data_[position_++] : 0; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

void run(std::span<const std::uint8_t> data)
{
    Input input(data);
    Harness harness(input.next());
    while (!input.done()) {
        const auto op = static_cast<Op>(input.next() % opCount);
        switch (op) {
        case Op::Run: {
            const std::size_t count = 1u + input.next() % 32;
            harness.runPasses(count, passTime(input.next()));
            break;
        }
        case Op::Offer: {
            Request request;
            request.kind = static_cast<RequestKind>(input.next() % requestKindCount);
            for (std::uint8_t& byte : request.payload) {
                byte = input.next();
            }
            harness.offer(request);
            break;
        }
        case Op::Plan: {
            Plan plan;
            plan.mode = static_cast<Mode>(input.next() % modeCount);
            plan.delay = answerDelay(input.next());
            plan.pacing = bytePacing(input.next());
            plan.extra = input.next();
            harness.plan(plan);
            break;
        }
        case Op::Raw: {
            const std::uint8_t length = input.next();
            Bytes bytes;
            for (std::uint8_t index = 0; index < length % 16; ++index) {
                bytes.push_back(input.next());
            }
            harness.stray((length & 0x80) != 0 ? withCrc(bytes) : bytes);
            break;
        }
        case Op::Stall: {
            const std::uint8_t accepted = input.next();
            harness.stall(accepted, input.next());
            break;
        }
        case Op::Fail: {
            const std::uint8_t which = input.next();
            harness.failAfter(which, input.next());
            break;
        }
        case Op::Reconnect:
            harness.reconnect();
            break;
        }
    }
    harness.silenceAndSettle();
}

} // namespace
} // namespace vetla::protocol::linkfuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vetla::protocol::linkfuzzing::run(std::span(data, size));
    return 0;
}
