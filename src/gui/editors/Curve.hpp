// A row of N points of a device characteristic sharing one send button: the label over the
// first cell (it runs on over the row), the N register inputs side by side and the send
// button (unit text or arrow) at the right. All points share range, step, unit and
// conversions; each reads and writes its own registers.
//
//   [label ...
//   [ p0 ][ p1 ] ... [ pN-1 ][unit]
//
// Built for N = 3, 5, 8 and 10 (Curve.cpp).
#pragma once

#include "RegisterInput.hpp"
#include "SendButton.hpp"

#include "protocol/Registers.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vetla::gui {

template <std::size_t N>
class Curve : public Fl_Group {
public:
    using RegisterIds = std::array<vetla::protocol::RegisterId, N>;

    struct SendCallback {
        Curve* owner = nullptr;
        // Every point with a changed value starts its own write.
        void operator()() const
        {
            for (const auto& point : owner->points) {
                point->send();
            }
        }
    };

    Curve(int x, int y, int width, int height, std::uint8_t spinnerType, double minimum, double maximum, double step,
        const RegisterIds& readIds, const RegisterIds& writeIds, const ToConverter& toRegister,
        const FromConverter& fromRegister, int sendButtonWidth, const char* unit, const char* labelText);
    ~Curve() override;

    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    // This curve's part of its page's editor-set step: every point sees the answer, at most
    // one hands out a request (the first in rotating order), then the arrow.
    NextDue nextDue() const
    {
        NextDue due;
        for (const auto& point : points) {
            due.merge(point->nextDue());
        }
        return due;
    }
    vetla::protocol::Request step(bool canSend, const vetla::protocol::Response& response,
        const vetla::protocol::Request& answered, vetla::protocol::Microseconds now);
    void start();
    void withdraw();
    // The arrow is due when every point is Ready and at least one has a changed value.
    void updateArrow();

    SendCallback sendCallback;
    std::array<std::unique_ptr<RegisterInput>, N> points;
    std::unique_ptr<SendButton<SendCallback>> sendButton;
    Fl_Box* labelBox = nullptr;
    std::uint64_t rotatingIndex = 0; // the point asked first at the next send turn
};

// The ids first, first + 1, ... of a curve whose points use neighbouring registers.
template <std::size_t N>
constexpr typename Curve<N>::RegisterIds consecutiveRegisterIds(vetla::protocol::RegisterId first)
{
    typename Curve<N>::RegisterIds ids{};
    for (std::size_t index = 0; index < N; ++index) {
        ids[index] = static_cast<vetla::protocol::RegisterId>(first + index);
    }
    return ids;
}

extern template class Curve<3>;
extern template class Curve<5>;
extern template class Curve<8>;
extern template class Curve<10>;

} // namespace vetla::gui
