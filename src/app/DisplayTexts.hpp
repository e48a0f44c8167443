// What the monitoring pages show for a device answer, as pure functions: each takes the
// Response of a poll entry and returns the text (and unit) or lamp states, so the shell's
// display callbacks only hand the result to a widget. No FLTK here.
//
// Conventions: an empty text means "no answer" (the value box hides); "----" means the device
// reports the value as not available (0xFFFF, 0xFFFFFFFF, or -1 for signed quantities).
#pragma once

#include "protocol/Response.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vetla::gui {

// A device number: magnitude x 10^exponent, negated when negative. One type per quantity tag;
// all share one text form.
template <class Quantity>
struct ScaledValue {
    std::int16_t exponent = 0;
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// The text form: no rounding, no grouping, always a full stop, exactly -exponent decimals.
std::string scaledText(std::int16_t exponent, bool negative, std::uint64_t magnitude);

template <class Quantity>
std::string toString(const ScaledValue<Quantity>& value)
{
    return scaledText(value.exponent, value.negative, value.magnitude);
}

struct ShownValue {
    std::string text;
    const char* unit = nullptr; // a static string or none

    friend bool operator==(const ShownValue& left, const ShownValue& right)
    {
        const std::string_view leftUnit = left.unit == nullptr ? "" : left.unit;
        const std::string_view rightUnit = right.unit == nullptr ? "" : right.unit;
        return left.text == right.text && (left.unit == nullptr) == (right.unit == nullptr) && leftUnit == rightUnit;
    }
};

inline constexpr const char* notAvailable = "----";
inline constexpr const char* degreesCelsius = "\xC2\xB0"
                                              "C";

// How the value's register is read: one unsigned or signed word, or a signed 32-bit number
// (high word first).
enum class RawForm : std::uint8_t { Unsigned16, Signed16, Signed32 };

// A scale factor answer is usable when it is a Value16 from -10 to 10; any other stored
// answer must be read again.
enum class ScaleFactorCheck : std::uint8_t { Usable, ReadAgain, Missing };
ScaleFactorCheck checkScaleFactor(const vetla::protocol::Response& scaleFactor);
std::int16_t scaleFactorExponent(const vetla::protocol::Response& scaleFactor); // only when Usable

// The raw value of a scaled quantity's answer: nothing for an answer of another kind, the
// not-available marker, or a signed number as sign and magnitude.
struct RawReading {
    enum class State : std::uint8_t { Nothing, NotAvailable, Number };
    State state = State::Nothing;
    bool negative = false;
    std::uint64_t magnitude = 0;
};
RawReading rawReading(RawForm form, const vetla::protocol::Response& answer);

// A scaled value's text with a usable scale factor: nothing for an answer of another kind,
// "----" for the not-available marker, else toString of the number, with the unit.
ShownValue scaledValueText(
    RawForm form, const char* unit, const vetla::protocol::Response& answer, std::int16_t exponent);

ShownValue temperatureText(const vetla::protocol::Response& answer); // (248 - raw) / 2 in degrees
ShownValue pmaxText(const vetla::protocol::Response& answer);        // tenths of a watt
ShownValue cosphiText(const vetla::protocol::Response& answer);      // thousandths
ShownValue dacText(const vetla::protocol::Response& answer);
ShownValue secondsText(const vetla::protocol::Response& answer); // night shut-down and start delay
ShownValue uptimeText(const vetla::protocol::Response& answer);  // "HHh:MMm:SSs", hours modulo 100
ShownValue reductionText(const vetla::protocol::Response& answer);
ShownValue modulePowerText(const vetla::protocol::Response& answer);
ShownValue softwareVersionText(const vetla::protocol::Response& answer);

// Operating states 0..11; nothing for any other number or answer.
inline constexpr std::size_t operatingStateCount = 12;
std::optional<std::uint16_t> operatingState(const vetla::protocol::Response& answer);
const char* operatingStateName(std::uint16_t state);
std::array<char, 3> operatingStateDigits(std::uint16_t state); // " 3", "11"

struct FactoryTexts {
    std::string bom;
    std::string productionDate; // "DD.MM.20YY", "00.00.2000" when the date is not valid

    friend bool operator==(const FactoryTexts&, const FactoryTexts&) = default;
};
std::optional<FactoryTexts> factoryTexts(const vetla::protocol::Response& answer);

// "RELAY ON" is lit while the relay-open bit of event 1 is clear; nothing without a Value32.
std::optional<bool> relayOn(const vetla::protocol::Response& answer);

struct StatusLamps {
    bool gridVoltageOk = false;   // "UAC OK"
    bool frequencyOk = false;     // "FREQ OK"
    bool inverterWorking = false; // "WR WORKING"
    bool pmaxActive = false;      // "PMAX Active"
    bool constantVoltage = false; // "CV MODE" (Commands page)

    friend bool operator==(const StatusLamps&, const StatusLamps&) = default;
};
std::optional<StatusLamps> statusLamps(const vetla::protocol::Response& answer);

} // namespace vetla::gui
