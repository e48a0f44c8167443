// The round-robin of a ring of requesters that share one send turn: the poll table's entries,
// a page's editors, a curve's points. No FLTK here, so the poll table can use it too.
//
// Every requester is asked in every pass, from the cursor on round the ring, so each sees the
// answer of the pass whether or not it may send. Only while nothing has been handed out may
// the next one send; the cursor then moves past the requester that took the turn, which is
// asked last at the next turn. Nothing handed out leaves the cursor where it is.
#pragma once

#include "protocol/Request.hpp"

#include <cstdint>
#include <optional>

namespace vetla::gui {

// ask(index, may) runs requester index with may as its send permission and returns the
// request it hands out, or nothing when it does not take the turn.
template <class Ask>
vetla::protocol::Request rotatingStep(std::uint64_t count, std::uint64_t& cursor, bool canSend, Ask&& ask)
{
    vetla::protocol::Request result;
    std::uint64_t next = cursor;
    for (std::uint64_t offset = 0; offset < count; ++offset) {
        const std::uint64_t index = (cursor + offset) % count;
        const bool may = canSend && !vetla::protocol::isPresent(result);
        if (const std::optional<vetla::protocol::Request> request = ask(index, may)) {
            result = *request;
            next = (index + 1) % count;
        }
    }
    cursor = next;
    return result;
}

// A requester that answers with a plain request takes the turn when the request is present.
inline std::optional<vetla::protocol::Request> handedOut(const vetla::protocol::Request& request)
{
    if (vetla::protocol::isPresent(request)) {
        return request;
    }
    return std::nullopt;
}

} // namespace vetla::gui
