// The link: moves one request at a time to the device and brings back its answer, one
// bounded step per main-loop pass, so the GUI thread never waits on the port.
//
// Theory of operation. The encoder, the frame codec and the parser hand single tokens and
// bytes to each other within one step:
//
//   current request --encodeStep--> token --codec--> outgoing frame --one write--> port
//   port --one read--> received bytes --codec, byte by byte--> token --parseStep--> Response
//
// - A request leaves as a whole frame in one write: the encoder and the codec run to the
//   frame's end within the step that takes the request. A device on a real line treats a
//   silence of more than 1.5 characters inside a frame as a broken frame, so the frame must
//   not wait for the program to be scheduled between its bytes. Handing on End clears the
//   current request and starts the request deadline.
// - From its first byte on, the frame itself has the request time-out to go out, so a port
//   that stops taking bytes cannot hold the link: it fails like a silent device. A port that
//   takes only part of the frame gets the rest in the next steps.
// - Each step reads what has arrived (up to a frame's length) in one call and feeds the codec
//   byte by byte; the codec checks address and CRC and turns bytes into parser tokens. With
//   no byte, the codec still gets a step so that its time-outs run. Bytes a read finds are
//   taken as in time however late the loop looked: adapters hand on answers in pieces, and a
//   busy machine wakes the loop late, so only a read that finds nothing after the gap
//   time-out ends an answer. The whole answer keeps the request deadline.
// - The parser takes each token as it is produced; a complete answer is decoded at once and
//   the request deadline cleared, if it fits the request in flight (its function code, count
//   or echo). One that does not is most likely the late answer of an earlier request: it is
//   treated as garbage, never reported.
// - Garbage from the device (codec error, broken structure) resets everything and pauses the
//   link for a hold-off. Whatever arrives meanwhile is read and dropped, and every byte starts
//   the hold-off again; once the line has been quiet for the hold-off, what the port still
//   holds is discarded, so a broken answer of any length costs one hold-off. A silent device
//   is caught by the request deadline, without hold-off.
// - A device that was only slow may still answer the request the link gave up on. Until the
//   answer window has passed since that request went out, and the line has been quiet for
//   the hold-off, nothing more is sent to that address and whatever arrives is dropped; a
//   healthy link never waits, and another address is asked at once, since its answers
//   carry its own address.
//
// The port is touched through one write and one read per step at most; everything else is
// pure state. The templates take the panel that owns the port and the link state
// (LinkPanel.hpp), so a test can pass a fake. linkNextDue tells the main loop when the link
// next has something to do without a byte arriving, so the loop can sleep until then.
#pragma once

#include "FrameCodec.hpp"
#include "LinkCounters.hpp"
#include "LinkPanel.hpp"
#include "PortErrors.hpp"
#include "Request.hpp"
#include "Response.hpp"
#include "Time.hpp"
#include "Token.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace vetla::protocol {

// How long the link pauses after a codec error or a broken answer.
inline constexpr Microseconds linkHoldOff = 50'000;

// How long after a request a device may still answer it once the link has given up (a common
// Modbus master's default answer time-out); the next request to that device waits so long.
inline constexpr Microseconds lateAnswerWindow = 500'000;

// A Modbus RTU frame is at most 256 bytes, in both directions.
inline constexpr std::size_t largestFrameLength = 256;

// The request frame being written: all of it is built at once, and what the port has not
// taken yet goes out in the next steps.
struct OutgoingFrame {
    std::array<std::uint8_t, largestFrameLength> bytes{};
    std::size_t length = 0; // bytes in the frame
    std::size_t sent = 0;   // bytes the port has taken

    bool waiting() const { return sent < length; }
    std::span<const std::uint8_t> rest() const
    {
        return std::span<const std::uint8_t>(bytes).subspan(sent, length - sent);
    }

    friend bool operator==(const OutgoingFrame&, const OutgoingFrame&) = default;
};

struct LinkState {
    OutgoingFrame outgoing;
    FrameCodec codec;
    EncoderState encoder;
    ResponseParser parser;
    Request currentRequest;    // kind None when there is none
    Microseconds deadline = 0; // request deadline or end of hold-off; 0 = none
    bool holdOff = false;
    Microseconds frameDeadline = 0; // the request frame must be out by then; 0 = none going out
    Request inFlight;               // the request whose frame went out last; kind None when none
    // After a request went unanswered: its late answer is waited out until then (0 = no wait),
    // for requests to this address.
    Microseconds lateAnswerUntil = 0;
    std::uint8_t lateAnswerAddress = 0;
    bool lateAnswerArrived = false; // something came during the current wait (counted once)
    // The health figures; no reset of the link touches them, only Connect.
    LinkCounters counters;
};

