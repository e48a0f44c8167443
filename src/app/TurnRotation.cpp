// The turn rotation; see TurnRotation.hpp.
#include "TurnRotation.hpp"

namespace vetla::gui {

namespace {

// Two places on: five turns, so stepping by two visits each of them once per round.
constexpr std::uint8_t cycleStep = 2;

} // namespace

TurnOrder askingOrder(const TurnRotation& rotation)
{
    TurnOrder order{};
    for (std::uint8_t place = 0; place < rotationTurnCount; ++place) {
        order[place] = static_cast<std::uint8_t>((rotation.next + place * cycleStep) % rotationTurnCount);
    }
    return order;
}

void turnServed(TurnRotation& rotation, std::uint8_t turn)
{
    rotation.next = static_cast<std::uint8_t>((turn + cycleStep) % rotationTurnCount);
}

std::optional<std::uint8_t> serveNextTurn(TurnRotation& rotation, const std::array<bool, rotationTurnCount>& ready)
{
    for (const std::uint8_t turn : askingOrder(rotation)) {
        if (ready[turn]) {
            turnServed(rotation, turn);
            return turn;
        }
    }
    return std::nullopt;
}

} // namespace vetla::gui
