// Shared by the editor and page tests: fabricated device answers, the user's actions on a
// spinner (typing, the arrows) through the spinner's own input and buttons, and a shown
// window under the test's X display.
#pragma once

#include "gui/editors/RegisterInput.hpp"

#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "support/Answers.hpp"
#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace vetla::test {

using vetla::gui::RegisterInput;
using vetla::protocol::Microseconds;
using vetla::protocol::Request;
using vetla::protocol::Response;
using vetla::protocol::ResponseKind;

inline Response answerOfKind(ResponseKind kind, std::uint16_t word = 0)
{
    Response response;
    response.kind = kind;
    response.word[0] = word;
    return response;
}

inline Response writeAck()
{
    return answerOfKind(ResponseKind::WriteAck);
}

// What the link reports for a request that got no usable answer.
inline Response lost()
{
    return Response{};
}

// The spinner's children, in the order FLTK builds them: the text input, the up and the down
// button.
inline Fl_Input* spinnerText(const RegisterInput& input)
{
    return static_cast<Fl_Input*>(input.spinner()->child(0));
}

// Typing a value and pressing Enter: the spinner parses and clamps it, then calls its handler.
inline void typeInto(const RegisterInput& input, const char* text)
{
    spinnerText(input)->value(text);
    spinnerText(input)->do_callback();
}

inline void pressUp(const RegisterInput& input)
{
    input.spinner()->child(1)->do_callback();
}

inline void pressDown(const RegisterInput& input)
{
    input.spinner()->child(2)->do_callback();
}

inline std::string shownText(const RegisterInput& input)
{
    return spinnerText(input)->value();
}

// A window to build editors in; its group is current while a test builds them.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVANT_SKIP_WITHOUT_X_DISPLAY();
        window = std::make_unique<Fl_Window>(0, 0, 700, 800, "editors");
    }

    // Ends the window's group and shows it with everything built so far.
    void showWindow()
    {
        window->end();
        window->show();
        Fl::check();
    }

    std::unique_ptr<Fl_Window> window;
};

} // namespace vetla::test
