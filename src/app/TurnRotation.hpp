// Whose turn it is to hand out the next request for the link. Five requesters share it: 0 the
// poll table, 1 to 3 the Battery, Solar and Wind pages, 4 the Commands page. No FLTK here.
//
// Every time the link is free the requesters are asked one after another in the rotation's
// asking order; the first that hands out a request is served and the others wait for the
// next exchange. The asking order follows the cycle 4, 1, 3, 0, 2 (each turn followed by the
// one two places after it) and starts just past the turn served last. So a turn that has
// something to send is passed over by each of the others at most once: it is served at least
// once in every five exchanges, whatever the others do. With every turn always ready the turns
// hand out 2, 4, 1, 3, 0 after polling starts and so on round the cycle, the order the program
// has always had when everybody is busy. (It used to begin with an extra request of turn 1,
// which put turn 0 off until the sixth exchange.)
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vetla::gui {

inline constexpr std::uint8_t rotationTurnCount = 5;
using TurnOrder = std::array<std::uint8_t, rotationTurnCount>;

struct TurnRotation {
    std::uint8_t next = 2; // the turn asked first at the next exchange
    friend bool operator==(const TurnRotation&, const TurnRotation&) = default;
};

// The turns in the order they are asked at the next exchange.
TurnOrder askingOrder(const TurnRotation& rotation);

// The turn that handed out a request; the next asking starts past it.
void turnServed(TurnRotation& rotation, std::uint8_t turn);

// One exchange over plain data: the first turn in asking order that is ready is served (and
// the rotation moves on); nothing when none is ready.
std::optional<std::uint8_t> serveNextTurn(TurnRotation& rotation, const std::array<bool, rotationTurnCount>& ready);

} // namespace vetla::gui
