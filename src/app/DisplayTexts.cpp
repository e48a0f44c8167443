// Display texts of the device's answers; see DisplayTexts.hpp.
#include "DisplayTexts.hpp"

#include "protocol/FieldRanges.hpp"

#include <cstdlib>

namespace vetla::gui {

using vetla::protocol::Response;
using vetla::protocol::ResponseKind;

namespace {

// The marker an unsigned word carries when the device reports a value as not available; signed
// forms use -1 instead (see rawReading).
constexpr std::uint16_t notAvailableWord = 0xFFFF;

// Joins a 32-bit answer high word first: word[0] = 0x0001 and word[1] = 0x0002 give 65538.
std::uint32_t longOf(const Response& answer)
{
    return static_cast<std::uint32_t>(answer.word[0]) << 16 | answer.word[1];
}

// The one-byte fields of a vendor answer are shown from the low bytes of their words alone;
// the protocol's checks then judge what is shown.
Response lowBytes(const Response& answer)
{
    // Copies the whole answer and masks every word to its low byte, keeping the kind, so the
    // protocol's checks see the same fields that are shown.
    Response fields = answer;
    for (std::uint16_t& word : fields.word) {
        word = static_cast<std::uint16_t>(word & 0xFF);
    }
    return fields;
}

char digit(unsigned value)
{
    // Takes the value modulo 10, so callers may pass a whole number and get its last digit:
    // digit(123) is '3'.
    return static_cast<char>('0' + value % 10);
}

std::string twoDigits(unsigned value)
{
    // Always two characters: 7 gives "07", and a value above 99 keeps only its last two digits.
    return {digit(value / 10), digit(value)};
}

// A plain count of one word, "----" for the marker.
ShownValue wordText(const Response& answer, const char* unit)
{
    // A word of another kind, or no answer at all, gives an empty text so the box hides.
    if (answer.kind != ResponseKind::Value16) {
        return {};
    }
    if (answer.word[0] == notAvailableWord) {
        return {notAvailable, unit};
    }
    return {std::to_string(answer.word[0]), unit};
}

// The decimal of value / divisor, a full stop, then one digit per place below the divisor.
std::string fixedPoint(unsigned value, unsigned divisor)
{
    // The divisor is expected to be a power of ten. For example, value 1234 with divisor 10 gives
    // "123." and then digit(1234) = '4', so "123.4"; value 987 with divisor 1000 gives "0.987".
    std::string text = std::to_string(value / divisor) + ".";
    for (unsigned place = divisor / 10; place > 0; place /= 10) {
        text.push_back(digit(value / place));
    }
    return text;
}

} // namespace

std::string scaledText(std::int16_t exponent, bool negative, std::uint64_t magnitude)
{
    // A non-negative exponent appends that many zeros: exponent 2 and magnitude 5 give "500".
    if (exponent >= 0) {
        // Magnitudes come from at most 32-bit device numbers, so the signed value always fits.
        const std::int64_t signedValue
            = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return std::to_string(signedValue) + std::string(static_cast<std::size_t>(exponent), '0');
    }
    // A negative exponent prints exactly -exponent decimals: exponent -2 and magnitude 12345 give
    // power 100, then "123." and the digits 4 and 5, so "123.45"; magnitude 5 gives "0.05".
    // Exponents that pass checkScaleFactor go no lower than -10, so power stays within 10^10.
    const unsigned decimals = static_cast<unsigned>(-exponent);
    std::uint64_t power = 1;
    for (unsigned count = 0; count < decimals; ++count) {
        power *= 10;
    }
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / power);
    text.push_back('.');
    for (std::uint64_t place = power / 10; place > 0; place /= 10) {
        text.push_back(static_cast<char>('0' + (magnitude / place) % 10));
    }
    return text;
}

ScaleFactorCheck checkScaleFactor(const Response& scaleFactor)
{
    // None means nothing is stored yet; entryText then shows nothing and does not reset the entry.
    if (scaleFactor.kind == ResponseKind::None) {
        return ScaleFactorCheck::Missing;
    }
    const std::int16_t exponent = scaleFactorExponent(scaleFactor);
    // The word is read as signed, so 0xFFFE is exponent -2; any other kind, or an exponent outside
    // -10..10, is ReadAgain.
    const bool usable = scaleFactor.kind == ResponseKind::Value16 && exponent >= -10 && exponent <= 10;
    return usable ? ScaleFactorCheck::Usable : ScaleFactorCheck::ReadAgain;
}

