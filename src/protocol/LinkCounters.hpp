// The link's health figures, the first thing a technician looks at when a link misbehaves: how
// many requests went out, how many were answered, and what became of the others. The link counts
// as it goes; Connect starts them from zero, and they stay after a disconnect so that they can
// still be copied into a service report. The address search asks addresses where nobody
// listens: those are counted apart, and the line's figures start again when the device answers,
// so that a search on a perfect line does not read as time-outs.
#pragma once

#include "Time.hpp"

#include <cstdint>

namespace vetla::protocol {

struct LinkCounters {
    std::uint64_t requests = 0;          // request frames sent
    std::uint64_t answers = 0;           // answers taken, refusals included
    std::uint64_t timeouts = 0;          // requests the device left unanswered in time
    std::uint64_t checksumErrors = 0;    // answers whose CRC did not match
    std::uint64_t exceptions = 0;        // answers that were the device's refusal (a Modbus exception)
    std::uint64_t lateAnswers = 0;       // answers that came after their request was given up, dropped
    std::uint64_t otherErrors = 0;       // other broken answers: wrong address, gaps, broken structure
    Microseconds lastAnswerAt = 0;       // when the last answer was taken; 0 = none yet
    std::uint64_t searchedAddresses = 0; // addresses the search asked and moved on from, unanswered
    bool deviceFound = false;            // the figures above count from the device's first answer on

    friend bool operator==(const LinkCounters&, const LinkCounters&) = default;
};

// The device has answered for the first time since Connect: the line's figures start with that
// exchange; what the search cost stays counted apart.
inline void startCountingTheDevice(LinkCounters& counters)
{
    LinkCounters found;
    found.requests = 1;
    found.answers = 1;
    found.lastAnswerAt = counters.lastAnswerAt;
    found.searchedAddresses = counters.searchedAddresses;
    found.deviceFound = true;
    counters = found;
}

} // namespace vetla::protocol
