// The register conversions of the parameter pages as one table per direction. Values are
// compared exactly: the conversions are exact double arithmetic in their written order, and
// the rows pick the values where a reordered formula, rounding instead of truncation, or a
// value a hair off its word would give another result. No X display is needed.
#include "gui/pages/Battery.hpp"
#include "gui/pages/Solar.hpp"
#include "gui/pages/Wind.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>

namespace {

using vetla::gui::Battery;
using vetla::gui::Solar;
using vetla::gui::Wind;

// The limit of the correction Y points as the page computes it; one unit in the last place
// below the decimal 7.9120125.
constexpr double correctionLimit = 127.5 * 0.062055;

struct ToCase {
    const char* name;
    std::function<std::uint16_t(double)> convert;
    double value;
    std::uint16_t word;
};

std::ostream& operator<<(std::ostream& out, const ToCase& row)
{
    return out << row.name << "(" << row.value << ")";
}

class ToRegister : public ::testing::TestWithParam<ToCase> { };

TEST_P(ToRegister, GivesTheWordTheValueStandsFor)
{
    EXPECT_EQ(GetParam().convert(GetParam().value), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Conversions, ToRegister,
    ::testing::Values(ToCase{"Wind::ToRegisterDeci", Wind::ToRegisterDeci{}, 6550.0, 65500},
        ToCase{"Wind::ToRegisterDeci", Wind::ToRegisterDeci{}, 0.1, 1},
        ToCase{"Wind::ToRegisterDeci", Wind::ToRegisterDeci{}, 48.5, 485},
        // 43.5 truncated, not rounded.
        ToCase{"Battery::ToRegisterDeci", Battery::ToRegisterDeci{}, 4.35, 43},
        ToCase{"Battery::ToRegisterDeci", Battery::ToRegisterDeci{}, 12.3, 123},
        // A result within a thousandth of a step of a word is that word; further off it is
        // truncated. 20.4 / 0.08 is 254.99999999999997, and 20.4 is what word 255 shows.
        ToCase{"Wind::ToWindUSol", Wind::ToWindUSol{}, 20.4, 255},
        ToCase{"Wind::ToWindUSol", Wind::ToWindUSol{}, 2.32, 29}, // 28.999999999999996
        ToCase{"Battery::ToRegisterDeci", Battery::ToRegisterDeci{}, 300.09999999999997, 3001},
        ToCase{"Battery::ToRegisterDeci", Battery::ToRegisterDeci{}, 12.29991, 123}, // 0.0009 steps off
        ToCase{"Battery::ToRegisterDeci", Battery::ToRegisterDeci{}, 12.2998, 122},  // 0.002 steps off
        ToCase{"Battery::ToRegisterDeci", Battery::ToRegisterDeci{}, 12.30009, 123},
        ToCase{"Wind::ToRegisterOne", Wind::ToRegisterOne{}, 2.9995, 3},
        ToCase{"Wind::ToRegisterOne", Wind::ToRegisterOne{}, 2.998, 2},
        ToCase{"Wind::ToWindUSol", Wind::ToWindUSol{}, 20.32, 254},
        ToCase{"Wind::ToWindUSol", Wind::ToWindUSol{}, 20.400000000000002, 255},
        ToCase{"Wind::ToWindUSol", Wind::ToWindUSol{}, 0.16, 2},
        ToCase{"Wind::ToWindUSol", Wind::ToWindUSol{}, 1.0, 12}, // 12.5 truncated
        ToCase{"Battery::ToUsolBatFilt", Battery::ToUsolBatFilt{}, 0.5, 25},
        ToCase{"Battery::ToUsolBatFilt", Battery::ToUsolBatFilt{}, 0.14, 7},
        // The sum is -1.4e-14: truncated toward zero, not down to -1.
        ToCase{"Battery::ToUsolCorKl", Battery::ToUsolCorKl{}, -7.9120125, 0},
        ToCase{"Battery::ToUsolCorKl", Battery::ToUsolCorKl{}, 7.9120125, 255},
        ToCase{"Battery::ToUsolCorKl", Battery::ToUsolCorKl{}, -correctionLimit, 0},
        ToCase{"Battery::ToUsolCorKl", Battery::ToUsolCorKl{}, correctionLimit, 255},
        ToCase{"Battery::ToUsolCorKl", Battery::ToUsolCorKl{}, -0.0310275, 127},
        ToCase{"Battery::ToUsolCorKl", Battery::ToUsolCorKl{}, 0.0310275, 128},
        ToCase{"Battery::ToRegister3x", Battery::ToRegister3x{}, -100.0, 0},
        ToCase{"Battery::ToRegister3x", Battery::ToRegister3x{}, 100.0, 200},
        ToCase{"Battery::ToRegister3x", Battery::ToRegister3x{}, -20.0, 80},
        ToCase{"Wind::ToRegisterOne", Wind::ToRegisterOne{}, 2.7, 2},
        ToCase{"Wind::ToRegisterOne", Wind::ToRegisterOne{}, 65500.0, 65500},
        ToCase{"Battery::ToRegister256", Battery::ToRegister256{}, 2.7, 2},
        ToCase{"Solar::ToRegisterSbioOff", Solar::ToRegisterSbioOff{}, 2.7, 2}));

struct FromCase {
    const char* name;
    std::function<double(std::uint16_t)> convert;
    std::uint16_t word;
    double value;
};

std::ostream& operator<<(std::ostream& out, const FromCase& row)
{
    return out << row.name << "(" << row.word << ")";
}

class FromRegister : public ::testing::TestWithParam<FromCase> { };

TEST_P(FromRegister, GivesTheExactValue)
{
    EXPECT_EQ(GetParam().convert(GetParam().word), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Conversions, FromRegister,
    ::testing::Values(FromCase{"Wind::FromRegisterDeci", Wind::FromRegisterDeci{}, 65500, 6550.0},
        // A division by ten: 3 * 0.1 would give 0.30000000000000004.
        FromCase{"Battery::FromRegisterDeci", Battery::FromRegisterDeci{}, 3, 0.3},
        FromCase{"Wind::FromWindUSol", Wind::FromWindUSol{}, 255, 20.400000000000002},
        FromCase{"Battery::FromUsolBatFilt", Battery::FromUsolBatFilt{}, 25, 0.5},
        // Subtract first, then multiply.
        FromCase{"Battery::FromUsolCorKl", Battery::FromUsolCorKl{}, 0, -correctionLimit},
        FromCase{"Battery::FromUsolCorKl", Battery::FromUsolCorKl{}, 255, correctionLimit},
        FromCase{"Battery::FromUsolCorKl", Battery::FromUsolCorKl{}, 127, -0.0310275},
        FromCase{"Battery::FromUsolCorKl", Battery::FromUsolCorKl{}, 128, 0.0310275},
        FromCase{"Battery::FromRegister3x", Battery::FromRegister3x{}, 100, 0.0},
        FromCase{"Battery::FromRegister3x", Battery::FromRegister3x{}, 0, -100.0},
        FromCase{"Wind::FromRegisterOne", Wind::FromRegisterOne{}, 65500, 65500.0},
        FromCase{"Battery::FromRegister256", Battery::FromRegister256{}, 255, 255.0},
        FromCase{"Solar::FromRegistersSbioOff", Solar::FromRegistersSbioOff{}, 2, 2.0}));

} // namespace