struct LinkResult {
    Response response;   // completed in this step, or kind None
    bool failed = false; // the exchange in flight is lost (or the port is not usable)
    bool active = false; // something moved: the main loop should not wait for events

    friend bool operator==(const LinkResult&, const LinkResult&) = default;
};

// Codec, encoder and parser back to their start; the unwritten rest of a frame dropped;
// current request and the request in flight forgotten. Deadline, hold-off and the wait for a
// late answer are left to the caller, which knows why it resets, and the health figures to
// Connect.
inline void linkReset(LinkState& link)
{
    link.outgoing = OutgoingFrame{};
    link.codec.reset();
    link.encoder = EncoderState{};
    link.parser = ResponseParser{};
    link.currentRequest = Request{};
    link.frameDeadline = 0;
    link.inFlight = Request{};
}

namespace linkdetail {

// A broken answer, counted by what broke it.
inline void countCodecError(LinkCounters& counters, CodecStatus status)
{
    switch (status) {
    case CodecStatus::CrcMismatch:
        ++counters.checksumErrors;
        break;
    case CodecStatus::ResponseTimeout:
        ++counters.timeouts;
        break;
    case CodecStatus::UnexpectedToken:
    case CodecStatus::ByteWhileSending:
    case CodecStatus::CountTooLarge:
    case CodecStatus::WrongAddress:
    case CodecStatus::GapTimeout:
        ++counters.otherErrors;
        break;
    case CodecStatus::Idle:
    case CodecStatus::Sending:
    case CodecStatus::Receiving:
        break;
    }
}

inline void resetWithHoldOff(LinkState& link, Microseconds now)
{
    linkReset(link);
    link.holdOff = true;
    link.deadline = now + linkHoldOff;
}

// The port closes itself when a write or read fails; the panel then has to show why.
template <LinkPanel Panel>
void refreshIfPortJustClosed(Panel& panel, bool wasOpen)
{
    if (wasOpen && !panel.port.isOpen()) {
        panel.portFailureRefresh();
    }
}

// One write of what is left of the frame. A port that takes nothing now (I/O pending, the
// output buffer full) keeps the rest for the next pass.
template <LinkPanel Panel>
bool writeWaitingBytes(Panel& panel)
{
    OutgoingFrame& outgoing = panel.link.outgoing;
    const bool wasOpen = panel.port.isOpen();
    const std::size_t written = std::min(panel.port.write(outgoing.rest()), outgoing.length - outgoing.sent);
    outgoing.sent += written;
    refreshIfPortJustClosed(panel, wasOpen);
    return written > 0;
}

// One read of what has arrived, at most a frame's length.
template <LinkPanel Panel>
std::span<const std::uint8_t> readFromPort(Panel& panel, std::array<std::uint8_t, largestFrameLength>& into)
{
    const bool wasOpen = panel.port.isOpen();
    const std::size_t count = std::min(panel.port.read(std::span<std::uint8_t>(into)), into.size());
    refreshIfPortJustClosed(panel, wasOpen);
    return std::span<const std::uint8_t>(into).first(count);
}

template <LinkPanel Panel>
bool portUnusable(const Panel& panel)
{
    return !panel.port.isOpen() || panel.port.error < portError::none;
}

// Reads and drops what arrives; true if anything did.
template <LinkPanel Panel>
bool dropArrivals(Panel& panel)
{
    std::array<std::uint8_t, largestFrameLength> dropped{};
    return !readFromPort(panel, dropped).empty();
}

// The hold-off after garbage: whatever arrives is dropped and starts it again, so it ends
// once the line has been quiet for the hold-off; then what the port still holds goes too.
// True while it lasts.
template <LinkPanel Panel>
bool holdingOff(Panel& panel, Microseconds now, LinkResult& result)
{
    LinkState& link = panel.link;
    if (!link.holdOff) {
        return false;
    }
    if (dropArrivals(panel)) {
        link.deadline = std::max(link.deadline, now + linkHoldOff);
        result.active = true;
    }
    if (now <= link.deadline) {
        return true;
    }
    link.holdOff = false;
    link.deadline = 0;
    panel.port.discardInput();
    return false;
}

// Waits out a late answer to the request the link gave up on: true while the link must not
// send to the panel's address. Each byte that arrives meanwhile is dropped and starts the
// quiet time again; when the wait ends, whatever the port still holds is discarded, so the
// next request starts on an empty line.
template <LinkPanel Panel>
bool waitingForLateAnswer(Panel& panel, Microseconds now, LinkResult& result)
{
    LinkState& link = panel.link;
    if (link.lateAnswerUntil == 0) {
        return false;
    }
    if (panel.deviceAddress != link.lateAnswerAddress || now > link.lateAnswerUntil) {
        link.lateAnswerUntil = 0;
        panel.port.discardInput();
        return false;
    }
    if (dropArrivals(panel)) {
        link.lateAnswerUntil = std::max(link.lateAnswerUntil, now + linkHoldOff);
        result.active = true;
        if (!std::exchange(link.lateAnswerArrived, true)) {
            ++link.counters.lateAnswers;
        }
    }
    return true;
}

// Bytes a read finds arrived no later than the read, but how much earlier nobody knows: a loop
// that wakes late (a busy machine) finds bytes that came in time. They are taken as if they
// had come in time, so that only a read that finds nothing after the codec's time-out ends an
// answer; the whole answer still has to be in by the request deadline, which is judged after
// the read.
inline void takeArrivalsAsInTime(FrameCodec& codec, Microseconds now)
{
    using State = FrameCodec::State;
    const bool awaitingAnswerBytes = codec.state >= State::AwaitAddress && codec.state <= State::AwaitCrcHigh;
    if (awaitingAnswerBytes) {
        codec.deadline = std::max(codec.deadline, now);
    }
}

// One codec step with a received byte (or none, to let its time-outs run) and no token to
// send; a token for the parser goes to the parser at once. False when the exchange ended
// with garbage (the link is then reset with a hold-off and the step failed).
inline bool receiveStep(
    LinkState& link, Microseconds now, std::optional<std::uint8_t> byte, std::uint8_t address, LinkResult& result)
{
    const CodecResult codec = link.codec.step(now, byte, emptyToken, address);
    if (isError(codec.status)) {
        countCodecError(link.counters, codec.status);
        resetWithHoldOff(link, now);
        result.failed = true;
        return false;
    }
    if (isEmpty(codec.token)) {
        return true;
    }
    parseStep(link.parser, codec.token);
    const bool answerForAnotherRequest = isComplete(link.parser) && !answerFits(link.parser, link.inFlight);
    if (answerForAnotherRequest || isFailed(link.parser)) {
        ++(answerForAnotherRequest ? link.counters.lateAnswers : link.counters.otherErrors);
        resetWithHoldOff(link, now);
        result.failed = true;
        return false;
    }
    if (isComplete(link.parser)) {
        result.response = decode(link.parser);
        if (result.response.kind == ResponseKind::None) {
            ++link.counters.otherErrors;
            result.failed = true; // well formed but not acceptable: no reset needed
        } else {
            ++link.counters.answers;
            link.counters.lastAnswerAt = now;
            if (result.response.kind == ResponseKind::Exception) {
                ++link.counters.exceptions;
            }
        }
        link.parser = ResponseParser{};
        link.inFlight = Request{};
        link.deadline = 0;
    }
    return true;
}

// Runs the encoder and the codec to the end of the current request's frame and keeps its
// bytes for the write. The codec must be idle. A request the encoder rejects fails without
// a byte sent.
inline void buildFrame(LinkState& link, Microseconds now, std::uint8_t address, LinkResult& result)
{
    Token offered = emptyToken;
    // Start, Function, up to 252 data bytes and End, which the codec takes twice (CRC low,
    // CRC high): a bound the loop never reaches.
    for (std::size_t round = 0; round < 2 * largestFrameLength; ++round) {
        if (isEmpty(offered)) {
            if (!isPresent(link.currentRequest)) {
                return;
            }
            const EncodeResult encoded = encodeStep(link.encoder, link.currentRequest, link.deadline, now);
            offered = encoded.token;
            result.active = true;
            if (encoded.rejected) {
                result.failed = true; // nothing of it went out; the requester learns it failed
                return;
            }
        }
        const CodecResult codec = link.codec.step(now, std::nullopt, offered, address);
        if (codec.consumed && offered.type == TokenType::Start) {
            // The address byte: the frame begins, and its answer is now the one to expect.
            link.frameDeadline = now + requestTimeout;
            link.inFlight = link.currentRequest;
            ++link.counters.requests;
        }
        if (codec.consumed) {
            offered = emptyToken;
        }
        if (codec.send && link.outgoing.length < link.outgoing.bytes.size()) {
            link.outgoing.bytes[link.outgoing.length++] = *codec.send;
        }
        if (isError(codec.status)) {
            countCodecError(link.counters, codec.status);
            resetWithHoldOff(link, now);
            result.failed = true;
            return;
        }
        if (link.codec.state == FrameCodec::State::AwaitAddress) {
            return;
        }
    }
}

} // namespace linkdetail

