// The parameter page of a battery device (device type 82): thirteen single parameters in a
// grid of four columns, the two three-point curves of the external 0 to 10 V input
// (power reduction and constant-voltage set point, at 0.5 V, 5.0 V and 9.5 V) and the
// ten-point voltage correction characteristic as one row of X values and two rows of Y
// values.
//
//   [UDCLOW      ][UDCSTART     ][MODUS     ][PMAX      ]
//   [UMIN_ext    ][Z_usolbatfilt][usolbaterr][USOLBAT   ]
//   [UMAX_ext    ][S_BIOFF      ][pmaxerr   ][PMAXcharge]
//   [UDCHIGH     ]
//   [Ext10V_RED               ][Ext10V_CV               ]
//   [UsolCor_KL X 0..9                                  ]
//   [UsolCor_KL Y 0..4                                  ]
//   [UsolCor_KL Y 5..9                                  ]
#pragma once

#include "gui/editors/RegisterWord.hpp"

#include "gui/editors/Curve.hpp"
#include "gui/editors/WriteSingle.hpp"

#include "EditorPage.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vetla::gui {

// The editor set: the thirteen single editors, the two Ext10V curves, the correction X row and
// the two correction Y rows.
class Battery : public EditorPage<18> {
public:
    // Shown value <-> register word, exact double arithmetic in the written order.
    struct ToRegisterDeci {
        std::uint16_t operator()(double value) const { return registerWord(10.0 * value); }
    };
    struct FromRegisterDeci {
        double operator()(std::uint16_t word) const { return word / 10.0; }
    };
    struct ToRegister256 {
        std::uint16_t operator()(double value) const { return registerWord(value); }
    };
    struct FromRegister256 {
        double operator()(std::uint16_t word) const { return word; }
    };
    // Percent of PMAX, stored with an offset of 100.
    struct ToRegister3x {
        std::uint16_t operator()(double value) const { return registerWord(100.0 + value); }
    };
    struct FromRegister3x {
        double operator()(std::uint16_t word) const { return word - 100.0; }
    };
    // Seconds in steps of 20 ms.
    struct ToUsolBatFilt {
        std::uint16_t operator()(double value) const { return registerWord(value / 0.02); }
    };
    struct FromUsolBatFilt {
        double operator()(std::uint16_t word) const { return word * 0.02; }
    };
    // Volts around the middle word 127.5, so words 0 to 255 span +-7.9120125 V.
    struct ToUsolCorKl {
        std::uint16_t operator()(double value) const { return registerWord(value / 0.062055 + 127.5); }
    };
    struct FromUsolCorKl {
        double operator()(std::uint16_t word) const { return (word - 127.5) * 0.062055; }
    };

    static constexpr std::size_t singleCount = 13;

    Battery(int x, int y, int width, int height);
    ~Battery() override;

    std::array<WriteSingle*, singleCount> singles{};
    Curve<3>* reductionCurve = nullptr;       // Ext10V_RED
    Curve<3>* constantVoltageCurve = nullptr; // Ext10V_CV
    Curve<10>* correctionX = nullptr;         // UsolCor_KL X 0..9
    std::array<Curve<5>*, 2> correctionY{};   // UsolCor_KL Y 0..4, Y 5..9
};

} // namespace vetla::gui
