// The display table: one row per poll entry that is shown, saying where its answer goes and how
// its text is made. A scaled value names its scale-factor entry, the raw form of its register
// and its unit; any other text names the function that makes it. The shell's one display
// function (Shell::showAnswer) reads the row, so a new value on the screen is a row here and
// its box on the page. No FLTK here.
#pragma once

#include "DisplayTexts.hpp"
#include "PollTable.hpp"
#include "gui/pages/ValueBoxes.hpp"
#include "protocol/Response.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vetla::gui {

// Where an answer goes.
enum class DisplayTarget : std::uint8_t {
    LiveValue,        // a value box of the Values page (`box` a liveValue index)
    Phase,            // the Values page's AC voltage box, phase `box` (0 to 2)
    StaticValue,      // a value box of the Statices page (`box` a staticValue index)
    OperatingState,   // the Values page's two "Op.State" boxes
    RelayLamps,       // "RELAY ON" on the Values page and on the Commands page
    StatusLamps,      // the Values page's four status lamps, then "CV MODE" on the Commands page
    FactoryValues,    // "BOM" and "Production Date" on the Statices page
    PageAvailability, // the DER type: which parameter page is shown
    ErrorLog,         // the Error page, which judges every answer itself
};

// The scale-factor entry of a value read without one.
inline constexpr std::size_t noScaleFactor = pollEntryCount;

struct DisplayRow {
    std::size_t entry;
    std::size_t scaleFactor;                              // noScaleFactor: not scaled
    RawForm raw;                                          // scaled values only
    const char* unit;                                     // scaled values only
    ShownValue (*text)(const vetla::protocol::Response&); // a text not scaled; nullptr for lamps and the rest
    DisplayTarget target;
    std::size_t box; // LiveValue, Phase and StaticValue only
};

namespace displayRow {
constexpr DisplayRow scaled(
    std::size_t entry, std::size_t scaleFactor, RawForm raw, const char* unit, DisplayTarget target, std::size_t box)
{
    return {entry, scaleFactor, raw, unit, nullptr, target, box};
}
constexpr DisplayRow text(
    std::size_t entry, ShownValue (*text)(const vetla::protocol::Response&), DisplayTarget target, std::size_t box)
{
    return {entry, noScaleFactor, RawForm::Unsigned16, nullptr, text, target, box};
}
constexpr DisplayRow other(std::size_t entry, DisplayTarget target)
{
    return {entry, noScaleFactor, RawForm::Unsigned16, nullptr, nullptr, target, 0};
}
} // namespace displayRow

// In entry order; the scale factors and entry 27 are shown by no row.
inline constexpr std::array<DisplayRow, 26> displayRows{{
    displayRow::other(0, DisplayTarget::PageAvailability),
    displayRow::text(1, reductionText, DisplayTarget::StaticValue, staticValue::reduction),
    displayRow::other(2, DisplayTarget::FactoryValues),
    displayRow::text(3, modulePowerText, DisplayTarget::StaticValue, staticValue::modulePower),
    displayRow::text(4, softwareVersionText, DisplayTarget::StaticValue, staticValue::softwareVersion),
    displayRow::scaled(6, 5, RawForm::Unsigned16, "A", DisplayTarget::LiveValue, liveValue::acCurrent),
    displayRow::scaled(8, 7, RawForm::Unsigned16, "V", DisplayTarget::Phase, 0),
    displayRow::scaled(9, 7, RawForm::Unsigned16, "V", DisplayTarget::Phase, 1),
    displayRow::scaled(10, 7, RawForm::Unsigned16, "V", DisplayTarget::Phase, 2),
    displayRow::scaled(12, 11, RawForm::Signed16, "W", DisplayTarget::LiveValue, liveValue::acPower),
    displayRow::scaled(14, 13, RawForm::Unsigned16, "Hz", DisplayTarget::LiveValue, liveValue::frequency),
    displayRow::scaled(16, 15, RawForm::Signed16, nullptr, DisplayTarget::LiveValue, liveValue::powerFactorTarget),
    displayRow::text(17, cosphiText, DisplayTarget::LiveValue, liveValue::cosphi),
    displayRow::text(18, dacText, DisplayTarget::LiveValue, liveValue::dac),
    displayRow::other(19, DisplayTarget::RelayLamps),
    displayRow::other(20, DisplayTarget::StatusLamps),
    displayRow::scaled(22, 21, RawForm::Signed32, "Wh", DisplayTarget::LiveValue, liveValue::energy),
    displayRow::scaled(24, 23, RawForm::Unsigned16, "V", DisplayTarget::LiveValue, liveValue::dcVoltage),
    displayRow::scaled(26, 25, RawForm::Signed16, "W", DisplayTarget::LiveValue, liveValue::dcPower),
    displayRow::text(28, temperatureText, DisplayTarget::LiveValue, liveValue::temperature),
    displayRow::text(29, pmaxText, DisplayTarget::LiveValue, liveValue::pmax),
    displayRow::text(30, secondsText, DisplayTarget::LiveValue, liveValue::nightShutdown),
    displayRow::text(31, secondsText, DisplayTarget::LiveValue, liveValue::startCountdown),
    displayRow::text(32, uptimeText, DisplayTarget::LiveValue, liveValue::uptime),
    displayRow::other(33, DisplayTarget::OperatingState),
    displayRow::other(34, DisplayTarget::ErrorLog),
}};

