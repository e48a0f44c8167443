// The register input's state machine as one table. Each pass offers the input the events that
// happened (its answer, the end of the hold, a send turn), in that order; an event without a
// row for the current state is ignored, so at most one row fires per pass. start and withdraw
// apply in every state and stand outside the table.
#include "RegisterInput.hpp"

#include "RegisterWord.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vetla::gui {

namespace {

// The spinner of a register input: Escape in its field belongs to the field (it cancels the
// edit) and never reaches the window, where it would ask the program to close.
class FieldSpinner : public Fl_Spinner {
public:
    FieldSpinner(int x, int y, int width, int height, RegisterInput& owner)
        : Fl_Spinner(x, y, width, height)
        , input(owner)
    {
    }

    int handle(int event) override
    {
        if (event == FL_KEYBOARD && Fl::event_key() == FL_Escape) {
            input.cancelEdit();
            return 1;
        }
        return Fl_Spinner::handle(event);
    }

private:
    RegisterInput& input;
};

bool enterKey()
{
    return Fl::event() == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
}

} // namespace

using vetla::protocol::isPresent;
using vetla::protocol::Microseconds;
using vetla::protocol::Request;
using vetla::protocol::Response;
using vetla::protocol::ResponseKind;

enum class RegisterInput::Event : std::uint8_t {
    SendTurn,    // the page may hand out a request
    ValueAnswer, // our request answered with a value
    AckAnswer,   // our request answered with a write acknowledgement
    Refusal,     // our request answered with an exception
    OtherAnswer, // our request answered with anything else, a failure (kind None) included
    HoldOver,    // the time on show has passed
    RetryDue,    // the pause after refused reads has passed
    EditSent,    // the user asked to write a changed value
};

enum class RegisterInput::Effect : std::uint8_t {
    QueueRead,
    CountRefusal,
    ShowValue,
    QueueWrite,
    HoldAcknowledged,
    HoldFailed,
};

void RegisterInput::fire(Event event, const Response& response, Microseconds now)
{
    struct Row {
        State from;
        Event event;
        State to;
        Effect effect;
    };
    // clang-format off
    static constexpr std::array<Row, 12> transitions{{
        // from           event                 to               effect
        {State::Start,    Event::SendTurn,    State::Reading,  Effect::QueueRead},
        {State::Reading,  Event::ValueAnswer, State::Ready,    Effect::ShowValue},
        {State::Reading,  Event::AckAnswer,   State::Reading,  Effect::QueueRead},
        {State::Reading,  Event::Refusal,     State::Reading,  Effect::CountRefusal},
        {State::Reading,  Event::OtherAnswer, State::Reading,  Effect::QueueRead},
        {State::Reading,  Event::RetryDue,    State::Reading,  Effect::QueueRead},
        {State::Ready,    Event::EditSent,    State::Writing,  Effect::QueueWrite},
        {State::Writing,  Event::AckAnswer,   State::Settling, Effect::HoldAcknowledged},
        {State::Writing,  Event::ValueAnswer, State::Settling, Effect::HoldFailed},
        {State::Writing,  Event::Refusal,     State::Settling, Effect::HoldFailed},
        {State::Writing,  Event::OtherAnswer, State::Settling, Effect::HoldFailed},
        {State::Settling, Event::HoldOver,    State::Reading,  Effect::QueueRead},
    }};
    // clang-format on
    for (const Row& row : transitions) {
        if (row.from == currentState && row.event == event) {
            currentState = row.to;
            apply(row.effect, response, now);
            return;
        }
    }
}

void RegisterInput::apply(Effect effect, const Response& response, Microseconds now)
{
    switch (effect) {
    case Effect::QueueRead:
        pending = readRequest();
        break;
    case Effect::CountRefusal:
        countRefusal(response, now);
        break;
    case Effect::ShowValue:
        clearRefusals();
        known = fromRegister(response.word[0]);
        spinnerWidget->value(known);
        settledValue = known;
        showColour(readColour);
        stateBoxWidget->show();
        spinnerWidget->show();
        break;
    case Effect::QueueWrite:
        known = spinnerWidget->value();
        pending = writeRequest(spinnerWord());
        showColour(writingColour);
        break;
    case Effect::HoldAcknowledged:
        showColour(acknowledgedColour);
        holdUntil = now + acknowledgedHold;
        break;
    case Effect::HoldFailed:
        showColour(failedColour);
        holdUntil = now + failedHold;
        break;
    }
}

