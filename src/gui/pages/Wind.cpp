#include "Wind.hpp"

#include "EditorRows.hpp"
#include "PageGrid.hpp"

#include <cstddef>

namespace vetla::gui {

namespace {

constexpr ConverterPairOf deci = &converterPair<Wind::ToRegisterDeci, Wind::FromRegisterDeci>;
constexpr ConverterPairOf one = &converterPair<Wind::ToRegisterOne, Wind::FromRegisterOne>;
constexpr ConverterPairOf windUSol = &converterPair<Wind::ToWindUSol, Wind::FromWindUSol>;

constexpr EditorRange volts{0.1, 6550.0, 0.1};
constexpr EditorRange watts{1.0, 65500.0, 1.0};

// clang-format off
constexpr std::array<SingleRow, Wind::singleCount> singleRows{{
    //  label           unit range              read write conversion  row col
    {{"U_DC_START",    "V", volts,              46,  116, deci},      0, 0},
    {{"U_DC_HIGH",     "V", volts,              51,  121, deci},      0, 1},
    {{"Z_PT1WINDUSOL", "s", {0.16, 20.4, 0.08}, 79,  79,  windUSol},  0, 2},
    {{"P_MAX",         "W", volts,              39,  39,  deci},      0, 3},
}};

// X 0-7, Y 0-7, X 8-15, Y 8-15: point i of a row reads and writes the row's first ids + i.
constexpr std::array<EditorRow, Wind::curveCount> curveRows{{
    // label                  unit range  read write conversion
    {"X 00\u202607 Power",   "W", watts, 80,  167, one},
    {"Y 00\u202607 Voltage", "V", volts, 96,  122, deci},
    {"X 08\u202615 Power",   "W", watts, 88,  175, one},
    {"Y 08\u202615 Voltage", "V", volts, 104, 130, deci},
}};
// clang-format on

} // namespace

Wind::Wind(int x, int y, int width, int height)
    : EditorPage(x, y, width, height)
{
    singles = makeSingles(singleRows, PageGrid(x, y, width));

    caption = new Fl_Box(x, y + 150, width, 45, "WIND_CURVE");

    for (std::size_t index = 0; index < curveCount; ++index) {
        const int row = static_cast<int>(index);
        curves[index] = makeCurve<8>(curveRows[index], x + 5, y + 195 + editorHeight * row, width - 10);
    }
    end();
    editorSet = {singles[0], singles[1], singles[2], singles[3], curves[0], curves[1], curves[2], curves[3]};
}

Wind::~Wind() = default;

} // namespace vetla::gui