template <LinkPanel Panel>
LinkResult linkStep(Panel& panel, Microseconds now)
{
    LinkState& link = panel.link;
    LinkResult result;

    if (linkdetail::holdingOff(panel, now, result)) {
        return result;
    }
    if (linkdetail::waitingForLateAnswer(panel, now, result)) {
        result.failed = linkdetail::portUnusable(panel);
        return result;
    }

    // Bytes in, while no frame is on its way out: what has arrived goes through the codec
    // byte by byte, and the rest of a broken answer with it.
    if (!link.outgoing.waiting()) {
        std::array<std::uint8_t, largestFrameLength> arrived{};
        const std::span<const std::uint8_t> bytes = linkdetail::readFromPort(panel, arrived);
        result.active = !bytes.empty();
        // Every answer byte comes after its request, so the codec's gap time-out never ends
        // before the request deadline: when a late loop finds both passed, the answer was not
        // in by its deadline, and that is what failed (a time-out, not a broken answer).
        const bool requestDeadlinePassed = link.deadline != 0 && !link.holdOff && now > link.deadline;
        if (bytes.empty() && !requestDeadlinePassed) {
            linkdetail::receiveStep(link, now, std::nullopt, panel.deviceAddress, result);
        } else if (!bytes.empty()) {
            linkdetail::takeArrivalsAsInTime(link.codec, now);
        }
        for (const std::uint8_t byte : bytes) {
            if (!linkdetail::receiveStep(link, now, byte, panel.deviceAddress, result)) {
                break;
            }
        }
    }

    // Bytes out: a new request becomes a whole frame once the codec is idle (after the quiet
    // time of the previous answer), and goes to the port in one write.
    const bool codecIdle = link.codec.state == FrameCodec::State::Idle && !link.holdOff;
    if (codecIdle && !link.outgoing.waiting() && isPresent(link.currentRequest)) {
        link.outgoing = OutgoingFrame{};
        linkdetail::buildFrame(link, now, panel.deviceAddress, result);
    }
    if (link.outgoing.waiting() && linkdetail::writeWaitingBytes(panel)) {
        result.active = true;
    }
    if (!link.outgoing.waiting() && link.codec.state == FrameCodec::State::AwaitAddress) {
        link.frameDeadline = 0;
    }

    // Request deadline: a silent or too slow device. Frame deadline: a port that stopped
    // taking bytes.
    const bool requestExpired = link.deadline != 0 && !link.holdOff && now > link.deadline;
    const bool frameStalled = link.frameDeadline != 0 && now > link.frameDeadline;
    if (requestExpired || frameStalled) {
        const Microseconds sentAt = (requestExpired ? link.deadline : link.frameDeadline) - requestTimeout;
        linkReset(link);
        link.deadline = 0;
        link.lateAnswerUntil = std::max(sentAt + lateAnswerWindow, now + linkHoldOff);
        link.lateAnswerAddress = panel.deviceAddress;
        link.lateAnswerArrived = false;
        ++link.counters.timeouts;
        result.failed = true;
    }

    if (linkdetail::portUnusable(panel)) {
        result.failed = true;
    }
    return result;
}

// When the link next has something to do that no arriving byte starts: the end of a hold-off,
// of the wait for a late answer or of the quiet time, a deadline, the codec's time-outs, a
// frame still to write or a request to send (now). never when it only waits for bytes or
// for nothing. A step run at that time (or later) sees the deadline passed: every deadline is
// checked with "now > deadline", hence the one microsecond.
inline Microseconds linkNextDue(const LinkState& link, Microseconds now)
{
    if (link.outgoing.waiting()) {
        return now;
    }
    const auto after = [](Microseconds deadline) { return deadline == never ? never : deadline + 1; };
    if (link.holdOff) {
        return after(link.deadline);
    }
    Microseconds due = never;
    if (link.lateAnswerUntil != 0) {
        due = after(link.lateAnswerUntil);
    } else if (isPresent(link.currentRequest)) {
        due = link.codec.state == FrameCodec::State::Idle ? now : after(link.codec.deadline);
    }
    if (link.deadline != 0) {
        due = std::min(due, after(link.deadline));
    }
    const bool codecWaits = link.codec.state != FrameCodec::State::Idle;
    if (codecWaits) {
        due = std::min(due, after(link.codec.deadline));
    }
    return std::max(due, now);
}

} // namespace vetla::protocol
