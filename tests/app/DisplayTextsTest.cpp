// Every text the Values and Statices pages show, as tables of answer -> text cases.
#include "DisplayTable.hpp"
#include "support/Answers.hpp"
#include "support/TableRows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vetla::gui::ShownValue;
using vetla::protocol::Response;
using vetla::protocol::ResponseKind;
using vetla::test::answer;
using vetla::test::exception;
using vetla::test::text16;
using vetla::test::value16;
using vetla::test::value32;

// Builds the failure message for a ShownValue comparison. A null unit prints as none, so a missing
// unit stays distinguishable from a unit that is an empty string.
std::string describe(const ShownValue& shown)
{
    // The unit is a C string pointer, so it is checked for null before a std::string is built from
    // it. The text is quoted so that leading spaces, as in the reduction rows, show in the
    // message.
    return "\"" + shown.text + "\" unit " + (shown.unit == nullptr ? "none" : "\"" + std::string(shown.unit) + "\"");
}

// One table row. The formatter under test is called on input, and the result must equal expected
// in both text and unit. The name becomes the instance's test name.
struct TextCase {
    const char* name;
    // A plain function pointer lets every formatter share one row type and one parameterized
    // suite, as long as each takes a Response and returns a ShownValue.
    ShownValue (*text)(const Response&);
    Response input;
    ShownValue expected;
};

using vetla::test::PrintTo;

class DisplayText : public ::testing::TestWithParam<TextCase> { };

TEST_P(DisplayText, IsExact)
{
    // GetParam returns a reference to the current row, so the row is not copied.
    const TextCase& row = GetParam();
    const ShownValue shown = row.text(row.input);
    // describe runs on both sides so that a failing row shows the actual and the expected text and
    // unit side by side.
    EXPECT_EQ(shown, row.expected) << describe(shown) << " instead of " << describe(row.expected);
}

// A shorter name for the degrees unit keeps the temperature rows on one line each.
const char* const celsius = vetla::gui::degreesCelsius;

