/*
 * Builds the battery parameter page from two constant tables. Each single row gives label, unit,
 * range, read and write registers, conversion and grid cell, and each curve row gives the same for
 * a whole curve. The constructor places the singles on the page grid and the curves below them. It
 * then lists all eighteen editors in the page's editor set, singles first and curves in member
 * order.
 */
#include "Battery.hpp"

#include "EditorRows.hpp"
#include "PageGrid.hpp"

#include <cstddef>

namespace vetla::gui {

namespace {

// Each constant picks one of the header's To/From pairs. With deci, word 123 shows as 12.3 V, and
// 12.3 turns back into 10 × 12.3 = 123.00000000000001, which registerWord takes as 123.
constexpr ConverterPairOf deci = &converterPair<Battery::ToRegisterDeci, Battery::FromRegisterDeci>;
constexpr ConverterPairOf register256 = &converterPair<Battery::ToRegister256, Battery::FromRegister256>;
constexpr ConverterPairOf usolBatFilt = &converterPair<Battery::ToUsolBatFilt, Battery::FromUsolBatFilt>;
constexpr ConverterPairOf percent3x = &converterPair<Battery::ToRegister3x, Battery::FromRegister3x>;
constexpr ConverterPairOf usolCorKl = &converterPair<Battery::ToUsolCorKl, Battery::FromUsolCorKl>;

// clang-format off
constexpr std::array<SingleRow, Battery::singleCount> singleRows{{
    //  label          unit  min  max     step   read write conversion   row col
    {{"UDCLOW",        "V", {0.1, 6550.0, 0.1},  50,  120, deci},        0, 0},
    {{"UDCSTART",      "V", {0.1, 6550.0, 0.1},  46,  116, deci},        0, 1},
    {{"MODUS",         "",  {0,   255.0,  1.0},  43,  43,  register256}, 0, 2},
    {{"PMAX",          "W", {0.1, 6550.0, 0.1},  39,  39,  deci},        0, 3},
    {{"UMIN_ext",      "V", {0.1, 6550.0, 0.1},  44,  115, deci},        1, 0},
    {{"Z_usolbatfilt", "s", {0,   0.5,    0.02}, 112, 112, usolBatFilt}, 1, 1},
    {{"usolbaterr",    "V", {0.1, 6550.0, 0.1},  48,  118, deci},        1, 2},
    {{"USOLBAT",       "V", {0.1, 6550.0, 0.1},  47,  117, deci},        1, 3},
    {{"UMAX_ext",      "V", {0.1, 6550.0, 0.1},  45,  114, deci},        2, 0},
    {{"S_BIOFF",       "",  {0,   2.0,    1.0},  52,  52,  register256}, 2, 1},
    {{"pmaxerr",       "W", {0.1, 6550.0, 0.1},  113, 113, deci},        2, 2},
    {{"PMAXcharge",    "W", {0.1, 6550.0, 0.1},  42,  42,  deci},        2, 3},
    {{"UDCHIGH",       "V", {0.1, 6550.0, 0.1},  51,  121, deci},        3, 0},
}};
// clang-format on

// The correction Y points span words 0 to 255 around the middle 127.5.
constexpr double correctionLimit = 127.5 * 0.062055;
// The percent range maps to words 0 to 200 through the offset of 100. correctionVolts steps one
// word at a time and ends at ±7.9120125 V, which ToUsolCorKl turns into words 0 and 255.
constexpr EditorRange percent{-100.0, 100.0, 1.0};
constexpr EditorRange volts{0.1, 6550.0, 0.1};
constexpr EditorRange dac{1.0, 255.0, 1.0};
constexpr EditorRange correctionVolts{-correctionLimit, correctionLimit, 0.062055};

// The curves in member order: the two of the 0 to 10 V input, the correction X row and the
// two correction Y rows.
// clang-format off
constexpr std::array<EditorRow, 5> curveRows{{
    // label                                                unit       range            read write conversion
    {"Ext10V_RED    [0.5V  |  5.0V  |  9.5V] % from PMAX", "%",       percent,         151, 151, percent3x},
    {"Ext10V_CV    [0.5V  |  5.0V  |  9.5V]",              "V",       volts,           154, 138, deci},
    {"UsolCor_KL    X 0\u20269",                           "DAC",     dac,             157, 157, register256},
    {"UsolCor_KL    Y 0\u20264",                           "\u0394V", correctionVolts, 141, 141, usolCorKl},
    {"UsolCor_KL    Y 5\u20269",                           "\u0394V", correctionVolts, 146, 146, usolCorKl},
}};
// clang-format on

} // namespace

Battery::Battery(int x, int y, int width, int height)
    : EditorPage(x, y, width, height)
{
    singles = makeSingles(singleRows, PageGrid(x, y, width));

    // Three 5-pixel gaps share the width. At a width of 800 the half width is 392, so the two
    // curves span x+5 to x+397 and x+402 to x+794.
    const int halfWidth = (width - 15) / 2;
    reductionCurve = makeCurve<3>(curveRows[0], x + 5, y + 260, halfWidth);
    constantVoltageCurve = makeCurve<3>(curveRows[1], x + halfWidth + 10, y + 260, halfWidth);

    // The full-width rows keep 5 pixels at each side and stand 65 pixels apart.
    const int rowWidth = width - 10;
    correctionX = makeCurve<10>(curveRows[2], x + 5, y + 325, rowWidth);
    correctionY[0] = makeCurve<5>(curveRows[3], x + 5, y + 390, rowWidth);
    correctionY[1] = makeCurve<5>(curveRows[4], x + 5, y + 455, rowWidth);
    end();

    // Thirteen singles and five curves fill the 18 slots of the editor set exactly, singles first.
    std::size_t next = 0;
    for (WriteSingle* single : singles) {
        editorSet[next++] = single;
    }
    editorSet[next++] = reductionCurve;
    editorSet[next++] = constantVoltageCurve;
    editorSet[next++] = correctionX;
    editorSet[next++] = correctionY[0];
    editorSet[next++] = correctionY[1];
}

Battery::~Battery() = default;

} // namespace vetla::gui
