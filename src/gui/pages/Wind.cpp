#include "Wind.hpp"

#include "PageGrid.hpp"

#include <FL/Fl_Input_.H>

#include <cstddef>

namespace vetla::gui {

namespace {

constexpr int editorHeight = 65;
constexpr int sendButtonWidth = 30;

struct Range {
    double minimum;
    double maximum;
    double step;
};

constexpr Range volts{0.1, 6550.0, 0.1};
constexpr Range watts{1.0, 65500.0, 1.0};

} // namespace

Wind::Wind(int x, int y, int width, int height)
    : Fl_Group(x, y, width, height)
{
    const PageGrid grid(x, y, width);

    singles[0] = new WriteSingle(grid.columnX(0), y, grid.columnWidth, editorHeight, FL_FLOAT_INPUT, volts.minimum,
        volts.maximum, volts.step, 46, 116, ToRegisterDeci{}, FromRegisterDeci{}, sendButtonWidth, "V", "U_DC_START");
    singles[1] = new WriteSingle(grid.columnX(1), y, grid.columnWidth, editorHeight, FL_FLOAT_INPUT, volts.minimum,
        volts.maximum, volts.step, 51, 121, ToRegisterDeci{}, FromRegisterDeci{}, sendButtonWidth, "V", "U_DC_HIGH");
    singles[2] = new WriteSingle(grid.columnX(2), y, grid.columnWidth, editorHeight, FL_FLOAT_INPUT, 0.16, 20.4, 0.08,
        79, 79, ToWindUSol{}, FromWindUSol{}, sendButtonWidth, "s", "Z_PT1WINDUSOL");
    singles[3] = new WriteSingle(grid.columnX(3), y, grid.columnWidth, editorHeight, FL_FLOAT_INPUT, volts.minimum,
        volts.maximum, volts.step, 39, 39, ToRegisterDeci{}, FromRegisterDeci{}, sendButtonWidth, "W", "P_MAX");

    caption = new Fl_Box(x, y + 150, width, 45, "WIND_CURVE");

    const int rowWidth = width - 10;
    const auto rowY = [&](int row) { return y + 195 + editorHeight * row; };
    curves[0] = new Curve<8>(x + 5, rowY(0), rowWidth, editorHeight, FL_FLOAT_INPUT, watts.minimum, watts.maximum,
        watts.step, consecutiveRegisterIds<8>(80), consecutiveRegisterIds<8>(167), ToRegisterOne{}, FromRegisterOne{},
        sendButtonWidth, "W", "X 00\u202607 Power");
    curves[1] = new Curve<8>(x + 5, rowY(1), rowWidth, editorHeight, FL_FLOAT_INPUT, volts.minimum, volts.maximum,
        volts.step, consecutiveRegisterIds<8>(96), consecutiveRegisterIds<8>(122), ToRegisterDeci{}, FromRegisterDeci{},
        sendButtonWidth, "V", "Y 00\u202607 Voltage");
    curves[2] = new Curve<8>(x + 5, rowY(2), rowWidth, editorHeight, FL_FLOAT_INPUT, watts.minimum, watts.maximum,
        watts.step, consecutiveRegisterIds<8>(88), consecutiveRegisterIds<8>(175), ToRegisterOne{}, FromRegisterOne{},
        sendButtonWidth, "W", "X 08\u202615 Power");
    curves[3] = new Curve<8>(x + 5, rowY(3), rowWidth, editorHeight, FL_FLOAT_INPUT, volts.minimum, volts.maximum,
        volts.step, consecutiveRegisterIds<8>(104), consecutiveRegisterIds<8>(130), ToRegisterDeci{},
        FromRegisterDeci{}, sendButtonWidth, "V", "Y 08\u202615 Voltage");
    end();
    editorSet = {singles[0], singles[1], singles[2], singles[3], curves[0], curves[1], curves[2], curves[3]};
}

Wind::~Wind() = default;

std::array<EditorRef, Wind::editorCount> Wind::editors() const
{
    return editorSet;
}

NextDue Wind::nextDue() const
{
    return editorSetNextDue(editorSet);
}

vetla::protocol::Request Wind::step(bool canSend, const vetla::protocol::Response& response,
    const vetla::protocol::Request& answered, vetla::protocol::Microseconds now)
{
    return editorSetStep(editorSet, rotatingIndex, canSend, response, answered, now);
}

void Wind::start()
{
    startEditors(editorSet);
}

void Wind::withdraw()
{
    withdrawEditors(editorSet);
}

} // namespace vetla::gui