RegisterInput::RegisterInput(int x, int y, int width, int height, std::uint8_t spinnerType, double minimum,
    double maximum, double step, vetla::protocol::RegisterId readRegister, vetla::protocol::RegisterId writeRegister,
    ToConverter toConverter, FromConverter fromConverter)
    : rangeMinimum(minimum)
    , rangeMaximum(maximum)
    , toRegister(std::move(toConverter))
    , fromRegister(std::move(fromConverter))
    , readId(readRegister)
    , writeId(writeRegister)
{
    stateBoxWidget = new Fl_Box(x, y, width, height);
    stateBoxWidget->box(FL_RFLAT_BOX);

    spinnerWidget = new FieldSpinner(x + 5, y + 5, width - 10, height - 10, *this);
    // The type first: it sets the text format, and the step then decides whether only whole
    // numbers may be typed.
    spinnerWidget->type(spinnerType);
    // Half a word tolerance beyond each end: an arrow step onto the first or last word lands a
    // hair off it in binary floating point (0.24 - 0.08 is 0.15999999999999998, below 0.16),
    // which the spinner would otherwise take for a step past the end and wrap round. Every
    // value within the widened range still converts to a word of the editor's range.
    const double margin = step * wordTolerance / 2;
    spinnerWidget->range(minimum - margin, maximum + margin);
    spinnerWidget->step(step);
    spinnerWidget->callback(spinnerChanged, this);
    // Typed text counts when the field is left or on Enter; Enter also when the text has not
    // changed, so that Enter on a value staged before sends it.
    spinnerWidget->child(0)->when(FL_WHEN_ENTER_KEY_ALWAYS | FL_WHEN_RELEASE);

    stateBoxWidget->hide();
    spinnerWidget->hide();
}

RegisterInput::~RegisterInput()
{
    delete spinnerWidget;
}

Request RegisterInput::step(bool canSend, const Response& response, const Request& answered, Microseconds now)
{
    const bool ours = isPresent(lastHandedOut) && answered == lastHandedOut;
    if (ours) {
        const Event answer = response.kind == ResponseKind::Value16 ? Event::ValueAnswer
            : response.kind == ResponseKind::WriteAck               ? Event::AckAnswer
            : response.kind == ResponseKind::Exception              ? Event::Refusal
                                                                    : Event::OtherAnswer;
        fire(answer, response, now);
    }
    if (holdUntil < now) {
        fire(Event::HoldOver, response, now);
    }
    if (retryAfter != 0 && retryAfter < now) {
        retryAfter = 0;
        fire(Event::RetryDue, response, now);
    }
    if (!canSend) {
        return Request{};
    }
    fire(Event::SendTurn, response, now);
    // Handing out nothing also forgets the request handed out before.
    lastHandedOut = std::exchange(pending, Request{});
    return lastHandedOut;
}

NextDue RegisterInput::nextDue() const
{
    NextDue due;
    due.wantsTurn = currentState == State::Start || isPresent(pending);
    if (currentState == State::Settling) {
        due.at = justAfter(holdUntil);
    }
    return due;
}

void RegisterInput::send()
{
    if (differs()) {
        fire(Event::EditSent, Response{}, 0);
    }
}

void RegisterInput::cancelEdit()
{
    spinnerWidget->value(known);
    settledValue = known;
    if (currentState == State::Ready) {
        showColour(readColour);
    }
}

void RegisterInput::start()
{
    currentState = State::Start;
    clearRefusals();
}

void RegisterInput::withdraw()
{
    currentState = State::Hidden;
    // A hidden page must not send: a write still waiting for the page's turn would otherwise
    // go out later, perhaps to a device of another type.
    pending = Request{};
    clearRefusals();
    stateBoxWidget->hide();
    spinnerWidget->hide();
}

std::uint16_t RegisterInput::spinnerWord() const
{
    return toRegister(spinnerWidget->value());
}

