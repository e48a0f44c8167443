// The poll table; see PollTable.hpp.
#include "PollTable.hpp"

#include "gui/editors/RotatingStep.hpp"

#include <algorithm>

namespace vetla::gui {

using vetla::protocol::never;
using vetla::protocol::Request;
using vetla::protocol::RequestKind;
using vetla::protocol::Response;
using vetla::protocol::ResponseKind;

Request pollRequest(const PollRow& row)
{
    // Only register reads carry the row's register number. Every other kind is built from its kind
    // alone, so registerId is unused in those rows.
    if (row.kind == RequestKind::ReadRegister) {
        return vetla::protocol::readRegisterRequest(row.registerId);
    }
    return vetla::protocol::plainRequest(row.kind);
}

void setPollRequests(PollEntries& table)
{
    // Entries and pollRows are paired by index, and both hold pollEntryCount elements. Callbacks
    // and intervals are left untouched.
    for (std::size_t index = 0; index < table.size(); ++index) {
        table[index].request = pollRequest(pollRows[index]);
    }
}

bool holdsResponse(const PollEntry& entry)
{
    return entry.response.kind != ResponseKind::None;
}

namespace {

// A copy goes to the display, so a callback that resets another entry never changes what it
// was handed.
void tellDisplay(const PollEntry& entry)
{
    if (entry.callback) {
        const Response shown = entry.response;
        entry.callback(shown);
    }
}

void forget(PollEntry& entry)
{
    // The answer is cleared before the display is told, so the callback receives the cleared
    // answer and the table already agrees with it.
    entry.response = Response{};
    tellDisplay(entry);
}

} // namespace

Request pollStep(PollEntries& table, std::uint64_t& cursor, bool canSend, const Response& response,
    const Request& answered, Microseconds now, bool deviceAnswers)
{
    const bool answerPresent = vetla::protocol::isPresent(answered);
    return rotatingStep(table.size(), cursor, canSend, [&](std::uint64_t index, bool may) -> std::optional<Request> {
        PollEntry& entry = table[index];

        // askedAt returns to 0, so the entry no longer counts as having a read out.
        if (answerPresent && entry.request == answered) {
            entry.response = response;
            entry.receivedAt = now;
            entry.askedAt = 0;
            tellDisplay(entry);
        }

        // An old value waits for its re-read: until the poll table has asked and the answer
        // has had its chance, it is the newest the device has given.
        const bool expires = entry.interval != never;
        // The re-read is pending while no read is out, or while the read handed out is within
        // answerChance. For example, asked at 5 000 000, it stays pending until now passes 6 000
        // 000.
        const bool rereadPending = entry.askedAt == 0 || entry.askedAt + answerChance >= now;
        const bool waitsForReread = deviceAnswers && rereadPending;
        // With interval 4 000 000 and receipt at 10 000 000, the answer is forgotten once now
        // exceeds 14 000 000, but only if the device stopped answering or the re-read has outlived
        // answerChance.
        if (holdsResponse(entry) && expires && entry.receivedAt + entry.interval < now && !waitsForReread) {
            forget(entry);
        }

        // A quarter of the interval makes an entry ask again. In the example above it is due after
        // 11 000 000, leaving three quarters of the interval for the re-read before expiry.
        const bool due = !holdsResponse(entry) || (expires && entry.receivedAt + entry.interval / 4 < now);
        // Without may, the answer routing and expiry above still happen; only the hand-out is
        // skipped.
        if (!may || !due) {
            return std::nullopt;
        }
        // Recording askedAt starts the answerChance window that keeps the old value shown.
        entry.askedAt = now;
        return entry.request;
    });
}

NextDue pollNextDue(const PollEntries& table, Microseconds now)
{
    NextDue due;
    for (const PollEntry& entry : table) {
        if (!holdsResponse(entry)) {
            due.wantsTurn = true;
            continue;
        }
        if (entry.interval == never) {
            continue;
        }
        const Microseconds oldAt = entry.receivedAt + entry.interval / 4;
        if (oldAt < now) {
            due.wantsTurn = true;
        } else {
            due.at = std::min(due.at, justAfter(oldAt));
        }
        // The expiry time is taken even when the entry already wants a turn, so a blanking is
        // scheduled while its re-read waits.
        due.at = std::min(due.at, justAfter(entry.receivedAt + entry.interval));
        // An old value waiting for its re-read goes once the answer has had its chance.
        if (entry.askedAt != 0) {
            // This is when a waiting old value may finally expire in pollStep.
            due.at = std::min(due.at, justAfter(entry.askedAt + answerChance));
        }
    }
    return due;
}

void resetEntry(PollEntries& table, std::size_t index)
{
    PollEntry& entry = table[index];
    // An entry already without an answer is skipped, so its display is not called again.
    if (holdsResponse(entry)) {
        forget(entry);
    }
}

PollIntervals pollIntervals(Microseconds refreshPeriod, Microseconds csvPeriod)
{
    constexpr Microseconds slowestRefresh = 10'000'000;
    PollIntervals intervals;
    // Periods beyond any slider setting count as off rather than overflow.
    if (refreshPeriod != never && refreshPeriod <= never / 20) {
        // The factor 4 matches the quarter in pollStep, so a fast entry is asked once per refresh
        // period. For example, a 1 000 000 refresh gives fast 4 000 000 and slow 4 × max(5 000
        // 000, 10 000 000) = 40 000 000.
        intervals.fast = 4 * refreshPeriod;
        intervals.slow = 4 * std::max(5 * refreshPeriod, slowestRefresh);
    }
    // The CSV period can only shorten an interval. With refresh off, fastOrCsv is the CSV period;
    // with both off, it stays never.
    intervals.fastOrCsv = std::min(csvPeriod, intervals.fast);
    intervals.slowOrCsv = std::min(csvPeriod, intervals.slow);
    return intervals;
}

void applyPollIntervals(PollEntries& table, const PollIntervals& intervals)
{
    for (std::size_t index = 0; index < table.size(); ++index) {
        Microseconds& interval = table[index].interval;
        // Once leaves whatever interval the entry already had.
        switch (pollRows[index].interval) {
        case IntervalClass::Once:
            break;
        case IntervalClass::Fast:
            interval = intervals.fast;
            break;
        case IntervalClass::FastOrCsv:
            interval = intervals.fastOrCsv;
            break;
        case IntervalClass::Slow:
            interval = intervals.slow;
            break;
        case IntervalClass::SlowOrCsv:
            interval = intervals.slowOrCsv;
            break;
        }
    }
}

std::optional<std::uint16_t> derType(const PollEntries& table)
{
    const Response& answer = table[pollEntry::derType].response;
    // Any other kind, including a failed or missing answer, yields no type.
    if (answer.kind != ResponseKind::Value16) {
        return std::nullopt;
    }
    return answer.word[0];
}

ParameterPage parameterPageFor(std::optional<std::uint16_t> type)
{
    constexpr std::uint16_t solar = 4;
    constexpr std::uint16_t wind = 5;
    constexpr std::uint16_t battery = 82;
    if (!type) {
        return ParameterPage::None;
    }
    // Only 4, 5 and 82 select a page; any other number gives None.
    switch (*type) {
    case solar:
        return ParameterPage::Solar;
    case wind:
        return ParameterPage::Wind;
    case battery:
        return ParameterPage::Battery;
    default:
        return ParameterPage::None;
    }
}

} // namespace vetla::gui
