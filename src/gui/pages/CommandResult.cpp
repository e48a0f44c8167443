// The result of a command and its text; see CommandResult.hpp.
#include "gui/pages/CommandResult.hpp"

#include <array>

namespace vetla::gui {

using vetla::protocol::ResponseKind;

// Every result carries the time `now`. Only a Refused result carries an exception code that is not
// zero.
CommandResult commandResultOf(const vetla::protocol::Response& answer, vetla::protocol::Microseconds now)
{
    switch (answer.kind) {
    case ResponseKind::None:
        return {CommandResult::Kind::NoAnswer, 0, now};
    // Example: a word[0] of 2 gives code 3, which commandResultText names "illegal data value".
    case ResponseKind::Exception:
        // The answer carries the exception code less one.
        return {CommandResult::Kind::Refused, static_cast<std::uint8_t>(answer.word[0] + 1), now};
    // The commands' acknowledgements. A zero byte gives NotDone, and any other byte gives Done.
    case ResponseKind::InverterOffAck:
    case ResponseKind::InverterOnAck:
    case ResponseKind::Command36Ack:
    case ResponseKind::Command37Ack:
    case ResponseKind::CvModeOnAck:
    case ResponseKind::CvModeOffAck:
    case ResponseKind::Command3bAck:
    case ResponseKind::Command3fAck:
    case ResponseKind::Command44Ack:
        // The acknowledgement's one byte says whether the device carried the command out.
        return {answer.word[0] != 0 ? CommandResult::Kind::Done : CommandResult::Kind::NotDone, 0, now};
    // Write acknowledgements and data answers break out of the switch and end as Done below. Their
    // content is not looked at.
    case ResponseKind::WriteAck:
    case ResponseKind::FactoryValues:
    case ResponseKind::ErrorLog:
    case ResponseKind::Data33:
    case ResponseKind::OperatingData3e:
    case ResponseKind::Value16:
    case ResponseKind::Value32:
    case ResponseKind::Value64:
    case ResponseKind::Text16:
    case ResponseKind::Text32:
        break;
    }
    // The fall-through cases above reach this line, and so does any kind the switch does not list.
    return {CommandResult::Kind::Done, 0, now};
}

std::string commandResultText(const CommandResult& result, const std::string& timeOfDay)
{
    // The names are indexed by code - 1, so only codes 1 to 4 have a name.
    static constexpr std::array<const char*, 4> names{
        "illegal function", "illegal data address", "illegal data value", "device failure"};
    // With an empty time of day the text has no trailing space: "done" rather than "done ".
    const std::string at = timeOfDay.empty() ? "" : " " + timeOfDay;
    switch (result.kind) {
    case CommandResult::Kind::None:
        return "";
    case CommandResult::Kind::Waiting:
        return "asked" + at + ", no answer yet";
    case CommandResult::Kind::Done:
        return "done" + at;
    case CommandResult::Kind::NotDone:
        return "not done: the device declined it" + at;
    case CommandResult::Kind::Refused: {
        const int code = result.exceptionCode;
        // A code outside 1 to 4 gets no name. Code 6 gives "refused: (exception 6)" followed by
        // the time.
        const std::string name
            = code >= 1 && code <= 4 ? std::string(names[static_cast<std::size_t>(code - 1)]) + " " : "";
        return "refused: " + name + "(exception " + std::to_string(code) + ")" + at;
    }
    case CommandResult::Kind::NoAnswer:
        return "no answer" + at;
    }
    // Reached only by a kind value the switch does not list. It gets the same empty text as None.
    return "";
}

} // namespace vetla::gui