std::int16_t scaleFactorExponent(const Response& scaleFactor)
{
    return static_cast<std::int16_t>(scaleFactor.word[0]);
}

RawReading rawReading(RawForm form, const Response& answer)
{
    // Only Signed32 takes a Value32 answer; both 16-bit forms take Value16. A mismatch gives
    // State::Nothing.
    const ResponseKind expected = form == RawForm::Signed32 ? ResponseKind::Value32 : ResponseKind::Value16;
    if (answer.kind != expected) {
        return {};
    }
    std::int64_t raw = 0;
    switch (form) {
    case RawForm::Unsigned16:
        // The unsigned marker is tested on the raw word. For the signed forms the same bits read
        // as -1, which the test below catches.
        if (answer.word[0] == notAvailableWord) {
            return {RawReading::State::NotAvailable};
        }
        raw = answer.word[0];
        break;
    case RawForm::Signed16:
        raw = static_cast<std::int16_t>(answer.word[0]);
        break;
    case RawForm::Signed32:
        raw = static_cast<std::int32_t>(longOf(answer));
        break;
    }
    if (raw == -1 && form != RawForm::Unsigned16) {
        return {RawReading::State::NotAvailable};
    }
    // Negation happens in 64 bits, so the lowest 16- or 32-bit value still fits: -32768 gives
    // negative with magnitude 32768.
    return {RawReading::State::Number, raw < 0, static_cast<std::uint64_t>(raw < 0 ? -raw : raw)};
}

ShownValue scaledValueText(RawForm form, const char* unit, const Response& answer, std::int16_t exponent)
{
    const RawReading raw = rawReading(form, answer);
    switch (raw.state) {
    case RawReading::State::Nothing:
        return {};
    case RawReading::State::NotAvailable:
        return {notAvailable, unit};
    case RawReading::State::Number:
        return {scaledText(exponent, raw.negative, raw.magnitude), unit};
    }
    return {};
}

ShownValue temperatureText(const Response& answer)
{
    if (answer.kind != ResponseKind::Value16) {
        return {};
    }
    // The device counts in half degrees below 124 °C: raw 200 gives doubled 48, so "24.0"; raw 251
    // gives doubled -3, so "-1.5". Because 248 is even, raw has the same parity as doubled, and a
    // negative odd raw gives a remainder of -1, which also yields ".5".
    const int raw = static_cast<std::int16_t>(answer.word[0]);
    if (raw == -1) {
        return {notAvailable, degreesCelsius};
    }
    const int doubled = 248 - raw;
    std::string text = doubled < 0 ? "-" : "";
    text += std::to_string(std::abs(doubled) / 2);
    text += raw % 2 == 0 ? ".0" : ".5";
    return {text, degreesCelsius};
}

ShownValue pmaxText(const Response& answer)
{
    if (answer.kind != ResponseKind::Value16) {
        return {};
    }
    if (answer.word[0] == notAvailableWord) {
        return {notAvailable, "W"};
    }
    // Tenths of a watt: word 1234 gives "123.4" W.
    return {fixedPoint(answer.word[0], 10), "W"};
}

ShownValue cosphiText(const Response& answer)
{
    if (answer.kind != ResponseKind::Value16) {
        return {};
    }
    if (answer.word[0] == notAvailableWord) {
        return {notAvailable, nullptr};
    }
    // Thousandths with no unit: word 987 gives "0.987".
    return {fixedPoint(answer.word[0], 1000), nullptr};
}

ShownValue dacText(const Response& answer)
{
    return wordText(answer, nullptr);
}

ShownValue secondsText(const Response& answer)
{
    return wordText(answer, "s");
}

ShownValue uptimeText(const Response& answer)
{
    if (answer.kind != ResponseKind::Value32) {
        return {};
    }
    // The marker is the full 32-bit value; any other value is split into hours, minutes and
    // seconds. For example, 90061 s gives 25 h, 1 min and 1 s, so "25h:01m:01s".
    const std::uint32_t seconds = longOf(answer);
    if (seconds == 0xFFFFFFFF) {
        return {notAvailable, nullptr};
    }
    // Every hour, at least two digits: a counter of 123 hours shows 123h, not 23h.
    const unsigned hours = seconds / 3600;
    const unsigned minutes = seconds % 3600 / 60;
    const std::string hoursText = hours < 100 ? twoDigits(hours) : std::to_string(hours);
    return {hoursText + "h:" + twoDigits(minutes) + "m:" + twoDigits(seconds % 60) + "s", nullptr};
}

