// The poll table: the 35 device reads the shell repeats on its own, what each asks, how long
// its answer stays valid and which display shows it; and the one step that routes answers
// into the table, expires old ones and hands out the next read. No FLTK here.
//
// Each entry asks again when a quarter of its interval has passed since its last answer and
// is blanked when a whole interval has passed without one. An interval of `never` keeps an
// answer until something resets the entry (the link stops polling, a button, a bad scale
// factor). The scan starts after the entry last handed out, so entries that need a read take
// their turns in table order.
#pragma once

#include "DisplayTexts.hpp"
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
};

inline constexpr std::size_t pollEntryCount = 35;
using PollEntries = std::array<PollEntry, pollEntryCount>;

// How an entry's interval follows the refresh period and the CSV logging period.
enum class IntervalClass : std::uint8_t { Once, Fast, FastOrCsv, Slow, SlowOrCsv };

// Which display callback of the shell an entry has; None for the scale factors and entry 27.
enum class Display : std::uint8_t {
    None,
    DerType,
    Reduction,
    FactoryValues,
    OperatingData3e,
    SoftwareVersion,
    AcCurrent,
    AcVoltageA,
    AcVoltageB,
    AcVoltageC,
    AcPower,
    Frequency,
    PowerFactor,
    Cosphi,
    Dac,
    Event1,
    Event3,
    EnergyProduction,
    DcVoltage,
    DcPower,
    Temperature,
    Pmax,
    NightShutdown,
    StartCountdown,
    Uptime,
    OperatingState,
    ErrorLog,
};

struct PollRow {
    vetla::protocol::RequestKind kind;
    vetla::protocol::RegisterId registerId; // ReadRegister only
    Display display;
    IntervalClass interval;
};

// The table, in entry order. A scale factor stands before the values it scales, so it is
// normally read first.
inline constexpr std::array<PollRow, pollEntryCount> pollRows{{
    {vetla::protocol::RequestKind::ReadRegister, 38, Display::DerType, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 77, Display::Reduction, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadFactoryValues, 0, Display::FactoryValues, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadOperatingData3e, 0, Display::OperatingData3e, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 2, Display::SoftwareVersion, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 9, Display::None, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 5, Display::AcCurrent, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 13, Display::None, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 10, Display::AcVoltageA, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 11, Display::AcVoltageB, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 12, Display::AcVoltageC, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 15, Display::None, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 14, Display::AcPower, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 17, Display::None, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 16, Display::Frequency, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 23, Display::None, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 22, Display::PowerFactor, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 59, Display::Cosphi, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 78, Display::Dac, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 34, Display::Event1, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 36, Display::Event3, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 25, Display::None, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 24, Display::EnergyProduction, IntervalClass::SlowOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 27, Display::None, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 26, Display::DcVoltage, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 29, Display::None, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 28, Display::DcPower, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 31, Display::None, IntervalClass::Once},
    {vetla::protocol::RequestKind::ReadRegister, 30, Display::Temperature, IntervalClass::SlowOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 58, Display::Pmax, IntervalClass::Slow},
    {vetla::protocol::RequestKind::ReadRegister, 57, Display::NightShutdown, IntervalClass::Fast},
    {vetla::protocol::RequestKind::ReadRegister, 56, Display::StartCountdown, IntervalClass::Slow},
    {vetla::protocol::RequestKind::ReadRegister, 60, Display::Uptime, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadRegister, 33, Display::OperatingState, IntervalClass::FastOrCsv},
    {vetla::protocol::RequestKind::ReadErrorLog, 0, Display::ErrorLog, IntervalClass::Once},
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

// The value entry of a scaled quantity and the entry of its scale factor.
struct ScaledEntries {
    std::size_t value;
    std::size_t scaleFactor;
};
ScaledEntries scaledEntries(Quantity quantity);

vetla::protocol::Request pollRequest(const PollRow& row);

// Every entry takes its row's request; callbacks and intervals are the shell's to set.
void setPollRequests(PollEntries& table);

bool holdsResponse(const PollEntry& entry);

// One pass of the poll table: the answer of the pass goes to the entry that asked for it
// (a failure, kind None, blanks it and makes it ask again), old answers expire, and with
// canSend the first entry from the cursor on that needs a read hands out its request.
vetla::protocol::Request pollStep(PollEntries& table, std::uint64_t& cursor, bool canSend,
    const vetla::protocol::Response& response, const vetla::protocol::Request& answered, Microseconds now);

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

// The rule of the scaled display callbacks: with a usable scale factor stored, the value's
// text; a stored scale factor that is not usable (out of -10..10, or another kind) is reset
// so it is read again, and nothing is shown meanwhile.
template <class Tag>
ShownValue scaledEntryText(PollEntries& table, const vetla::protocol::Response& answer)
{
    const ScaledEntries entries = scaledEntries(Tag::quantity);
    const vetla::protocol::Response scaleFactor = table[entries.scaleFactor].response;
    switch (checkScaleFactor(scaleFactor)) {
    case ScaleFactorCheck::Usable:
        return scaledValueText<Tag>(answer, scaleFactorExponent(scaleFactor));
    case ScaleFactorCheck::ReadAgain:
        resetEntry(table, entries.scaleFactor);
        return {};
    case ScaleFactorCheck::Missing:
        return {};
    }
    return {};
}

} // namespace vetla::gui
