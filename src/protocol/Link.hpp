// The link: moves one request at a time to the device and brings back its answer, one
// bounded step per main-loop pass, so the GUI thread never waits on the port.
//
// Theory of operation. Four parts hand single tokens and bytes to each other through
// one-place slots in LinkState; every slot holds at most one thing, and a part only runs
// when the slot it writes into is free:
//
//   current request --encodeStep--> offeredToken --codec--> byteToSend --write--> port
//   port --read--> receivedByte --codec--> parserToken --parseStep--> parser --decode--> Response
//
// - The encoder turns the current request into Start, Function, Data..., End, one token per
//   step and only while offeredToken is empty. Handing on End clears the current request and
//   starts the request deadline.
// - From its first byte on, the frame itself has the request time-out to go out, so a port
//   that stops taking bytes cannot hold the link: it fails like a silent device.
// - The frame codec takes the offered token and gives back the byte to write (the address
//   for Start, the CRC for End); after the request it turns received bytes into tokens,
//   checking address and CRC. It runs only when the previous byte has been written and the
//   previous parser token taken, so at most one byte moves each way per pass.
// - The parser takes each token in the pass it was produced; a complete answer is decoded
//   at once and the request deadline cleared, if it fits the request in flight (its function
//   code, count or echo). One that does not is most likely the late answer of an earlier
//   request: it is treated as garbage, never reported.
// - Garbage from the device (codec error, broken structure) resets everything and pauses
//   the link for a hold-off, so the rest of a broken answer is drained before the next
//   request goes out. A silent device is caught by the request deadline, without hold-off.
// - A device that was only slow may still answer the request the link gave up on. Until the
//   answer window has passed since that request went out, and the line has been quiet for
//   the hold-off, nothing more is sent to that address and whatever arrives is dropped; a
//   healthy link never waits, and another address is asked at once, since its answers
//   carry its own address.
//
// The port is touched through one write and one read per step at most; everything else is
// pure state. The templates take the panel that owns the port and the link state
// (LinkPanel.hpp), so a test can pass a fake.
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
#include <cstdint>
#include <optional>
#include <utility>

