// When a requester next has something to do, for a main loop that sleeps until then: a time
// by the clock (a colour hold ending, a poll entry growing old) and whether it wants a turn
// to hand out a request now, which only the link being free makes urgent.
#pragma once

#include "protocol/Time.hpp"

#include <algorithm>

namespace vetla::gui {

struct NextDue {
    vetla::protocol::Microseconds at = vetla::protocol::never; // the next time something is due
    bool wantsTurn = false;                                    // a request waits for the requester's turn

    // The earlier of both times; a turn is wanted if either wants one.
    void merge(const NextDue& other)
    {
        at = std::min(at, other.at);
        wantsTurn = wantsTurn || other.wantsTurn;
    }
};

// A deadline checked as "deadline < now" has passed at deadline + 1.
constexpr vetla::protocol::Microseconds justAfter(vetla::protocol::Microseconds deadline)
{
    return deadline == vetla::protocol::never ? deadline : deadline + 1;
}

} // namespace vetla::gui
