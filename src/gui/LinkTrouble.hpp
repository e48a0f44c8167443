// When the link stops without an open failure: the reason line for a device that does not
// answer and for a port that failed or went away, and the watch that connects again when a
// port that went away (an adapter pulled out) is back under the same name. FLTK-free and
// stepped with `now`; the panel shows what it decides.
#pragma once

#include "protocol/Time.hpp"

#include <cstdint>
#include <string>

namespace vetla::gui {

// What to check when nobody answers at a fixed address.
inline std::string noAnswerReason(std::uint8_t address)
{
    return "No answer at address " + std::to_string(address) + ": check the address, A/B wiring, termination, adapter";
}

// A write or read failed on the open port: gone (the device node vanished) or failed in place.
// The port box names the port, so these lines do not, and fit their box with any port name.
inline std::string portFailureReason(bool portGone, bool readFailed)
{
    if (portGone) {
        return "The port is gone (adapter unplugged?): Korvant connects again when it is back";
    }
    return std::string(readFailed ? "Reading" : "Writing") + " the port failed: check the adapter and its cable";
}

// Said once the port came back and the connection was made again.
inline std::string reconnectedReason()
{
    return "The port came back: connected again";
}

// How often the watch looks for a port that went away: a look is one stat of the device, so
// this only bounds how soon a replugged adapter is used again.
inline constexpr vetla::protocol::Microseconds portLookPeriod = 1'000'000;

struct PortReturnWatch {
    bool watching = false;
    vetla::protocol::Microseconds lookAt = 0; // the next look; 0 = at the next step
};

inline void startWatching(PortReturnWatch& watch)
{
    watch = PortReturnWatch{true, 0};
}

inline void stopWatching(PortReturnWatch& watch)
{
    watch = PortReturnWatch{};
}

// When the watch next wants a step; never while it does not watch.
inline vetla::protocol::Microseconds portReturnDue(const PortReturnWatch& watch)
{
    return watch.watching ? watch.lookAt : vetla::protocol::never;
}

// One step: looks (present() says whether the port is there) when a look is due. Returns true
// when the port is back, which ends the watch: time to connect again.
template <class Present>
bool portReturnStep(PortReturnWatch& watch, vetla::protocol::Microseconds now, Present&& present)
{
    if (!watch.watching || now < watch.lookAt) {
        return false;
    }
    if (present()) {
        stopWatching(watch);
        return true;
    }
    watch.lookAt = now + portLookPeriod;
    return false;
}

} // namespace vetla::gui