namespace vetla::protocol {

// How long the link pauses after a codec error or a broken answer.
inline constexpr Microseconds linkHoldOff = 50'000;

// How long after a request a device may still answer it once the link has given up (a common
// Modbus master's default answer time-out); the next request to that device waits so long.
inline constexpr Microseconds lateAnswerWindow = 500'000;

struct LinkState {
    std::optional<std::uint8_t> receivedByte; // read from the port, waiting for the codec
    std::optional<std::uint8_t> byteToSend;   // from the codec, waiting to be written
    Token offeredToken;                       // encoder -> codec
    Token parserToken;                        // codec -> parser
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

// Codec, encoder and parser back to their start; slots emptied; current request and the
// request in flight forgotten. Deadline, hold-off and the wait for a late answer are left to
// the caller, which knows why it resets, and the health figures to Connect.
inline void linkReset(LinkState& link)
{
    link.receivedByte.reset();
    link.byteToSend.reset();
    link.offeredToken = emptyToken;
    link.parserToken = emptyToken;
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

// One write of the waiting byte. A write that reports nothing written (I/O pending) keeps
// the byte for the next pass.
template <LinkPanel Panel>
bool writeWaitingByte(Panel& panel)
{
    LinkState& link = panel.link;
    const bool wasOpen = panel.port.isOpen();
    const bool written = panel.port.write(*link.byteToSend);
    if (written) {
        link.byteToSend.reset();
    }
    refreshIfPortJustClosed(panel, wasOpen);
    return written;
}

template <LinkPanel Panel>
std::optional<std::uint8_t> readFromPort(Panel& panel)
{
    const bool wasOpen = panel.port.isOpen();
    const std::optional<std::uint8_t> byte = panel.port.read();
    refreshIfPortJustClosed(panel, wasOpen);
    return byte;
}

template <LinkPanel Panel>
bool portUnusable(const Panel& panel)
{
    return !panel.port.isOpen() || panel.port.error < portError::none;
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
        link.receivedByte.reset();
        panel.port.discardInput();
        return false;
    }
    if (readFromPort(panel)) {
        link.lateAnswerUntil = std::max(link.lateAnswerUntil, now + linkHoldOff);
        result.active = true;
        if (!std::exchange(link.lateAnswerArrived, true)) {
            ++link.counters.lateAnswers;
        }
    }
    return true;
}

} // namespace linkdetail

template <LinkPanel Panel>
LinkResult linkStep(Panel& panel, Microseconds now)
{
    LinkState& link = panel.link;
    LinkResult result;

    // Hold-off: read nothing until it ends, so the device's line goes quiet.
    if (link.holdOff) {
        if (now <= link.deadline) {
            return result;
        }
        link.holdOff = false;
        link.deadline = 0;
    }
    if (linkdetail::waitingForLateAnswer(panel, now, result)) {
        result.failed = linkdetail::portUnusable(panel);
        return result;
    }

    // Bytes out, and the codec. The codec waits while a byte is still unwritten or a parser
    // token untaken, so it never produces more than one of each per pass.
    if (!link.byteToSend && isEmpty(link.parserToken)) {
        const CodecResult codec = link.codec.step(
            now, std::exchange(link.receivedByte, std::nullopt), link.offeredToken, panel.deviceAddress);
        if (codec.consumed && link.offeredToken.type == TokenType::Start) {
            // The address byte: the frame begins, and its answer is now the one to expect.
            link.frameDeadline = now + requestTimeout;
            link.inFlight = link.currentRequest;
            ++link.counters.requests;
        }
        if (codec.consumed) {
            link.offeredToken = emptyToken;
        }
        link.byteToSend = codec.send;
        link.parserToken = codec.token;
        if (codec.send) {
            result.active = true;
        }
        if (isError(codec.status)) {
            linkdetail::countCodecError(link.counters, codec.status);
            linkdetail::resetWithHoldOff(link, now);
            result.failed = true;
        }
    }
    if (link.byteToSend && linkdetail::writeWaitingByte(panel)) {
        result.active = true;
    }
    const bool frameOut = !link.byteToSend && link.codec.state == FrameCodec::State::AwaitAddress;
    if (frameOut) {
        link.frameDeadline = 0;
    }

    // Bytes in: one read per pass, and only into a free slot. A byte read in a step that
    // failed stays and meets the codec after the hold-off.
    if (!link.receivedByte) {
        link.receivedByte = linkdetail::readFromPort(panel);
        result.active = result.active || link.receivedByte.has_value();
    }

    // Parser.
    if (!isEmpty(link.parserToken)) {
        parseStep(link.parser, link.parserToken);
        link.parserToken = emptyToken;
        result.active = true;
        const bool answerForAnotherRequest = isComplete(link.parser) && !answerFits(link.parser, link.inFlight);
        if (answerForAnotherRequest) {
            ++link.counters.lateAnswers;
            linkdetail::resetWithHoldOff(link, now);
            result.failed = true;
        } else if (isComplete(link.parser)) {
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
        } else if (isFailed(link.parser)) {
            ++link.counters.otherErrors;
            linkdetail::resetWithHoldOff(link, now);
            result.failed = true;
        }
    }

    // Encoder: the next token once the codec has taken the previous one.
    if (isPresent(link.currentRequest) && isEmpty(link.offeredToken)) {
        const EncodeResult encoded = encodeStep(link.encoder, link.currentRequest, link.deadline, now);
        link.offeredToken = encoded.token;
        result.active = true;
        if (encoded.rejected) {
            result.failed = true; // nothing of it went out; the requester learns it failed
        }
    }

    // Request deadline: a silent or too slow device. Frame deadline: a port that stopped
    // taking bytes.
    const bool requestExpired = link.deadline != 0 && now > link.deadline;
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

} // namespace vetla::protocol
