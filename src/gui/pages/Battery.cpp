#include "Battery.hpp"

#include "PageGrid.hpp"

#include <FL/Fl_Input_.H>

#include <cstddef>

namespace vetla::gui {

namespace {

using vetla::protocol::RegisterId;

enum class Conversion : std::uint8_t { Deci, Register256, UsolBatFilt };

struct SingleRow {
    const char* label;
    const char* unit;
    double minimum;
    double maximum;
    double step;
    RegisterId readId;
    RegisterId writeId;
    Conversion conversion;
    int row;
    int column;
};

// clang-format off
constexpr std::array<SingleRow, Battery::singleCount> singleRows{{
    // label           unit min  max     step  read write conversion             row col
    {"UDCLOW",        "V", 0.1, 6550.0, 0.1,  50,  120, Conversion::Deci,        0, 0},
    {"UDCSTART",      "V", 0.1, 6550.0, 0.1,  46,  116, Conversion::Deci,        0, 1},
    {"MODUS",         "",  0,   255.0,  1.0,  43,  43,  Conversion::Register256, 0, 2},
    {"PMAX",          "W", 0.1, 6550.0, 0.1,  39,  39,  Conversion::Deci,        0, 3},
    {"UMIN_ext",      "V", 0.1, 6550.0, 0.1,  44,  115, Conversion::Deci,        1, 0},
    {"Z_usolbatfilt", "s", 0,   0.5,    0.02, 112, 112, Conversion::UsolBatFilt, 1, 1},
    {"usolbaterr",    "V", 0.1, 6550.0, 0.1,  48,  118, Conversion::Deci,        1, 2},
    {"USOLBAT",       "V", 0.1, 6550.0, 0.1,  47,  117, Conversion::Deci,        1, 3},
    {"UMAX_ext",      "V", 0.1, 6550.0, 0.1,  45,  114, Conversion::Deci,        2, 0},
    {"S_BIOFF",       "",  0,   2.0,    1.0,  52,  52,  Conversion::Register256, 2, 1},
    {"pmaxerr",       "W", 0.1, 6550.0, 0.1,  113, 113, Conversion::Deci,        2, 2},
    {"PMAXcharge",    "W", 0.1, 6550.0, 0.1,  42,  42,  Conversion::Deci,        2, 3},
    {"UDCHIGH",       "V", 0.1, 6550.0, 0.1,  51,  121, Conversion::Deci,        3, 0},
}};
// clang-format on

constexpr int editorHeight = 65;
constexpr int sendButtonWidth = 30;
// The range of the correction Y points: words 0 to 255 around the middle 127.5.
constexpr double correctionLimit = 127.5 * 0.062055;

ToConverter toConverter(Conversion conversion)
{
    switch (conversion) {
    case Conversion::Deci:
        return Battery::ToRegisterDeci{};
    case Conversion::Register256:
        return Battery::ToRegister256{};
    case Conversion::UsolBatFilt:
        return Battery::ToUsolBatFilt{};
    }
    return Battery::ToRegisterDeci{};
}

FromConverter fromConverter(Conversion conversion)
{
    switch (conversion) {
    case Conversion::Deci:
        return Battery::FromRegisterDeci{};
    case Conversion::Register256:
        return Battery::FromRegister256{};
    case Conversion::UsolBatFilt:
        return Battery::FromUsolBatFilt{};
    }
    return Battery::FromRegisterDeci{};
}

} // namespace

Battery::Battery(int x, int y, int width, int height)
    : Fl_Group(x, y, width, height)
{
    const PageGrid grid(x, y, width);
    for (std::size_t index = 0; index < singleCount; ++index) {
        const SingleRow& row = singleRows[index];
        singles[index] = new WriteSingle(grid.columnX(row.column), grid.rowY(row.row), grid.columnWidth, editorHeight,
            FL_FLOAT_INPUT, row.minimum, row.maximum, row.step, row.readId, row.writeId, toConverter(row.conversion),
            fromConverter(row.conversion), sendButtonWidth, row.unit, row.label);
    }

    const int halfWidth = (width - 15) / 2;
    reductionCurve = new Curve<3>(x + 5, y + 260, halfWidth, editorHeight, FL_FLOAT_INPUT, -100.0, 100.0, 1.0,
        consecutiveRegisterIds<3>(151), consecutiveRegisterIds<3>(151), ToRegister3x{}, FromRegister3x{},
        sendButtonWidth, "%", "Ext10V_RED    [0.5V  |  5.0V  |  9.5V] % from PMAX");
    constantVoltageCurve = new Curve<3>(x + halfWidth + 10, y + 260, halfWidth, editorHeight, FL_FLOAT_INPUT, 0.1,
        6550.0, 0.1, consecutiveRegisterIds<3>(154), consecutiveRegisterIds<3>(138), ToRegisterDeci{},
        FromRegisterDeci{}, sendButtonWidth, "V", "Ext10V_CV    [0.5V  |  5.0V  |  9.5V]");

    const int rowWidth = width - 10;
    correctionX = new Curve<10>(x + 5, y + 325, rowWidth, editorHeight, FL_FLOAT_INPUT, 1.0, 255.0, 1.0,
        consecutiveRegisterIds<10>(157), consecutiveRegisterIds<10>(157), ToRegister256{}, FromRegister256{},
        sendButtonWidth, "DAC", "UsolCor_KL    X 0\u20269");
    correctionY[0] = new Curve<5>(x + 5, y + 390, rowWidth, editorHeight, FL_FLOAT_INPUT, -correctionLimit,
        correctionLimit, 0.062055, consecutiveRegisterIds<5>(141), consecutiveRegisterIds<5>(141), ToUsolCorKl{},
        FromUsolCorKl{}, sendButtonWidth, "\u0394V", "UsolCor_KL    Y 0\u20264");
    correctionY[1] = new Curve<5>(x + 5, y + 455, rowWidth, editorHeight, FL_FLOAT_INPUT, -correctionLimit,
        correctionLimit, 0.062055, consecutiveRegisterIds<5>(146), consecutiveRegisterIds<5>(146), ToUsolCorKl{},
        FromUsolCorKl{}, sendButtonWidth, "\u0394V", "UsolCor_KL    Y 5\u20269");
    end();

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

std::array<EditorRef, Battery::editorCount> Battery::editors() const
{
    return editorSet;
}

NextDue Battery::nextDue() const
{
    return editorSetNextDue(editorSet);
}

vetla::protocol::Request Battery::step(bool canSend, const vetla::protocol::Response& response,
    const vetla::protocol::Request& answered, vetla::protocol::Microseconds now)
{
    return editorSetStep(editorSet, rotatingIndex, canSend, response, answered, now);
}

void Battery::start()
{
    startEditors(editorSet);
}

void Battery::withdraw()
{
    withdrawEditors(editorSet);
}

} // namespace vetla::gui