// The row that shows an entry; nullptr for an entry that is not shown.
constexpr const DisplayRow* displayRowFor(std::size_t entry)
{
    for (const DisplayRow& row : displayRows) {
        if (row.entry == entry) {
            return &row;
        }
    }
    return nullptr;
}

constexpr bool displayRowsHold()
{
    for (std::size_t index = 0; index < displayRows.size(); ++index) {
        const DisplayRow& row = displayRows[index];
        const bool inOrder = index == 0 || displayRows[index - 1].entry < row.entry;
        // A scale factor is read before its value and is itself shown by no row.
        const bool scaleFactorFirst = row.scaleFactor == noScaleFactor
            || (row.scaleFactor < row.entry && displayRowFor(row.scaleFactor) == nullptr);
        if (row.entry >= pollEntryCount || !inOrder || !scaleFactorFirst) {
            return false;
        }
    }
    return true;
}
static_assert(displayRowsHold());

// A value box's text for an answer of the row's entry. A scaled value shows with a usable scale
// factor stored; a stored scale factor that is not usable (out of -10..10, or another kind) is
// reset so it is read again, and nothing is shown meanwhile.
inline ShownValue entryText(const DisplayRow& row, PollEntries& table, const vetla::protocol::Response& answer)
{
    if (row.scaleFactor == noScaleFactor) {
        return row.text != nullptr ? row.text(answer) : ShownValue{};
    }
    const vetla::protocol::Response scaleFactor = table[row.scaleFactor].response;
    switch (checkScaleFactor(scaleFactor)) {
    case ScaleFactorCheck::Usable:
        return scaledValueText(row.raw, row.unit, answer, scaleFactorExponent(scaleFactor));
    case ScaleFactorCheck::ReadAgain:
        resetEntry(table, row.scaleFactor);
        return {};
    case ScaleFactorCheck::Missing:
        return {};
    }
    return {};
}

// The quantities the window names by a tag of its own, and the entry each is read from.
enum class Quantity : std::uint8_t {
    AcCurrent,
    AcPower,
    AcVoltageA,
    AcVoltageB,
    AcVoltageC,
    Frequency,
    PowerFactor,
    EnergyProduction,
    DcVoltage,
    DcPower,
};
inline constexpr std::array<std::size_t, 10> quantityEntries{6, 12, 8, 9, 10, 14, 16, 22, 24, 26};
constexpr std::size_t quantityEntry(Quantity quantity)
{
    return quantityEntries[static_cast<std::size_t>(quantity)];
}

// The same for a quantity tag (Tag::quantity): its value's text with a usable scale factor,
// and its entry's text by the rule above.
template <class Tag>
ShownValue scaledValueText(const vetla::protocol::Response& answer, std::int16_t exponent)
{
    const DisplayRow& row = *displayRowFor(quantityEntry(Tag::quantity));
    return scaledValueText(row.raw, row.unit, answer, exponent);
}
template <class Tag>
ShownValue scaledEntryText(PollEntries& table, const vetla::protocol::Response& answer)
{
    return entryText(*displayRowFor(quantityEntry(Tag::quantity)), table, answer);
}

} // namespace vetla::gui
