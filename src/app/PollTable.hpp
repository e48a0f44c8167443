// The poll table: the 35 device reads the shell repeats on its own, what each asks, how long
// its answer stays valid and which display shows it; and the one step that routes answers
// into the table, expires old ones and hands out the next read. No FLTK here.
//
// Each entry asks again when a quarter of its interval has passed since its last answer and
// is blanked when a whole interval has passed without one, but a value stays fresh until its
// re-read has had its chance to answer: while the re-read waits for the poll table's turn, or
// is on its way, what the page shows (and the CSV log writes) is the last answer, not a gap.
// That holds only while the device answers: once an exchange fails, values older than their
// interval go, and a re-read that fails blanks its value at once, so a device that stops
// answering still empties the page within an interval. An interval of `never` keeps an answer until something resets
// the entry (the link stops polling, a button, a bad scale factor). The scan starts after the entry last handed out, so
// entries that need a read take their turns in table order.
#pragma once

#include "gui/editors/NextDue.hpp"
#include "protocol/Registers.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace vetla::gui {

using vetla::protocol::Microseconds;

struct PollEntry {
    Microseconds interval = vetla::protocol::never;
    Microseconds receivedAt = 0;
    std::function<void(const vetla::protocol::Response&)> callback;
    vetla::protocol::Response response{};
    vetla::protocol::Request request{};
    Microseconds askedAt = 0; // when its read was handed out, until the answer came; 0 = none out
};

// How long a read that has been handed out has to come back before its entry may expire: the
// link reports every request as answered or failed well within it (a wait for a late answer
// to the request before, the request time-out and both frames at 57600 baud).
inline constexpr Microseconds answerChance = 1'000'000;

inline constexpr std::size_t pollEntryCount = 35;
using PollEntries = std::array<PollEntry, pollEntryCount>;

// How an entry's interval follows the refresh period and the CSV logging period.
enum class IntervalClass : std::uint8_t { Once, Fast, FastOrCsv, Slow, SlowOrCsv };

struct PollRow {
    vetla::protocol::RequestKind kind;
    vetla::protocol::RegisterId registerId; // ReadRegister only
    IntervalClass interval;
};

// The table, in entry order. A scale factor stands before the values it scales, so it is
// normally read first. Which display shows an entry is the display table's (DisplayTable.hpp).
inline constexpr std::array<PollRow, pollEntryCount> pollRows{{
    {vetla::protocol::RequestKind::ReadRegister, 38, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 77, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadFactoryValues, 0, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadOperatingData3e, 0, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 2, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 9, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 5, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 13, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 10, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 11, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 12, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 15, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 14, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 17, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 16, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 23, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 22, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 59, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 78, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 34, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 36, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 25, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 24, IntervalClass::SlowOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 27, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 26, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 29, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 28, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 31, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 30, IntervalClass::SlowOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 58, IntervalClass::Slow},
    {vetla::protocol::RequestKind::ReadRegister, 57, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 56, IntervalClass::Slow},
    {vetla::protocol::RequestKind::ReadRegister, 60, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 33, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadErrorLog, 0, IntervalClass::Once},
}};

// Entries the shell addresses by number.
namespace pollEntry {
inline constexpr std::size_t derType = 0;
inline constexpr std::size_t errorLog = 34;
} // namespace pollEntry

// "Get values once": the live values, blanked and read once more, in this order. The power
// factor set point (entry 16) and the entries read once keep their answers.
inline constexpr std::array<std::size_t, 19> getValuesOnceEntries{
    6, 12, 8, 9, 10, 14, 19, 20, 22, 24, 26, 28, 29, 30, 31, 32, 17, 18, 33};

vetla::protocol::Request pollRequest(const PollRow& row);

// Every entry takes its row's request; callbacks and intervals are the shell's to set.
void setPollRequests(PollEntries& table);

bool holdsResponse(const PollEntry& entry);

// One pass of the poll table: the answer of the pass goes to the entry that asked for it
// (a failure, kind None, blanks it and makes it ask again), old answers expire, and with
// canSend the first entry from the cursor on that needs a read hands out its request.
// deviceAnswers: the link's last exchange was answered (by anybody's request). While it is,
// an old value waits for its re-read; once the device stops answering, values expire when
// they are older than their interval.
vetla::protocol::Request pollStep(PollEntries& table, std::uint64_t& cursor, bool canSend,
    const vetla::protocol::Response& response, const vetla::protocol::Request& answered, Microseconds now,
    bool deviceAnswers = true);

// Forgets the entry's answer and tells its display; the entry asks again at its next chance.
void resetEntry(PollEntries& table, std::size_t index);

// When the poll table next has something to do: an entry without an answer, or one whose
// answer has grown old, wants a turn; otherwise the time the next answer grows old or
// expires (its value is then blanked).
NextDue pollNextDue(const PollEntries& table, Microseconds now);

// The validity periods for a refresh period and a CSV period (`never` = off).
struct PollIntervals {
    Microseconds fast = vetla::protocol::never;
    Microseconds slow = vetla::protocol::never;
    Microseconds fastOrCsv = vetla::protocol::never;
    Microseconds slowOrCsv = vetla::protocol::never;

    friend bool operator==(const PollIntervals&, const PollIntervals&) = default;
};
PollIntervals pollIntervals(Microseconds refreshPeriod, Microseconds csvPeriod);
// Entries read once keep their interval.
void applyPollIntervals(PollEntries& table, const PollIntervals& intervals);

// The DER type of entry 0's answer, and the parameter page it selects.
enum class ParameterPage : std::uint8_t { None, Battery, Solar, Wind };
std::optional<std::uint16_t> derType(const PollEntries& table);
ParameterPage parameterPageFor(std::optional<std::uint16_t> type);

} // namespace vetla::gui
