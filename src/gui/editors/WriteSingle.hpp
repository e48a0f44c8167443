// One parameter with its own send button: the label above, the register input below it and
// the send button (unit text or arrow) at the right.
//
//   [label                   ]
//   [ register input         ][unit]
#pragma once

#include "RegisterInput.hpp"
#include "SendButton.hpp"

#include "protocol/Registers.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>

#include <cstdint>
#include <memory>

namespace vetla::gui {

class WriteSingle : public Fl_Group {
public:
    struct SendCallback {
        WriteSingle* owner = nullptr;
        void operator()() const { owner->input->send(); }
    };

    WriteSingle(int x, int y, int width, int height, std::uint8_t spinnerType, double minimum, double maximum,
        double step, vetla::protocol::RegisterId readId, vetla::protocol::RegisterId writeId, ToConverter toRegister,
        FromConverter fromRegister, int sendButtonWidth, const char* unit, const char* labelText);
    ~WriteSingle() override;

    WriteSingle(const WriteSingle&) = delete;
    WriteSingle& operator=(const WriteSingle&) = delete;

    NextDue nextDue() const { return input->nextDue(); }
    // This editor's part of its page's editor-set step: the arrow, then the input.
    vetla::protocol::Request step(bool canSend, const vetla::protocol::Response& response,
        const vetla::protocol::Request& answered, vetla::protocol::Microseconds now);
    void start();
    void withdraw();
    // The arrow is due when the input is Ready with a changed value.
    void updateArrow();

    SendCallback sendCallback;
    std::unique_ptr<RegisterInput> input;
    std::unique_ptr<SendButton<SendCallback>> sendButton;
    Fl_Box* labelBox = nullptr;
};

} // namespace vetla::gui
