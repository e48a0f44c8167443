// The "Commands" page: one-shot commands to the device, one row each, and the two indicators
// of constant-voltage mode and relay state.
//
//   CV Mode              [On|Off]  [ 24.0 ]  [>]   CV MODE  [ ]  done 14:03:07
//   Inverter Control     [On|Off]            [>]   RELAY ON [ ]
//   Reset Inverter                           [>]                 no answer 14:02:55
//   Write Eeprom (attention!)                [>]
//
// A send arrow builds its row's request and keeps it as the pending command; all four arrows
// stay hidden until the main loop has handed that command to the link, so a second command
// can never overwrite one that is still waiting. Beside each arrow the page shows what the
// device answered to that row's last command (done, refused with the exception's name, no
// answer) with the time; the effect of a command also shows on the indicators, which the
// shell's display callbacks drive. Nothing is asked before sending.
#pragma once

#include "gui/pages/CommandResult.hpp"
#include "gui/widgets/Led.hpp"
#include "protocol/Registers.hpp"
#include "protocol/Request.hpp"

#include <FL/Fl_Group.H>

#include <array>
#include <cstdint>
#include <optional>

class Fl_Box;
class Fl_Button;
class Fl_Spinner;
class Fl_Widget;

namespace vetla::gui {

class Commands : public Fl_Group {
public:
    // "On" and "Off" as one two-part switch: two adjoining radio buttons, exactly one down,
    // the side that is not chosen with a greyed label. Choosing a side sends nothing.
    class FlipButton : public Fl_Group {
    public:
        FlipButton(int x, int y, int width, int height);
        ~FlipButton() override = default;

        FlipButton(const FlipButton&) = delete;
        FlipButton& operator=(const FlipButton&) = delete;

        bool isOn() const;
        void choose(bool on);

        Fl_Button* onButton() const { return onSideButton; }
        Fl_Button* offButton() const { return offSideButton; }
        Fl_Color normalLabelColor() const { return normalColor; }
        Fl_Color inactiveLabelColor() const { return inactiveColor; }

    private:
        static void onPressed(Fl_Widget*, void* flip) { static_cast<FlipButton*>(flip)->choose(true); }
        static void offPressed(Fl_Widget*, void* flip) { static_cast<FlipButton*>(flip)->choose(false); }

        Fl_Button* onSideButton = nullptr;
        Fl_Button* offSideButton = nullptr;
        Fl_Color normalColor;
        Fl_Color inactiveColor;
    };

    // The shell passes (15, 260, 670, 535).
    Commands(int x, int y, int width, int height);
    ~Commands() override = default;

    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    // The command waiting for the link; kind None when there is none.
    const vetla::protocol::Request& pendingCommand() const { return waitingCommand; }

    // The main loop's hand-out at the page's turn: returns the pending command, leaves none
    // behind and shows the send arrows again. Returns a request of kind None when nothing waits.
    vetla::protocol::Request takePendingCommand();

    // Every answer of the link, each pass: the answer to a command taken from this page becomes
    // its row's result.
    void answerArrived(const vetla::protocol::Response& response, const vetla::protocol::Request& answered,
        vetla::protocol::Microseconds now);
    // The connection ended: a command still waiting for the link or its answer gets none.
    void connectionEnded(vetla::protocol::Microseconds now);

    // The rows in order: CV Mode, Inverter Control, Reset Inverter, Write Eeprom.
    static constexpr std::size_t rowCount = 4;
    const CommandResult& result(std::size_t row) const { return results[row]; }
    Fl_Box* resultBox(std::size_t row) const { return resultBoxes[row]; }

    // The indicators "CV MODE" and "RELAY ON", driven by the shell's display callbacks: lit or
    // dark, and without a state the lamp is hidden.
    void showConstantVoltage(std::optional<bool> lit);
    void showRelayOn(std::optional<bool> lit);
    Led& cvModeLed() const { return *cvModeLamp; }
    Led& relayLed() const { return *relayLamp; }

    FlipButton* cvSwitch() const { return cvFlipButton; }
    FlipButton* inverterSwitch() const { return inverterFlipButton; }
    Fl_Spinner* setpoint() const { return setpointSpinner; }
    Fl_Button* cvSend() const { return cvSendArrow; }
    Fl_Button* inverterSend() const { return inverterSendArrow; }
    Fl_Button* resetSend() const { return resetSendArrow; }
    Fl_Button* eepromSend() const { return eepromSendArrow; }
    bool sendArrowsShown() const;

private:
    static void cvPressed(Fl_Widget*, void* page);
    static void inverterPressed(Fl_Widget*, void* page);
    static void resetPressed(Fl_Widget*, void* page);
    static void eepromPressed(Fl_Widget*, void* page);

    Fl_Box* makeLabel(int x, int y, int width, const char* text);
    Fl_Button* makeSendArrow(int x, int y, Fl_Callback* pressed);
    void place(std::size_t row, const vetla::protocol::Request& request);
    void showResult(std::size_t row, const CommandResult& result);
    void showSendArrows(bool shown);
    std::array<Fl_Button*, 4> sendArrows() const
    {
        return {cvSendArrow, inverterSendArrow, resetSendArrow, eepromSendArrow};
    }

    Fl_Box* cvLabelBox = nullptr;
    Fl_Box* inverterLabelBox = nullptr;
    Fl_Box* resetLabelBox = nullptr;
    Fl_Box* eepromLabelBox = nullptr;
    FlipButton* cvFlipButton = nullptr;
    FlipButton* inverterFlipButton = nullptr;
    Fl_Spinner* setpointSpinner = nullptr;
    Fl_Button* cvSendArrow = nullptr;
    Fl_Button* inverterSendArrow = nullptr;
    Fl_Button* resetSendArrow = nullptr;
    Fl_Button* eepromSendArrow = nullptr;
    Led* cvModeLamp = nullptr;
    Led* relayLamp = nullptr;
    vetla::protocol::Request waitingCommand{};
    std::size_t waitingRow = 0;
    // Per row: the command handed to the link whose answer has not arrived yet, and the result.
    std::array<vetla::protocol::Request, rowCount> sentCommands{};
    std::array<CommandResult, rowCount> results{};
    std::array<Fl_Box*, rowCount> resultBoxes{};
    // The time of the last pass, for the time a command was pressed.
    vetla::protocol::Microseconds lastNow = 0;
};

// The registers a write of 1 to which resets the inverter or stores the parameters in EEPROM.
inline constexpr vetla::protocol::RegisterId resetInverterRegister = 55;
inline constexpr vetla::protocol::RegisterId writeEepromRegister = 54;

// The constant-voltage set point in tenths of a volt, by the register editors' word rule
// (RegisterWord.hpp): truncated (0.15 V gives 1), except that a value a hair off a whole
// number of tenths is that number (the spinner's arrows add and subtract 0.1 in binary
// floating point, so "23.8" may be 23.799999999999997). Clamped to the 16-bit range.
std::uint16_t setpointTenths(double volts);

} // namespace vetla::gui
