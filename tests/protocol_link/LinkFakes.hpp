// Test doubles for the link and scheduler tests: a scripted port whose faults can be placed
// on an exact call, a panel with the members the templates use, and a small device that
// answers each complete request frame written to the port, on time or late.
#pragma once

#include "protocol/FunctionCodes.hpp"
#include "protocol/Link.hpp"
#include "protocol/PortErrors.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Scheduler.hpp"
#include "protocol/Time.hpp"
#include "support/Frames.hpp"
#include "support/TableRows.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace vetla::protocol::testing {

using Bytes = std::vector<std::uint8_t>;
using vetla::test::PrintTo;
using vetla::test::RowName;
using vetla::test::withCrc;

struct FakePort {
    std::deque<std::uint8_t> incoming; // bytes the next reads return
    Bytes written;
    std::vector<Bytes> writes; // what each write call took, one entry per call that took bytes
    bool open = true;
    std::uint8_t error = portError::none;
    bool writesPending = false;   // every write reports nothing written, as with I/O pending
    int bytesTaken = -1;          // after this many bytes the port takes no more (flow control held); -1: no limit
    std::size_t bytesPerRead = 0; // a read returns at most this many bytes; 0: all that have arrived
    int failingWriteCall = -1;    // 0-based write call that fails and closes the port
    int failingReadCall = -1;
    int writeCalls = 0;
    int readCalls = 0;
    int bytesRead = 0;
    int discards = 0;

    std::size_t write(std::span<const std::uint8_t> bytes)
    {
        if (!open) {
            return 0;
        }
        if (writeCalls++ == failingWriteCall) {
            open = false;
            error = portError::writeFailed;
            return 0;
        }
        if (writesPending) {
            return 0;
        }
        std::size_t room = bytes.size();
        if (bytesTaken >= 0) {
            const std::size_t limit = static_cast<std::size_t>(bytesTaken);
            room = written.size() >= limit ? 0 : std::min(room, limit - written.size());
        }
        if (room > 0) {
            written.insert(written.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(room));
            writes.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(room));
        }
        return room;
    }

    void discardInput()
    {
        incoming.clear();
        ++discards;
    }

    std::size_t read(std::span<std::uint8_t> into)
    {
        if (!open) {
            return 0;
        }
        if (readCalls++ == failingReadCall) {
            open = false;
            error = portError::readFailed;
            return 0;
        }
        std::size_t count = std::min(into.size(), incoming.size());
        if (bytesPerRead != 0) {
            count = std::min(count, bytesPerRead);
        }
        for (std::size_t index = 0; index < count; ++index) {
            into[index] = incoming.front();
            incoming.pop_front();
        }
        bytesRead += static_cast<int>(count);
        return count;
    }

    void close() { open = false; }
    bool isOpen() const { return open; }
};

struct FakePanel {
    FakePort port;
    LinkState link;
    std::uint8_t deviceAddress = 1;
    std::uint8_t shownStatus = portError::none;
    std::uint64_t slotCount = 5;
    std::uint64_t slotIndex = 6;
    Request schedulerRequest;
    std::array<Text, 3> identification{};

    int portFailureRefreshes = 0;
    std::vector<std::size_t> refreshedIdentification;
    bool autoBox = true;
    std::vector<std::uint8_t> shownAddresses;

    void portFailureRefresh()
    {
        ++portFailureRefreshes;
        shownStatus = port.error;
    }
    void refreshIdentification(std::size_t index) { refreshedIdentification.push_back(index); }
    bool autoChecked() const { return autoBox; }
    void uncheckAuto() { autoBox = false; }
    void showDeviceAddress() { shownAddresses.push_back(deviceAddress); }

    // What Connect does once the port is open.
    void connect()
    {
        port = FakePort{};
        shownStatus = portError::none;
        startIdentification(*this);
    }
};

static_assert(SchedulerPanel<FakePanel>);

// A register read's answer with the given register bytes.
inline Bytes registerAnswer(std::uint8_t address, const Bytes& registerBytes)
{
    Bytes frame{address, functionCode::readHoldingRegisters, static_cast<std::uint8_t>(registerBytes.size())};
    frame.insert(frame.end(), registerBytes.begin(), registerBytes.end());
    return withCrc(frame);
}

// A sixteen-register text, padded with NULs.
inline Bytes textAnswer(std::uint8_t address, const std::string& text)
{
    Bytes characters(32, 0);
    for (std::size_t index = 0; index < text.size() && index < characters.size(); ++index) {
        characters[index] = static_cast<std::uint8_t>(text[index]);
    }
    return registerAnswer(address, characters);
}

inline std::string textString(const Text& text)
{
    return std::string(text.data());
}

// Answers every complete request frame addressed to it, with the answer `respond` makes of the
// request or else with the next scripted answer; no respond, an empty script or an answer of no
// bytes is a device that stays silent. Each answer leaves after the next of `delays` (none
// left: at once), counted from the end of its request. Frames for other addresses are ignored,
// as on a real bus.
struct DeviceDouble {
    std::uint8_t address = 1;
    std::deque<Bytes> answers;
    std::function<Bytes(const Bytes& request)> respond;
    std::deque<Microseconds> delays;
    std::vector<Bytes> requests; // every complete frame seen on the line
    std::size_t frameStart = 0;
    std::multimap<Microseconds, Bytes> pending; // answers by the time they leave

    static std::size_t frameLength(const Bytes& line, std::size_t start)
    {
        const std::size_t available = line.size() - start;
        if (available < 3) {
            return 0;
        }
        const std::uint8_t function = line[start + 1];
        const std::size_t length = function == functionCode::readHoldingRegisters ? 8
            : function == functionCode::writeMultipleRegisters                    ? 11
                                                                                  : 5 + std::size_t{line[start + 2]};
        return available >= length ? length : 0;
    }

    void serve(FakePort& port, Microseconds now)
    {
        if (port.written.size() < frameStart) {
            frameStart = 0; // connected again: a new port
        }
        const std::size_t length = frameLength(port.written, frameStart);
        if (length != 0) {
            const auto begin = port.written.begin() + static_cast<std::ptrdiff_t>(frameStart);
            requests.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(length));
            frameStart += length;
            if (requests.back()[0] == address) {
                answerLater(requests.back(), now);
            }
        }
        while (!pending.empty() && pending.begin()->first <= now) {
            const Bytes& answer = pending.begin()->second;
            port.incoming.insert(port.incoming.end(), answer.begin(), answer.end());
            pending.erase(pending.begin());
        }
    }

private:
    void answerLater(const Bytes& request, Microseconds now)
    {
        Bytes answer;
        if (respond) {
            answer = respond(request);
        } else if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        Microseconds delay = 0;
        if (!delays.empty()) {
            delay = delays.front();
            delays.pop_front();
        }
        if (!answer.empty()) {
            pending.emplace(now + delay, answer);
        }
    }
};

// The panel and the device on one line, driven pass by pass with exact fake time.
struct Line {
    FakePanel panel;
    DeviceDouble device;
    Microseconds now = 1'000'000'000;
    Microseconds pass = 100; // time between two passes

    LinkResult linkPass()
    {
        const LinkResult result = linkStep(panel, now);
        device.serve(panel.port, now);
        now += pass;
        return result;
    }

    ScheduleResult schedulePass(const Request& offered = Request{})
    {
        const ScheduleResult result = scheduleStep(panel, offered, now);
        device.serve(panel.port, now);
        now += pass;
        return result;
    }
};

} // namespace vetla::protocol::testing
