/*
 * Builds the row of N register inputs with one shared send button and drives them as a single
 * editor. Each step passes the answer to every point through rotatingStep and then recomputes the
 * arrow. The arrow, Enter in any point and the send button all lead to SendCallback, which asks
 * each point to send its own changed value. start and withdraw go to every point in turn, and
 * withdraw also takes the arrow away.
 */
#include "Curve.hpp"

#include "RotatingStep.hpp"

namespace vetla::gui {

template <std::size_t N>
Curve<N>::Curve(int x, int y, int width, int height, std::uint8_t spinnerType, double minimum, double maximum,
    double step, const RegisterIds& readIds, const RegisterIds& writeIds, const ToConverter& toRegister,
    const FromConverter& fromRegister, int sendButtonWidth, const char* unit, const char* labelText)
    : Fl_Group(x, y, width, height)
    , sendCallback{this}
{
    constexpr int count = static_cast<int>(N);
    // Cells are separated by one-pixel gaps. For example, a width of 600, a send width of 60 and N
    // = 5 give (600 - 60 - 5) / 5 = 107, so the cells start at x + 1, x + 109 and so on, and the
    // send button starts at x + 541.
    const int cellWidth = (width - sendButtonWidth - count) / count;
    // The label takes 3/10 and the inputs 7/10 of the height, both rounded down: a height of 25
    // gives 7 and 17.
    const int labelHeight = height * 3 / 10;
    const int inputHeight = height * 7 / 10;

    labelBox = new Fl_Box(x, y, cellWidth, labelHeight, labelText);
    labelBox->labelsize(12);
    labelBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    for (std::size_t index = 0; index < N; ++index) {
        const int cellX = x + 1 + static_cast<int>(index) * (cellWidth + 1);
        points[index] = std::make_unique<RegisterInput>(cellX, y + labelHeight, cellWidth, inputHeight, spinnerType,
            minimum, maximum, step, readIds[index], writeIds[index], toRegister, fromRegister);
    }
    sendButton = std::make_unique<SendButton<SendCallback>>(
        x + 1 + count * (cellWidth + 1), y + labelHeight, sendButtonWidth, inputHeight, unit, sendCallback);
    // Enter in any point does what the row's arrow does.
    for (const auto& point : points) {
        // Enter first recomputes the arrow, because the value was only just taken from the field.
        // It then sends only when all points are Ready and one differs.
        point->enterPressed = [this] {
            updateArrow();
            if (sendButton->arrowShown()) {
                sendCallback();
            }
        };
    }
    end();
}

template <std::size_t N>
Curve<N>::~Curve() = default;

template <std::size_t N>
vetla::protocol::Request Curve<N>::step(bool canSend, const vetla::protocol::Response& response,
    const vetla::protocol::Request& answered, vetla::protocol::Microseconds now)
{
    // Every point sees the answer. rotatingIndex is the curve's own and carries over between
    // passes, so a different point is offered the send turn first next time.
    const vetla::protocol::Request result = rotatingStep(N, rotatingIndex, canSend,
        [&](std::uint64_t index, bool may) { return handedOut(points[index]->step(may, response, answered, now)); });
    // The arrow is recomputed after every pass, because answers move the points between states.
    updateArrow();
    return result;
}

template <std::size_t N>
void Curve<N>::start()
{
    for (const auto& point : points) {
        point->start();
    }
}

template <std::size_t N>
void Curve<N>::withdraw()
{
    for (const auto& point : points) {
        point->withdraw();
    }
    // Hiding the arrow puts the unit text back on the send button.
    sendButton->showArrow(false);
}

template <std::size_t N>
void Curve<N>::updateArrow()
{
    bool allReady = true;
    bool anyChanged = false;
    for (const auto& point : points) {
        allReady = allReady && point->state() == RegisterInput::State::Ready;
        anyChanged = anyChanged || point->differs();
    }
    sendButton->showArrow(allReady && anyChanged);
}

// Only these sizes are defined here, matching the Curve pointers that EditorRef can hold.
template class Curve<3>;
template class Curve<5>;
template class Curve<8>;
template class Curve<10>;

} // namespace vetla::gui