bool RegisterInput::differs() const
{
    const double value = spinnerWidget->value();
    const double half = spinnerWidget->step() / 2;
    return known < value - half || known > value + half;
}

void RegisterInput::showColour(Fl_Color colour)
{
    stateBoxWidget->color(colour);
    stateBoxWidget->redraw();
    spinnerWidget->redraw();
}

// The first refusals are asked again at once: a device may refuse a read for a moment. From
// refusalsShown on the box turns red (around the last value read, if any) with the device's
// exception code in the tooltip, and the read waits for the pause.
void RegisterInput::countRefusal(const Response& exception, Microseconds now)
{
    refusalCount += 1;
    if (refusalCount < refusalsShown) {
        pending = readRequest();
        return;
    }
    retryAfter = now + refusedReadPause;
    refusalTooltip = readRefusalText(exception);
    stateBoxWidget->tooltip(refusalTooltip.c_str());
    spinnerWidget->tooltip(refusalTooltip.c_str());
    showColour(failedColour);
    stateBoxWidget->show();
}

void RegisterInput::clearRefusals()
{
    refusalCount = 0;
    retryAfter = 0;
    if (!refusalTooltip.empty()) {
        stateBoxWidget->tooltip(nullptr);
        spinnerWidget->tooltip(nullptr);
        refusalTooltip.clear();
    }
}

std::string readRefusalText(const Response& exception)
{
    // Modbus exception codes 1 to 4; the answer carries the code less one.
    static constexpr std::array<const char*, 4> names{
        "illegal function", "illegal data address", "illegal data value", "device failure"};
    const int code = exception.word[0] + 1;
    const std::string name
        = code >= 1 && code <= 4 ? std::string(", ") + names[static_cast<std::size_t>(code - 1)] : "";
    return "The device refuses this read: exception " + std::to_string(code) + name + ". Asked again every "
        + std::to_string(refusedReadPause / 1'000'000) + " s.";
}

Request RegisterInput::readRequest() const
{
    return vetla::protocol::isReadable(readId) ? vetla::protocol::readRegisterRequest(readId) : Request{};
}

Request RegisterInput::writeRequest(std::uint16_t word) const
{
    return vetla::protocol::isWritable(writeId) ? vetla::protocol::writeRegisterRequest(writeId, word) : Request{};
}

// Every change of the spinner, by its arrows or by typing. Outside Ready the value the user
// sees must stay the known one, so the change is undone.
//
// In Ready the spinner moves onto the exact value of a word, so that the field, the word a send
// writes and the read-back agree. An arrow step adds the step in binary floating point and lands
// a hair off the neighbouring word (300.2 - 0.1 is 300.09999999999997), or between two words
// when it started from a typed value between two words: it moves to the word it passed, the
// word above or below where it started. A word's text typed moves onto that word's exact value.
// A typed value between two words stays as typed, as the half-step rule and the truncation on
// send expect.
void RegisterInput::spinnerChanged(Fl_Widget*, void* data)
{
    auto* input = static_cast<RegisterInput*>(data);
    Fl_Spinner* spinner = input->spinnerWidget;
    if (input->currentState != State::Ready) {
        spinner->value(input->known);
        input->settledValue = input->known;
        return;
    }
    const double value = spinner->value();
    const double onWord = input->wordValue(input->spinnerWord());
    // The spinner rewrites its text only for an arrow step or a clamped value, rounded to the
    // decimals of the step; a typed value keeps the user's text.
    const bool typed = std::strtod(static_cast<const Fl_Input*>(spinner->child(0))->value(), nullptr) == value;
    const bool nearWord = std::fabs(onWord - value) <= spinner->step() * wordTolerance;
    if (onWord != value && (nearWord || !typed)) {
        // A step down from between two words lands between the two below: the word it passed
        // is the one above where it landed.
        const bool downFromBetween = !nearWord && value < input->settledValue;
        spinner->value(
            downFromBetween ? input->wordValue(static_cast<std::uint16_t>(input->spinnerWord() + 1)) : onWord);
    }
    input->settledValue = spinner->value();
    input->showColour(input->differs() ? editedColour : readColour);
    if (enterKey() && input->enterPressed) {
        input->enterPressed();
    }
}

} // namespace vetla::gui
