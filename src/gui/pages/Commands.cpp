// The "Commands" page; see Commands.hpp.
#include "gui/pages/Commands.hpp"

#include "gui/LabelText.hpp"
#include "gui/LocalTime.hpp"
#include "gui/editors/RegisterWord.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Spinner.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <initializer_list>

namespace vetla::gui {

using vetla::protocol::Request;
using vetla::protocol::RequestKind;

namespace {

constexpr int rowHeight = 45;
constexpr int labelWidth = 130;
constexpr int eepromLabelWidth = 260;
constexpr int switchWidth = 100;
constexpr int setpointWidth = 100;
constexpr int arrowWidth = 30;
constexpr Fl_Fontsize indicatorNameSize = 12;
// The result beside a row's arrow starts past the indicators' column.
constexpr int resultOffset = 105;
constexpr Fl_Fontsize resultSize = 12;

constexpr double setpointMinimum = 0.1;
constexpr double setpointMaximum = 6553.5;
constexpr double setpointStep = 0.1;
constexpr double setpointInitial = 24.0;

// FLTK 1.3 has no compact buttons, so the two halves of a switch get box types of their own:
// the scheme's button box drawn on past the inner edge and clipped there, so that only the
// switch's outer corners are rounded, with a thin groove where the halves meet.
enum class Half : std::uint8_t { Left, Right };

// Wider than the rounded corners of every scheme's button box.
constexpr int cornerOverhang = 8;

template <Fl_Boxtype Shape, Half Side>
void drawHalf(int x, int y, int width, int height, Fl_Color color)
{
    fl_push_clip(x, y, width, height);
    const int boxX = Side == Half::Left ? x : x - cornerOverhang;
    fl_draw_box(Shape, boxX, y, width + cornerOverhang, height, color);
    fl_pop_clip();

    const Fl_Color groove = fl_color_average(FL_BLACK, color, 0.35f);
    fl_color(Fl::draw_box_active() ? groove : fl_inactive(groove));
    const int grooveX = Side == Half::Left ? x + width - 1 : x;
    fl_yxline(grooveX, y + 3, y + height - 4);
}

struct HalfBoxes {
    Fl_Boxtype leftUp;
    Fl_Boxtype leftDown;
    Fl_Boxtype rightUp;
    Fl_Boxtype rightDown;
};

// Registered with FLTK once, in the first free box type slots; nothing else in the program
// defines box types.
const HalfBoxes& halfBoxes()
{
    static const HalfBoxes boxes = [] {
        const HalfBoxes registered{static_cast<Fl_Boxtype>(FL_FREE_BOXTYPE),
            static_cast<Fl_Boxtype>(FL_FREE_BOXTYPE + 1), static_cast<Fl_Boxtype>(FL_FREE_BOXTYPE + 2),
            static_cast<Fl_Boxtype>(FL_FREE_BOXTYPE + 3)};
        // Each with the insets of the scheme's box it draws, so labels and focus sit as on a button.
        const auto define = [](Fl_Boxtype type, Fl_Box_Draw_F* draw, Fl_Boxtype like) {
            Fl::set_boxtype(type, draw, static_cast<uchar>(Fl::box_dx(like)), static_cast<uchar>(Fl::box_dy(like)),
                static_cast<uchar>(Fl::box_dw(like)), static_cast<uchar>(Fl::box_dh(like)));
        };
        define(registered.leftUp, drawHalf<FL_UP_BOX, Half::Left>, FL_UP_BOX);
        define(registered.leftDown, drawHalf<FL_DOWN_BOX, Half::Left>, FL_DOWN_BOX);
        define(registered.rightUp, drawHalf<FL_UP_BOX, Half::Right>, FL_UP_BOX);
        define(registered.rightDown, drawHalf<FL_DOWN_BOX, Half::Right>, FL_DOWN_BOX);
        return registered;
    }();
    return boxes;
}

} // namespace

std::uint16_t setpointTenths(double volts)
{
    return static_cast<std::uint16_t>(std::clamp(wholeWord(volts * 10.0), 0.0, 65535.0));
}

Commands::FlipButton::FlipButton(int x, int y, int width, int height)
    : Fl_Group(x, y, width, height)
{
    // Two boxes that touch, drawn as the halves of one box, and the greyed label of the side
    // not chosen make the two buttons read as one switch.
    const int half = width / 2;
    onSideButton = new Fl_Button(x, y, half, height, "On");
    offSideButton = new Fl_Button(x + half, y, width - half, height, "Off");
    for (Fl_Button* side : {onSideButton, offSideButton}) {
        side->type(FL_RADIO_BUTTON);
    }
    const HalfBoxes& boxes = halfBoxes();
    onSideButton->box(boxes.leftUp);
    onSideButton->down_box(boxes.leftDown);
    offSideButton->box(boxes.rightUp);
    offSideButton->down_box(boxes.rightDown);
    onSideButton->callback(onPressed, this);
    offSideButton->callback(offPressed, this);
    normalColor = onSideButton->labelcolor();
    inactiveColor = fl_inactive(normalColor);
    end();
    choose(false);
}

bool Commands::FlipButton::isOn() const
{
    return onSideButton->value() != 0;
}

void Commands::FlipButton::choose(bool on)
{
    (on ? onSideButton : offSideButton)->setonly();
    onSideButton->labelcolor(on ? normalColor : inactiveColor);
    offSideButton->labelcolor(on ? inactiveColor : normalColor);
    onSideButton->redraw();
    offSideButton->redraw();
}

Commands::Commands(int x, int y, int width, int height)
    : Fl_Group(x, y, width, height)
{
    const int column1 = x + 20;
    const int column2 = column1 + 135;
    const int column3 = column2 + 105;
    const int column4 = column3 + 105;
    const int column5 = column4 + 35;
    const int cvRow = y + 45;
    const int inverterRow = y + 90;
    const int resetRow = y + 135;
    const int eepromRow = y + 180;

    cvLabelBox = makeLabel(column1, cvRow, labelWidth, "CV Mode");
    inverterLabelBox = makeLabel(column1, inverterRow, labelWidth, "Inverter Control");
    resetLabelBox = makeLabel(column1, resetRow, labelWidth, "Reset Inverter");
    eepromLabelBox = makeLabel(column1, eepromRow, eepromLabelWidth, "Write Eeprom (attention!)");

    cvFlipButton = new FlipButton(column2, cvRow, switchWidth, rowHeight);
    inverterFlipButton = new FlipButton(column2, inverterRow, switchWidth, rowHeight);

    setpointSpinner = new Fl_Spinner(column3, cvRow, setpointWidth, rowHeight);
    setpointSpinner->type(FL_FLOAT_INPUT);
    setpointSpinner->format("%.1f");
    setpointSpinner->range(setpointMinimum, setpointMaximum);
    setpointSpinner->step(setpointStep);
    setpointSpinner->value(setpointInitial);

    cvSendArrow = makeSendArrow(column4, cvRow, cvPressed);
    inverterSendArrow = makeSendArrow(column4, inverterRow, inverterPressed);
    resetSendArrow = makeSendArrow(column4, resetRow, resetPressed);
    eepromSendArrow = makeSendArrow(column4, eepromRow, eepromPressed);

    cvModeLamp
        = new Led({column5, y + 58, 98, 19}, {column5 + 5, y + 60, 65, 15}, {column5 + 75, y + 60, 15, 15}, "CV MODE");
    relayLamp = new Led(
        {column5, y + 103, 98, 19}, {column5 + 5, y + 105, 65, 15}, {column5 + 75, y + 105, 15, 15}, "RELAY ON");
    // At the default size "RELAY ON" runs under its lamp; at this size both names fit their boxes.
    for (Led* indicator : {cvModeLamp, relayLamp}) {
        indicator->child(0)->labelsize(indicatorNameSize);
    }

    // Tab follows the reading order, row by row.
    for (Fl_Widget* control : std::initializer_list<Fl_Widget*>{cvFlipButton, setpointSpinner, cvSendArrow,
             inverterFlipButton, inverterSendArrow, resetSendArrow, eepromSendArrow}) {
        insert(*control, children());
    }

    const int resultX = column5 + resultOffset;
    const std::array<int, rowCount> rows{cvRow, inverterRow, resetRow, eepromRow};
    for (std::size_t row = 0; row < rowCount; ++row) {
        auto* box = new Fl_Box(resultX, rows[row], std::max(x + width - resultX - 5, 10), rowHeight);
        box->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
        box->labelsize(resultSize);
        resultBoxes[row] = box;
    }

    end();
}

Request Commands::takePendingCommand()
{
    const Request taken = waitingCommand;
    waitingCommand = Request{};
    showSendArrows(true);
    if (vetla::protocol::isPresent(taken)) {
        sentCommands[waitingRow] = taken;
    }
    return taken;
}

void Commands::answerArrived(
    const vetla::protocol::Response& response, const Request& answered, vetla::protocol::Microseconds now)
{
    lastNow = now;
    if (!vetla::protocol::isPresent(answered)) {
        return;
    }
    for (std::size_t row = 0; row < rowCount; ++row) {
        if (vetla::protocol::isPresent(sentCommands[row]) && sentCommands[row] == answered) {
            sentCommands[row] = Request{};
            showResult(row, commandResultOf(response, now));
            return;
        }
    }
}

void Commands::connectionEnded(vetla::protocol::Microseconds now)
{
    lastNow = now;
    for (std::size_t row = 0; row < rowCount; ++row) {
        const bool waiting = vetla::protocol::isPresent(waitingCommand) && waitingRow == row;
        if (vetla::protocol::isPresent(sentCommands[row]) || waiting) {
            sentCommands[row] = Request{};
            showResult(row, CommandResult{CommandResult::Kind::NoAnswer, 0, now});
        }
    }
}

void Commands::showResult(std::size_t row, const CommandResult& result)
{
    results[row] = result;
    const std::string time = localTimeText(static_cast<std::time_t>(result.at / 1'000'000), "%H:%M:%S");
    resultBoxes[row]->copy_label(labelText(commandResultText(result, time)).c_str());
    resultBoxes[row]->redraw();
}

bool Commands::sendArrowsShown() const
{
    const auto arrows = sendArrows();
    return std::all_of(arrows.begin(), arrows.end(), [](const Fl_Button* arrow) { return arrow->visible() != 0; });
}

void Commands::cvPressed(Fl_Widget*, void* page)
{
    auto* commands = static_cast<Commands*>(page);
    commands->place(0,
        commands->cvFlipButton->isOn()
            ? vetla::protocol::cvModeOnRequest(setpointTenths(commands->setpointSpinner->value()))
            : vetla::protocol::plainRequest(RequestKind::CvModeOff));
}

void Commands::inverterPressed(Fl_Widget*, void* page)
{
    auto* commands = static_cast<Commands*>(page);
    commands->place(1,
        vetla::protocol::plainRequest(
            commands->inverterFlipButton->isOn() ? RequestKind::InverterOn : RequestKind::InverterOff));
}

void Commands::resetPressed(Fl_Widget*, void* page)
{
    static_cast<Commands*>(page)->place(2, vetla::protocol::writeRegisterRequest(resetInverterRegister, 1));
}

void Commands::eepromPressed(Fl_Widget*, void* page)
{
    static_cast<Commands*>(page)->place(3, vetla::protocol::writeRegisterRequest(writeEepromRegister, 1));
}

Fl_Box* Commands::makeLabel(int x, int y, int width, const char* text)
{
    auto* label = new Fl_Box(x, y, width, rowHeight, text);
    label->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    return label;
}

Fl_Button* Commands::makeSendArrow(int x, int y, Fl_Callback* pressed)
{
    auto* arrow = new Fl_Button(x, y, arrowWidth, rowHeight, "@+5>");
    arrow->callback(pressed, this);
    return arrow;
}

// The arrows are hidden while a command waits, so a press can only come from a call that
// bypasses them; it must not replace the waiting command either.
void Commands::place(std::size_t row, const Request& request)
{
    if (vetla::protocol::isPresent(waitingCommand)) {
        return;
    }
    waitingCommand = request;
    waitingRow = row;
    // An answer still owed to this row's previous command no longer counts.
    sentCommands[row] = Request{};
    showResult(row, CommandResult{CommandResult::Kind::Waiting, 0, lastNow});
    showSendArrows(false);
}

void Commands::showSendArrows(bool shown)
{
    for (Fl_Button* arrow : sendArrows()) {
        if (shown) {
            arrow->show();
        } else {
            arrow->hide();
        }
    }
}

namespace {

void showLamp(Led& lamp, std::optional<bool> lit)
{
    if (lit) {
        lamp.set(*lit);
    } else {
        lamp.clear();
    }
}

} // namespace

void Commands::showConstantVoltage(std::optional<bool> lit)
{
    showLamp(*cvModeLamp, lit);
}

void Commands::showRelayOn(std::optional<bool> lit)
{
    showLamp(*relayLamp, lit);
}

} // namespace vetla::gui
