// What the device answered to one command of the Commands page, and the text shown beside its
// button. Free of FLTK: the page keeps one result per row and shows the text.
#pragma once

#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <cstdint>
#include <string>

namespace vetla::gui {

struct CommandResult {
    enum class Kind : std::uint8_t {
        None,     // nothing sent from this row yet
        Waiting,  // asked for, no answer yet
        Done,     // the device acknowledged it
        NotDone,  // the device answered that it did not carry it out
        Refused,  // the device answered with an exception
        NoAnswer, // no answer arrived (or the connection ended first)
    };
    Kind kind = Kind::None;
    std::uint8_t exceptionCode = 0; // 1..4 when refused
    vetla::protocol::Microseconds at = 0;

    friend bool operator==(const CommandResult&, const CommandResult&) = default;
};

// The result of the answer that arrived at `now` (kind None: the link got no answer).
CommandResult commandResultOf(const vetla::protocol::Response& answer, vetla::protocol::Microseconds now);

// "done 14:03:07", "refused: illegal data value (exception 3) 14:03:07", "no answer 14:03:07",
// with the time of day as the caller writes it.
std::string commandResultText(const CommandResult& result, const std::string& timeOfDay);

} // namespace vetla::gui
