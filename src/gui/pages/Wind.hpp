// The parameter page of a wind device (device type 5): four single parameters in one row,
// the caption "WIND_CURVE" and the wind characteristic, sixteen points of power (X) and
// voltage (Y) in four rows of eight: X 0-7, Y 0-7, X 8-15, Y 8-15.
//
//   [U_DC_START][U_DC_HIGH][Z_PT1WINDUSOL][P_MAX]
//                 WIND_CURVE
//   [X 00..07 Power                             ]
//   [Y 00..07 Voltage                           ]
//   [X 08..15 Power                             ]
//   [Y 08..15 Voltage                           ]
#pragma once

#include "gui/editors/RegisterWord.hpp"

#include "gui/editors/Curve.hpp"
#include "gui/editors/WriteSingle.hpp"

#include "EditorPage.hpp"

#include <FL/Fl_Box.H>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vetla::gui {

// The editor set: the four single editors, then the four curve rows; the caption is no editor.
class Wind : public EditorPage<8> {
public:
    // Shown value <-> register word, exact double arithmetic in the written order.
    struct ToRegisterDeci {
        std::uint16_t operator()(double value) const { return registerWord(10.0 * value); }
    };
    struct FromRegisterDeci {
        double operator()(std::uint16_t word) const { return word / 10.0; }
    };
    struct ToRegisterOne {
        std::uint16_t operator()(double value) const { return registerWord(value); }
    };
    struct FromRegisterOne {
        double operator()(std::uint16_t word) const { return word; }
    };
    // Seconds in steps of 80 ms.
    struct ToWindUSol {
        std::uint16_t operator()(double value) const { return registerWord(value / 0.08); }
    };
    struct FromWindUSol {
        double operator()(std::uint16_t word) const { return word * 0.08; }
    };

    static constexpr std::size_t singleCount = 4;
    static constexpr std::size_t curveCount = 4;
    static_assert(editorCount == singleCount + curveCount);

    Wind(int x, int y, int width, int height);
    ~Wind() override;

    std::array<WriteSingle*, singleCount> singles{};
    Fl_Box* caption = nullptr;
    std::array<Curve<8>*, curveCount> curves{}; // X 0-7, Y 0-7, X 8-15, Y 8-15
};

} // namespace vetla::gui
