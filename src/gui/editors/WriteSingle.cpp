/*
 * Lays out a labelled register input with a send button beside it. The arrow is recomputed from
 * the input's state on each step and on Enter, and both the arrow and a due Enter call the input's
 * send.
 */
#include "WriteSingle.hpp"

#include <utility>

namespace vetla::gui {

WriteSingle::WriteSingle(int x, int y, int width, int height, std::uint8_t spinnerType, double minimum, double maximum,
    double step, vetla::protocol::RegisterId readId, vetla::protocol::RegisterId writeId, ToConverter toRegister,
    FromConverter fromRegister, int sendButtonWidth, const char* unit, const char* labelText)
    : Fl_Group(x, y, width, height)
    , sendCallback{this}
{
    // Integer division can lose a pixel: a height of 45 gives 13 and 31, one short of 45.
    const int labelHeight = height * 3 / 10;
    const int inputHeight = height * 7 / 10;
    const int inputWidth = width - sendButtonWidth - 1;

    labelBox = new Fl_Box(x, y, inputWidth, labelHeight, labelText);
    labelBox->labelsize(12);
    labelBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    input = std::make_unique<RegisterInput>(x, y + labelHeight, inputWidth, inputHeight, spinnerType, minimum, maximum,
        step, readId, writeId, std::move(toRegister), std::move(fromRegister));
    // The button stores its own copy of sendCallback, which already holds this from the
    // initialiser list.
    sendButton = std::make_unique<SendButton<SendCallback>>(
        x + width - sendButtonWidth, y + labelHeight, sendButtonWidth, inputHeight, unit, sendCallback);
    // Refreshing the arrow first bases the choice on the value just typed. Enter with an unchanged
    // value, or outside Ready, sends nothing.
    input->enterPressed = [this] {
        updateArrow();
        if (sendButton->arrowShown()) {
            sendCallback();
        }
    };
    end();
}

WriteSingle::~WriteSingle() = default;

vetla::protocol::Request WriteSingle::step(bool canSend, const vetla::protocol::Response& response,
    const vetla::protocol::Request& answered, vetla::protocol::Microseconds now)
{
    updateArrow();
    return input->step(canSend, response, answered, now);
}

void WriteSingle::start()
{
    input->start();
}

void WriteSingle::withdraw()
{
    input->withdraw();
    // Hides the arrow at once rather than at the next step.
    sendButton->showArrow(false);
}

void WriteSingle::updateArrow()
{
    sendButton->showArrow(input->state() == RegisterInput::State::Ready && input->differs());
}

} // namespace vetla::gui