// The name lambda at the end turns each row's name into the test name, so names must be unique and
// made of letters, digits and underscores. Worked temperature cases: raw 201 gives (248 - 201) / 2
// = 23.5. 0xFFFD read as signed is -3, giving (248 + 3) / 2 = 125.5. 0xFFFF, which is signed -1,
// shows ---- instead of 124.5.
INSTANTIATE_TEST_SUITE_P(Texts, DisplayText,
    ::testing::Values(
        // Temperature: (248 - raw) / 2 with one decimal, raw signed.
        TextCase{"temperature_200", vetla::gui::temperatureText, value16(200), {"24.0", celsius}},
        TextCase{"temperature_201", vetla::gui::temperatureText, value16(201), {"23.5", celsius}},
        TextCase{"temperature_248", vetla::gui::temperatureText, value16(248), {"0.0", celsius}},
        TextCase{"temperature_249", vetla::gui::temperatureText, value16(249), {"-0.5", celsius}},
        TextCase{"temperature_251", vetla::gui::temperatureText, value16(251), {"-1.5", celsius}},
        TextCase{"temperature_minus3", vetla::gui::temperatureText, value16(0xFFFD), {"125.5", celsius}},
        TextCase{"temperature_minus1", vetla::gui::temperatureText, value16(0xFFFF), {"----", celsius}},
        TextCase{"temperature_exception", vetla::gui::temperatureText, exception(), {"", nullptr}},
        // PMAX in tenths of a watt.
        TextCase{"pmax_235", vetla::gui::pmaxText, value16(235), {"23.5", "W"}},
        TextCase{"pmax_7", vetla::gui::pmaxText, value16(7), {"0.7", "W"}},
        TextCase{"pmax_65534", vetla::gui::pmaxText, value16(65534), {"6553.4", "W"}},
        TextCase{"pmax_not_available", vetla::gui::pmaxText, value16(0xFFFF), {"----", "W"}},
        TextCase{"pmax_none", vetla::gui::pmaxText, Response{}, {"", nullptr}},
        // cosPHI in thousandths, always three decimals.
        TextCase{"cosphi_950", vetla::gui::cosphiText, value16(950), {"0.950", nullptr}},
        TextCase{"cosphi_1000", vetla::gui::cosphiText, value16(1000), {"1.000", nullptr}},
        TextCase{"cosphi_12345", vetla::gui::cosphiText, value16(12345), {"12.345", nullptr}},
        TextCase{"cosphi_7", vetla::gui::cosphiText, value16(7), {"0.007", nullptr}},
        TextCase{"cosphi_not_available", vetla::gui::cosphiText, value16(0xFFFF), {"----", nullptr}},
        TextCase{"cosphi_value32", vetla::gui::cosphiText, value32(950), {"", nullptr}},
        // DAC, night shut-down and start delay: plain counts.
        TextCase{"dac_0", vetla::gui::dacText, value16(0), {"0", nullptr}},
        TextCase{"dac_65534", vetla::gui::dacText, value16(65534), {"65534", nullptr}},
        TextCase{"dac_not_available", vetla::gui::dacText, value16(0xFFFF), {"----", nullptr}},
        TextCase{"seconds_120", vetla::gui::secondsText, value16(120), {"120", "s"}},
        TextCase{"seconds_not_available", vetla::gui::secondsText, value16(0xFFFF), {"----", "s"}},
        TextCase{"seconds_exception", vetla::gui::secondsText, exception(), {"", nullptr}},
        // Uptime: every hour, at least two digits.
        TextCase{"uptime_3725", vetla::gui::uptimeText, value32(3725), {"01h:02m:05s", nullptr}},
        TextCase{"uptime_99h59m59s", vetla::gui::uptimeText, value32(359999), {"99h:59m:59s", nullptr}},
        TextCase{"uptime_100h", vetla::gui::uptimeText, value32(360000), {"100h:00m:00s", nullptr}},
        TextCase{
            "uptime_123h04m05s", vetla::gui::uptimeText, value32(123 * 3600 + 4 * 60 + 5), {"123h:04m:05s", nullptr}},
        TextCase{"uptime_0", vetla::gui::uptimeText, value32(0), {"00h:00m:00s", nullptr}},
        TextCase{"uptime_largest", vetla::gui::uptimeText, value32(0xFFFFFFFE), {"1193046h:28m:14s", nullptr}},
        TextCase{"uptime_not_available", vetla::gui::uptimeText, value32(0xFFFFFFFF), {"----", nullptr}},
        TextCase{"uptime_value16", vetla::gui::uptimeText, value16(5), {"", nullptr}},
        // Reduction: three characters, leading zeros as spaces, all digits above 999; the unit
        // stays without an answer.
        TextCase{"reduction_5", vetla::gui::reductionText, value16(5), {"  5", "%"}},
        TextCase{"reduction_50", vetla::gui::reductionText, value16(50), {" 50", "%"}},
        TextCase{"reduction_100", vetla::gui::reductionText, value16(100), {"100", "%"}},
        TextCase{"reduction_0", vetla::gui::reductionText, value16(0), {"  0", "%"}},
        TextCase{"reduction_105", vetla::gui::reductionText, value16(105), {"105", "%"}},
        TextCase{"reduction_999", vetla::gui::reductionText, value16(999), {"999", "%"}},
        TextCase{"reduction_1000", vetla::gui::reductionText, value16(1000), {"1000", "%"}},
        TextCase{"reduction_1050", vetla::gui::reductionText, value16(1050), {"1050", "%"}},
        TextCase{"reduction_65534", vetla::gui::reductionText, value16(65534), {"65534", "%"}},
        TextCase{"reduction_not_available", vetla::gui::reductionText, value16(0xFFFF), {"----", "%"}},
        TextCase{"reduction_none", vetla::gui::reductionText, Response{}, {"", "%"}},
        // Module power: 100 W per module when the operating data are plausible.
        TextCase{"module_power_25", vetla::gui::modulePowerText,
            answer(ResponseKind::OperatingData3e, {0x0100, 2, 4, 25, 0, 0, 0, 0, 0, 0, 1, 3}), {"2500", "W"}},
        TextCase{"module_power_32_low_bytes", vetla::gui::modulePowerText,
            answer(ResponseKind::OperatingData3e, {0, 0x0102, 0x0101, 0x0120, 0, 0, 0, 0, 0, 0, 0x0103, 0x010F}),
            {"3200", "W"}},
        TextCase{"module_power_33", vetla::gui::modulePowerText,
            answer(ResponseKind::OperatingData3e, {0, 2, 4, 33, 0, 0, 0, 0, 0, 0, 1, 3}), {"0", "W"}},
        TextCase{"module_power_word1_3", vetla::gui::modulePowerText,
            answer(ResponseKind::OperatingData3e, {0, 3, 4, 25, 0, 0, 0, 0, 0, 0, 1, 3}), {"0", "W"}},
        TextCase{"module_power_word2_0", vetla::gui::modulePowerText,
            answer(ResponseKind::OperatingData3e, {0, 2, 0, 25, 0, 0, 0, 0, 0, 0, 1, 3}), {"0", "W"}},
        TextCase{"module_power_word2_11", vetla::gui::modulePowerText,
            answer(ResponseKind::OperatingData3e, {0, 2, 11, 25, 0, 0, 0, 0, 0, 0, 1, 3}), {"0", "W"}},
        TextCase{"module_power_word10_4", vetla::gui::modulePowerText,
            answer(ResponseKind::OperatingData3e, {0, 2, 4, 25, 0, 0, 0, 0, 0, 0, 4, 3}), {"0", "W"}},
        TextCase{"module_power_word11_16", vetla::gui::modulePowerText,
            answer(ResponseKind::OperatingData3e, {0, 2, 4, 25, 0, 0, 0, 0, 0, 0, 1, 16}), {"0", "W"}},
        TextCase{"module_power_none", vetla::gui::modulePowerText, Response{}, {"", "W"}},
        // Software version: the text up to its first zero byte, '@' and all.
        TextCase{"version_short", vetla::gui::softwareVersionText, text16("1.0.0"), {"1.0.0", nullptr}},
        TextCase{
            "version_16", vetla::gui::softwareVersionText, text16("ABCDEFGHIJKLMNOP"), {"ABCDEFGHIJKLMNOP", nullptr}},
        TextCase{"version_at", vetla::gui::softwareVersionText, text16("@-> 2.1"), {"@-> 2.1", nullptr}},
        TextCase{"version_empty", vetla::gui::softwareVersionText, text16(""), {"", nullptr}},
        TextCase{
            "version_text32", vetla::gui::softwareVersionText, answer(ResponseKind::Text32, {0x4142}), {"", nullptr}}),
    [](const ::testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

// A value in sign-and-magnitude form with a power-of-ten exponent. Keeping the sign apart from the
// unsigned magnitude lets a row hold -2147483648 without signed overflow.
struct ScaledCase {
    int exponent;
    bool negative;
    std::uint64_t magnitude;
    const char* expected;
};

// A negative exponent gives exactly that many decimals, trailing zeros included: -3 with 1500
// gives -1.500. A positive exponent appends zeros: 10 with 3 gives 3 followed by ten zeros.
// Exponent -1 with magnitude 0 still prints 0.0.
TEST(ScaledValueText, HasExactlyTheDevicesDecimals)
{
    // The rows reach the exponents ±10, the range checkScaleFactor accepts further down, and the
    // magnitudes 2^31 and 2^32 - 1, the largest a 32-bit answer can carry.
    const std::vector<ScaledCase> rows{
        {0, false, 0, "0"},
        {0, false, 230, "230"},
        {0, true, 12, "-12"},
        {0, true, 2147483648, "-2147483648"},
        {1, true, 5, "-50"},
        {2, false, 7, "700"},
        {10, false, 3, "30000000000"},
        {-1, false, 0, "0.0"},
        {-1, false, 5, "0.5"},
        {-2, false, 12345, "123.45"},
        {-3, true, 1500, "-1.500"},
        {-3, false, 7, "0.007"},
        {-5, false, 65535, "0.65535"},
        {-10, false, 1, "0.0000000001"},
        {-10, true, 4294967295, "-0.4294967295"},
    };
    // ScaledValue takes a type argument. toString is tested here with an empty local type, so no
    // quantity or unit takes part in these texts.
    struct Tag { };
    for (const ScaledCase& row : rows) {
        // The exponent is cast because brace initialisation rejects the narrowing from int to
        // std::int16_t.
        const vetla::gui::ScaledValue<Tag> value{static_cast<std::int16_t>(row.exponent), row.negative, row.magnitude};
        // The rows run in a loop rather than as parameters, so the message names the failing row's
        // exponent, sign and magnitude.
        EXPECT_EQ(vetla::gui::toString(value), row.expected)
            << "exponent " << row.exponent << (row.negative ? ", negative " : ", ") << row.magnitude;
    }
}

// Wraps a Quantity value in a type with a static quantity member, the form scaledValueText takes
// as its template argument.
template <vetla::gui::Quantity Q>
struct QuantityTag {
    static constexpr vetla::gui::Quantity quantity = Q;
};

using vetla::gui::Quantity;

// The second argument of scaledValueText is the exponent, here passed directly rather than read
// from a scale-factor answer.
TEST(ScaledValueText, ReadsEachQuantitysRawForm)
{
    using vetla::gui::scaledValueText;
    // Reuses describe so these checks report the same way as the table rows.
    const auto expectShown = [](const ShownValue& shown, const ShownValue& expected) {
        EXPECT_EQ(shown, expected) << describe(shown) << " instead of " << describe(expected);
    };
    // 1234 with exponent -2 gives 12.34, with unit A.
    expectShown(scaledValueText<QuantityTag<Quantity::AcCurrent>>(value16(1234), -2), {"12.34", "A"});
    // AcPower is signed, so 0xFF38 reads as -200. With exponent -1 that gives -20.0.
    expectShown(scaledValueText<QuantityTag<Quantity::AcPower>>(value16(0xFF38), -1), {"-20.0", "W"});
    expectShown(scaledValueText<QuantityTag<Quantity::Frequency>>(value16(5001), -2), {"50.01", "Hz"});
    // 0x00010000 is 65536. The 32-bit answer is read whole, with nothing dropped from the high
    // word.
    expectShown(scaledValueText<QuantityTag<Quantity::EnergyProduction>>(value32(0x00010000), 0), {"65536", "Wh"});
    // The not-available marker is not scaled: -1 of a signed quantity, 0xFFFF of an unsigned one.
    expectShown(scaledValueText<QuantityTag<Quantity::AcPower>>(value16(0xFFFF), -1), {"----", "W"});
    // AcVoltageB is unsigned, so its marker is 0xFFFF. The unit still shows with the marker.
    expectShown(scaledValueText<QuantityTag<Quantity::AcVoltageB>>(value16(0xFFFF), -1), {"----", "V"});
    // PowerFactor has no unit. Its marker is also the full 0xFFFF.
    expectShown(scaledValueText<QuantityTag<Quantity::PowerFactor>>(value16(0xFFFF), -3), {"----", nullptr});
    expectShown(scaledValueText<QuantityTag<Quantity::EnergyProduction>>(value32(0xFFFFFFFF), 0), {"----", "Wh"});
    // Unsigned quantities read 0x8000 and above as large numbers, signed ones as negative.
    expectShown(scaledValueText<QuantityTag<Quantity::DcVoltage>>(value16(0xFFFE), -1), {"6553.4", "V"});
    // DcPower is signed, so the same 0xFFFE that DcVoltage reads as 65534 becomes -2 here.
    expectShown(scaledValueText<QuantityTag<Quantity::DcPower>>(value16(0xFFFE), 0), {"-2", "W"});
    expectShown(scaledValueText<QuantityTag<Quantity::PowerFactor>>(value16(1000), -3), {"1.000", nullptr});
    // 0x80000000 read as signed 32 bits is the most negative value. It prints in full with no
    // overflow.
    expectShown(
        scaledValueText<QuantityTag<Quantity::EnergyProduction>>(value32(0x80000000), 0), {"-2147483648", "Wh"});
    // An answer of another kind shows nothing.
    expectShown(scaledValueText<QuantityTag<Quantity::EnergyProduction>>(value16(5), 0), {"", nullptr});
    // Both an exception and an empty Response give no text and no unit, unlike the reduction and
    // module power texts, which keep their unit.
    expectShown(scaledValueText<QuantityTag<Quantity::AcCurrent>>(exception(), 0), {"", nullptr});
    expectShown(scaledValueText<QuantityTag<Quantity::AcCurrent>>(Response{}, 0), {"", nullptr});
}

TEST(ScaleFactor, IsUsableFromMinusTenToTen)
{
    using vetla::gui::checkScaleFactor;
    using vetla::gui::ScaleFactorCheck;
    // -10 travels as its 16-bit two's-complement form. The check reads the word as signed, so both
    // ends of -10..10 pass.
    EXPECT_EQ(checkScaleFactor(value16(static_cast<std::uint16_t>(-10))), ScaleFactorCheck::Usable);
    EXPECT_EQ(checkScaleFactor(value16(10)), ScaleFactorCheck::Usable);
    EXPECT_EQ(checkScaleFactor(value16(0)), ScaleFactorCheck::Usable);
    EXPECT_EQ(checkScaleFactor(value16(11)), ScaleFactorCheck::ReadAgain);
    EXPECT_EQ(checkScaleFactor(value16(static_cast<std::uint16_t>(-11))), ScaleFactorCheck::ReadAgain);
    // 0x8000 reads as -32768, far below -10. It is therefore refused even though it is a valid
    // 16-bit answer.
    EXPECT_EQ(checkScaleFactor(value16(0x8000)), ScaleFactorCheck::ReadAgain);
    // Three outcomes: a usable word; any answer that is not a fitting 16-bit value, which asks
    // again; and no answer at all, which is Missing.
    EXPECT_EQ(checkScaleFactor(value32(0)), ScaleFactorCheck::ReadAgain);
    EXPECT_EQ(checkScaleFactor(exception()), ScaleFactorCheck::ReadAgain);
    EXPECT_EQ(checkScaleFactor(Response{}), ScaleFactorCheck::Missing);
    // scaleFactorExponent reads the same word as signed, so 0xFFFD becomes -3.
    EXPECT_EQ(vetla::gui::scaleFactorExponent(value16(static_cast<std::uint16_t>(-3))), -3);
}

TEST(OperatingState, NamesAndDigitsForZeroToEleven)
{
    // Indexed by state number. The loop below compares names[state] with the name for that state.
    const std::vector<std::string> names{"Starting up", "Going to Umin", "Trap State One", "MPP Track", "Sweep",
        "Constant Voltage", "Low Sun CV", "WIND KL", "Trap State Two", "BAT Mode", "BAT Safety Mode", "FRT"};
    for (std::uint16_t state = 0; state < 12; ++state) {
        // ASSERT stops the test on the first state that is not read back, before its name would be
        // compared.
        ASSERT_EQ(vetla::gui::operatingState(value16(state)), state);
        EXPECT_EQ(vetla::gui::operatingStateName(state), names[state]);
    }
    // The digits come as a character buffer, right-aligned to two places with a space before
    // single digits.
    EXPECT_STREQ(vetla::gui::operatingStateDigits(0).data(), " 0");
    EXPECT_STREQ(vetla::gui::operatingStateDigits(3).data(), " 3");
    EXPECT_STREQ(vetla::gui::operatingStateDigits(9).data(), " 9");
    EXPECT_STREQ(vetla::gui::operatingStateDigits(10).data(), "10");
    EXPECT_STREQ(vetla::gui::operatingStateDigits(11).data(), "11");
    // 12 is the first state outside the names, so it yields nullopt, as does the marker 0xFFFF. A
    // 32-bit answer is refused even for a valid number.
    EXPECT_EQ(vetla::gui::operatingState(value16(12)), std::nullopt);
    EXPECT_EQ(vetla::gui::operatingState(value16(0xFFFF)), std::nullopt);
    EXPECT_EQ(vetla::gui::operatingState(value32(3)), std::nullopt);
}

TEST(FactoryValues, DateAndBomOrZerosWhenTheDateIsNotValid)
{
    using vetla::gui::FactoryTexts;
    // Every row uses the same first word. Day, month, year and BOM follow in that order as 16-bit
    // words.
    const auto factory = [](std::uint16_t day, std::uint16_t month, std::uint16_t year, std::uint16_t bom) {
        return answer(ResponseKind::FactoryValues, {0x0102, day, month, year, bom});
    };
    // FactoryTexts holds the BOM text first, then the date. The year byte 21 prints as 2021, with
    // two-digit day and month.
    EXPECT_EQ(vetla::gui::factoryTexts(factory(7, 3, 21, 2)), (FactoryTexts{"2", "07.03.2021"}));
    EXPECT_EQ(vetla::gui::factoryTexts(factory(31, 12, 99, 255)), (FactoryTexts{"255", "31.12.2099"}));
    // Year 0 gives 2000, so 0 is a valid year, and BOM 0 prints as 0.
    EXPECT_EQ(vetla::gui::factoryTexts(factory(1, 1, 0, 0)), (FactoryTexts{"0", "01.01.2000"}));
    // Only the low bytes count.
    EXPECT_EQ(vetla::gui::factoryTexts(factory(0x0107, 0x0203, 0x0315, 0x0402)), (FactoryTexts{"2", "07.03.2021"}));
    // An invalid month zeroes both the BOM and the date. The texts become 0 and 00.00.2000 rather
    // than nullopt, which only a non-value answer gives.
    EXPECT_EQ(vetla::gui::factoryTexts(factory(7, 13, 21, 2)), (FactoryTexts{"0", "00.00.2000"}));
    EXPECT_EQ(vetla::gui::factoryTexts(factory(0, 3, 21, 2)), (FactoryTexts{"0", "00.00.2000"}));
    // Day 32 is refused, as is day 0 on the line above. These rows do not try a day that is too
    // late for its particular month.
    EXPECT_EQ(vetla::gui::factoryTexts(factory(32, 3, 21, 2)), (FactoryTexts{"0", "00.00.2000"}));
    EXPECT_EQ(vetla::gui::factoryTexts(factory(7, 0, 21, 2)), (FactoryTexts{"0", "00.00.2000"}));
    // Year 100 is refused, so the years shown run from 2000 to 2099.
    EXPECT_EQ(vetla::gui::factoryTexts(factory(7, 3, 100, 2)), (FactoryTexts{"0", "00.00.2000"}));
    EXPECT_EQ(vetla::gui::factoryTexts(exception()), std::nullopt);
}

TEST(StatusFlags, LampsFromTheLowWordOfValue32Only)
{
    using vetla::gui::StatusLamps;
    // The relay is on when bit 2 (0x0004) is clear. The test is inverted, so an all-zero word
    // means on.
    EXPECT_EQ(vetla::gui::relayOn(value32(0)), true);
    EXPECT_EQ(vetla::gui::relayOn(value32(0x0004)), false);
    // The low word 0xFFFB has bit 2 clear, so the relay reads on even though the high word has
    // every other bit set.
    EXPECT_EQ(vetla::gui::relayOn(value32(0xFFFB'FFFB)), true); // the high word does not count
    // A 16-bit answer gives nullopt even for 0. Only a 32-bit answer counts.
    EXPECT_EQ(vetla::gui::relayOn(value16(0)), std::nullopt);
    EXPECT_EQ(vetla::gui::relayOn(exception()), std::nullopt);

    // Each lamp has one bit, in field order: 0x0002, 0x0008, 0x0010, 0x0040, 0x0100.
    EXPECT_EQ(vetla::gui::statusLamps(value32(0x0002)), (StatusLamps{true, false, false, false, false}));
    EXPECT_EQ(vetla::gui::statusLamps(value32(0x0008)), (StatusLamps{false, true, false, false, false}));
    EXPECT_EQ(vetla::gui::statusLamps(value32(0x0010)), (StatusLamps{false, false, true, false, false}));
    EXPECT_EQ(vetla::gui::statusLamps(value32(0x0040)), (StatusLamps{false, false, false, true, false}));
    EXPECT_EQ(vetla::gui::statusLamps(value32(0x0100)), (StatusLamps{false, false, false, false, true}));
    // 0xFEA5 is 0xFFFF with exactly the five lamp bits cleared, 0xFFFF ^ 0x015A. It checks that no
    // other bit, the relay bit included, lights a lamp.
    EXPECT_EQ(vetla::gui::statusLamps(value32(0xFFFF'FEA5)), (StatusLamps{})); // every other bit set
    EXPECT_EQ(vetla::gui::statusLamps(exception()), std::nullopt);
}

} // namespace
