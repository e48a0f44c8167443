// One device parameter on a parameter page: a spinner over a coloured state box, bound to the
// register it reads and the register it writes, with the conversions between register word
// and shown value.
//
// The input reads its value, lets the user change it while it is Ready, writes it when asked
// and then reads it back, so the spinner always ends on the device's value. The state box
// shows each step: green read, blue edited, orange write asked, yellow acknowledged, red
// failed. The input has no time-out of its own: the link reports every request it hands out
// as answered, a lost one with an answer of kind None.
#pragma once

#include "NextDue.hpp"
#include "protocol/Registers.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <FL/Enumerations.H>

#include <cstdint>
#include <functional>
#include <string>

class Fl_Box;
class Fl_Spinner;
class Fl_Widget;

namespace vetla::gui {

// Shown value to register word, and back.
using ToConverter = std::function<std::uint16_t(double)>;
using FromConverter = std::function<double(std::uint16_t)>;

// FLTK's encoding of a 24-bit colour (what fl_rgb_color gives for any colour but black).
constexpr Fl_Color rgbColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return (static_cast<Fl_Color>(red) << 24) | (static_cast<Fl_Color>(green) << 16)
        | (static_cast<Fl_Color>(blue) << 8);
}

inline constexpr Fl_Color readColour = rgbColour(0, 179, 0);           // green
inline constexpr Fl_Color editedColour = rgbColour(51, 119, 255);      // blue
inline constexpr Fl_Color writingColour = rgbColour(255, 128, 0);      // orange
inline constexpr Fl_Color acknowledgedColour = rgbColour(255, 238, 0); // yellow
inline constexpr Fl_Color failedColour = rgbColour(230, 0, 38);        // red

// How long the outcome of a write stays on show before the value is read back.
inline constexpr vetla::protocol::Microseconds acknowledgedHold = 2'000'000;
inline constexpr vetla::protocol::Microseconds failedHold = 5'000'000;

// A read the device refuses (an exception answer) is asked again at the input's next send
// turn; after this many refusals in a row the input shows the refusal and asks only once per
// refusedReadPause, so a register the device will not give cannot keep the page's turns busy.
inline constexpr int refusalsShown = 3;
inline constexpr vetla::protocol::Microseconds refusedReadPause = 5'000'000;

// The tooltip of an input whose reads the device refuses, naming the exception code.
std::string readRefusalText(const vetla::protocol::Response& exception);

class RegisterInput {
public:
    enum class State : std::uint8_t {
        Start = 0,
        Reading = 1,
        Ready = 2,
        Writing = 3,
        Settling = 4,
        Hidden = 5,
    };

    // Creates the state box and the spinner in the current toolkit group, both hidden until
    // the first value has been read.
    RegisterInput(int x, int y, int width, int height, std::uint8_t spinnerType, double minimum, double maximum,
        double step, vetla::protocol::RegisterId readId, vetla::protocol::RegisterId writeId, ToConverter toRegister,
        FromConverter fromRegister);
    ~RegisterInput();

    RegisterInput(const RegisterInput&) = delete;
    RegisterInput& operator=(const RegisterInput&) = delete;

    // One pass: take the answer if it belongs to the request handed out last, move on, and
    // with canSend hand out the pending request (kind None when there is none).
    vetla::protocol::Request step(bool canSend, const vetla::protocol::Response& response,
        const vetla::protocol::Request& answered, vetla::protocol::Microseconds now);
    // When the input next has something to do: a request waiting for its turn (also the
    // first read after start), or the end of a colour hold.
    NextDue nextDue() const;
    // Writes the spinner's value if it differs from the known value (only while Ready).
    void send();
    // Escape in the field: the spinner shows the known value again, typed text and a staged
    // change are dropped.
    void cancelEdit();
    // Reads the value again, whatever the input was doing.
    void start();
    // Stops the input and hides it; a request not yet handed out is dropped.
    void withdraw();

    State state() const { return currentState; }
    // The spinner is more than half a step away from the known value.
    bool differs() const;
    double knownValue() const { return known; }
    // The editor's range as its page gives it (the spinner's own reaches a hair beyond).
    double minimum() const { return rangeMinimum; }
    double maximum() const { return rangeMaximum; }
    // The register word the spinner's value converts to: what send writes.
    std::uint16_t spinnerWord() const;
    // The value a word is shown as, the read-back of a write of that word.
    double wordValue(std::uint16_t word) const { return fromRegister(word); }
    Fl_Spinner* spinner() const { return spinnerWidget; }
    vetla::protocol::RegisterId readRegister() const { return readId; }
    vetla::protocol::RegisterId writeRegister() const { return writeId; }
    Fl_Box* stateBox() const { return stateBoxWidget; }
    // Refusals of the read since the last value; from refusalsShown on the input shows them.
    int refusals() const { return refusalCount; }

    // Set by the container: Enter in the field, after the typed value has been taken, does
    // what the container's send arrow does.
    std::function<void()> enterPressed;

private:
    enum class Event : std::uint8_t;
    enum class Effect : std::uint8_t;

    void fire(Event event, const vetla::protocol::Response& response, vetla::protocol::Microseconds now);
    void apply(Effect effect, const vetla::protocol::Response& response, vetla::protocol::Microseconds now);
    void showColour(Fl_Color colour);
    void countRefusal(const vetla::protocol::Response& exception, vetla::protocol::Microseconds now);
    void clearRefusals();
    vetla::protocol::Request readRequest() const;
    vetla::protocol::Request writeRequest(std::uint16_t word) const;
    static void spinnerChanged(Fl_Widget* widget, void* data);

    double rangeMinimum;
    double rangeMaximum;
    ToConverter toRegister;
    FromConverter fromRegister;
    vetla::protocol::RegisterId readId;
    vetla::protocol::RegisterId writeId;
    State currentState = State::Hidden;
    Fl_Spinner* spinnerWidget = nullptr;
    Fl_Box* stateBoxWidget = nullptr;
    vetla::protocol::Request pending{};
    vetla::protocol::Request lastHandedOut{};
    double known = 0.0;
    double settledValue = 0.0; // the spinner's value after its last change, to tell the arrows' direction
    vetla::protocol::Microseconds holdUntil = 0;
    int refusalCount = 0;
    vetla::protocol::Microseconds retryAfter = 0; // a refused read asks again after this; 0 = not waiting
    std::string refusalTooltip;                   // the tooltips point into it while refusals show
};

} // namespace vetla::gui
