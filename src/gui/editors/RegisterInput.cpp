// The register input's state machine as one table. Each pass offers the input the events that
// happened (its answer, the end of the hold, a send turn), in that order; an event without a
// row for the current state is ignored, so at most one row fires per pass. start and withdraw
// apply in every state and stand outside the table.
#include "RegisterInput.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Spinner.H>

#include <array>
#include <utility>

namespace vetla::gui {

using vetla::protocol::isPresent;
using vetla::protocol::Microseconds;
using vetla::protocol::Request;
using vetla::protocol::Response;
using vetla::protocol::ResponseKind;

enum class RegisterInput::Event : std::uint8_t {
    SendTurn,    // the page may hand out a request
    ValueAnswer, // our request answered with a value
    AckAnswer,   // our request answered with a write acknowledgement
    OtherAnswer, // our request answered with anything else, a failure (kind None) included
    HoldOver,    // the time on show has passed
    EditSent,    // the user asked to write a changed value
};

enum class RegisterInput::Effect : std::uint8_t {
    QueueRead,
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
    static constexpr std::array<Row, 9> transitions{{
        // from           event                 to               effect
        {State::Start,    Event::SendTurn,    State::Reading,  Effect::QueueRead},
        {State::Reading,  Event::ValueAnswer, State::Ready,    Effect::ShowValue},
        {State::Reading,  Event::AckAnswer,   State::Reading,  Effect::QueueRead},
        {State::Reading,  Event::OtherAnswer, State::Reading,  Effect::QueueRead},
        {State::Ready,    Event::EditSent,    State::Writing,  Effect::QueueWrite},
        {State::Writing,  Event::AckAnswer,   State::Settling, Effect::HoldAcknowledged},
        {State::Writing,  Event::ValueAnswer, State::Settling, Effect::HoldFailed},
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
    case Effect::ShowValue:
        known = fromRegister(response.word[0]);
        spinnerWidget->value(known);
        showColour(readColour);
        stateBoxWidget->show();
        spinnerWidget->show();
        break;
    case Effect::QueueWrite:
        known = spinnerWidget->value();
        pending = writeRequest(toRegister(known));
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
    : toRegister(std::move(toConverter))
    , fromRegister(std::move(fromConverter))
    , readId(readRegister)
    , writeId(writeRegister)
{
    stateBoxWidget = new Fl_Box(x, y, width, height);
    stateBoxWidget->box(FL_RFLAT_BOX);

    spinnerWidget = new Fl_Spinner(x + 5, y + 5, width - 10, height - 10);
    // The type first: it sets the text format, and the step then decides whether only whole
    // numbers may be typed.
    spinnerWidget->type(spinnerType);
    spinnerWidget->range(minimum, maximum);
    spinnerWidget->step(step);
    spinnerWidget->callback(spinnerChanged, this);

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
                                                                    : Event::OtherAnswer;
        fire(answer, response, now);
    }
    if (holdUntil < now) {
        fire(Event::HoldOver, response, now);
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

void RegisterInput::start()
{
    currentState = State::Start;
}

void RegisterInput::withdraw()
{
    currentState = State::Hidden;
    // A hidden page must not send: a write still waiting for the page's turn would otherwise
    // go out later, perhaps to a device of another type.
    pending = Request{};
    stateBoxWidget->hide();
    spinnerWidget->hide();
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
void RegisterInput::spinnerChanged(Fl_Widget*, void* data)
{
    auto* input = static_cast<RegisterInput*>(data);
    if (input->currentState != State::Ready) {
        input->spinnerWidget->value(input->known);
        return;
    }
    input->showColour(input->differs() ? editedColour : readColour);
}

} // namespace vetla::gui