ShownValue reductionText(const Response& answer)
{
    // Another kind of answer keeps the "%" unit with an empty text, which operator== treats as
    // different from an empty ShownValue.
    if (answer.kind != ResponseKind::Value16) {
        return {"", "%"};
    }
    const unsigned percent = answer.word[0];
    if (percent == notAvailableWord) {
        return {notAvailable, "%"};
    }
    // Three characters, the leading zeros as spaces; a value above 999 shows all its digits.
    if (percent > 999) {
        return {std::to_string(percent), "%"};
    }
    // The hundreds digit shows only when nonzero, and the tens digit when either place is nonzero:
    // 5 gives "  5", 45 gives " 45" and 100 gives "100".
    const unsigned hundreds = percent / 100 % 10;
    const unsigned tens = percent / 10 % 10;
    std::string text;
    text.push_back(hundreds == 0 ? ' ' : digit(hundreds));
    text.push_back(hundreds == 0 && tens == 0 ? ' ' : digit(tens));
    text.push_back(digit(percent));
    return {text, "%"};
}

ShownValue modulePowerText(const Response& answer)
{
    // The validity check runs on the masked words. The fourth field counts modules at 100 W each,
    // so 4 gives "400" W; an invalid answer shows "0".
    if (answer.kind != ResponseKind::OperatingData3e) {
        return {"", "W"};
    }
    const Response fields = lowBytes(answer);
    const unsigned modules = fields.word[3];
    return {vetla::protocol::isValidOperatingData(fields.word) ? std::to_string(100 * modules) : "0", "W"};
}

ShownValue softwareVersionText(const Response& answer)
{
    if (answer.kind != ResponseKind::Text16) {
        return {};
    }
    return {vetla::protocol::textOf(answer).data(), nullptr};
}

std::optional<std::uint16_t> operatingState(const Response& answer)
{
    // Numbers from operatingStateCount up, or an answer of another kind, give no state.
    if (answer.kind != ResponseKind::Value16 || answer.word[0] >= operatingStateCount) {
        return std::nullopt;
    }
    return answer.word[0];
}

const char* operatingStateName(std::uint16_t state)
{
    static constexpr std::array<const char*, operatingStateCount> names{
        "Starting up",
        "Going to Umin",
        "Trap State One",
        "MPP Track",
        "Sweep",
        "Constant Voltage",
        "Low Sun CV",
        "WIND KL",
        "Trap State Two",
        "BAT Mode",
        "BAT Safety Mode",
        "FRT",
    };
    // Guards callers that pass a number operatingState would have refused; they get an empty name.
    return state < names.size() ? names[state] : "";
}

std::array<char, 3> operatingStateDigits(std::uint16_t state)
{
    // The first character is '1' for every state from 10; the trailing '\0' lets the array be used
    // as a C string.
    return {state < 10 ? ' ' : '1', digit(state % 10), '\0'};
}

std::optional<FactoryTexts> factoryTexts(const Response& answer)
{
    if (answer.kind != ResponseKind::FactoryValues) {
        return std::nullopt;
    }
    // Validation runs on the low bytes, as for the operating data. A failed check still gives
    // texts, the BOM "0" and a zeroed date, rather than no answer.
    const std::optional<vetla::protocol::FactoryValues> values = vetla::protocol::checkFactoryValues(lowBytes(answer));
    if (!values) {
        return FactoryTexts{"0", "00.00.2000"};
    }
    const std::uint8_t bom = values->extra[0];
    return FactoryTexts{
        std::to_string(bom), twoDigits(values->day) + "." + twoDigits(values->month) + ".20" + twoDigits(values->year)};
}

std::optional<bool> relayOn(const Response& answer)
{
    if (answer.kind != ResponseKind::Value32) {
        return std::nullopt;
    }
    // word[1] is the low word of the 32-bit event, given the high-first order used by longOf.
    return (answer.word[1] & 0x0004) == 0;
}

std::optional<StatusLamps> statusLamps(const Response& answer)
{
    if (answer.kind != ResponseKind::Value32) {
        return std::nullopt;
    }
    // The lamps read the low word's bits 0x0002, 0x0008, 0x0010, 0x0040 and 0x0100, in the order
    // of StatusLamps' fields.
    const std::uint16_t flags = answer.word[1];
    return StatusLamps{
        (flags & 0x0002) != 0,
        (flags & 0x0008) != 0,
        (flags & 0x0010) != 0,
        (flags & 0x0040) != 0,
        (flags & 0x0100) != 0,
    };
}

} // namespace vetla::gui
