// What the trend remembers: for each trended quantity of the Values page a ring of points,
// taken from the texts its boxes show (so the trend, the page and the CSV log agree), and a
// ring of status lamp changes. The rings are made once: 8 hours of points at the fastest
// refresh (1 s) per quantity, whatever the program's running time. No FLTK.
#pragma once

#include "gui/pages/ValueBoxes.hpp"
#include "gui/trend/TrendRing.hpp"
#include "gui/trend/TrendView.hpp"
#include "protocol/Time.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vetla::gui {

struct TrendQuantity {
    const char* name; // the label of its box on the Values page
    const char* unit; // "" for the operating state
    std::size_t box;  // a liveValue index
};

inline constexpr std::array<TrendQuantity, 8> trendQuantities{{
    {"AC Power", "W", liveValue::acPower},
    {"DC Power (est.)", "W", liveValue::dcPower},
    {"DC Voltage", "V", liveValue::dcVoltage},
    {"AC Voltage", "V", liveValue::acVoltage},
    {"Frequency", "Hz", liveValue::frequency},
    {"Temp",
        "\xC2\xB0"
        "C",
        liveValue::temperature},
    {"Energy", "Wh", liveValue::energy},
    {"Op.State", "", liveValue::operatingStateNumber},
}};
inline constexpr std::size_t trendQuantityCount = trendQuantities.size();

// The quantity shown in a box of the Values page; nothing for a box the trend does not keep.
std::optional<std::size_t> trendQuantityOfBox(std::size_t box);

// The number a box shows: nothing for an empty text (no answer) or "----" (not available).
// Spaces around it are allowed (the operating state's " 3").
std::optional<double> shownNumber(std::string_view text);

// The lamps, named as on the Values page (statusLed indices).
inline constexpr std::array<const char*, statusLed::count> trendLampNames{
    "RELAY ON", "UAC OK", "FREQ OK", "WR WORKING", "PMAX Active"};

struct LampMark {
    vetla::protocol::Microseconds at = 0;
    std::uint8_t lamp = 0; // a statusLed index
    bool lit = false;      // the lamp's state from then on
};

class TrendRecord {
public:
    // 8 hours at the 1 s refresh.
    static constexpr std::size_t pointsPerQuantity = 8 * 3600;
    static constexpr std::size_t lampMarkCapacity = 4096;

    TrendRecord();

    // The quantity's box showed this text at `at`. Returns whether a point was stored: a gap
    // after a gap adds nothing.
    bool recordShown(std::size_t quantity, vetla::protocol::Microseconds at, std::string_view text);
    bool record(std::size_t quantity, vetla::protocol::Microseconds at, std::optional<double> value);
    // A lamp's state at `at` (nothing: unknown). A known state that differs from the lamp's last
    // known one is a mark; an unknown state is none, and the first known state is none either.
    // Returns whether a mark was stored.
    bool recordLamp(std::size_t lamp, vetla::protocol::Microseconds at, std::optional<bool> lit);

    const TrendRing& points(std::size_t quantity) const { return rings[quantity]; }
    const Ring<LampMark>& lampMarks() const { return marks; }
    // The time of the newest point or mark; 0 before the first.
    vetla::protocol::Microseconds latest() const { return newest; }
    // Counts every stored point and mark, so a viewer knows when something arrived.
    std::uint64_t changes() const { return changeCount; }
    // The memory all rings hold, full or not.
    std::size_t boundBytes() const;

    // Wall-clock microseconds since 1970 minus the record's time, for clock times.
    vetla::protocol::Microseconds clockOffset = 0;

private:
    std::array<TrendRing, trendQuantityCount> rings;
    Ring<LampMark> marks{lampMarkCapacity};
    std::array<std::optional<bool>, statusLed::count> lastKnownLamps{};
    vetla::protocol::Microseconds newest = 0;
    std::uint64_t changeCount = 0;
};

// The clock time a person reads for a record time, local: "2026-12-16 06:40:01.250", or with
// withDate false and withMillis false "06:40:01".
std::string trendClockText(vetla::protocol::Microseconds wallClock, bool withDate, bool withMillis);
// A value as the data file writes it: the shortest text that reads back as the same number.
std::string trendValueText(double value);

// The data file: a header line "Time;Quantity;Value;Unit", then one line per point of the
// shown quantities inside the range, in time order (for equal times in quantity order); a gap
// has an empty value. Lines end with '\n'.
std::string trendCsv(const TrendRecord& record, TimeRange range, const std::array<bool, trendQuantityCount>& shown);

} // namespace vetla::gui
