// The seam between the protocol and the panel that owns the link: what linkStep and
// scheduleStep read and change on it. The program's connection panel is one such panel, the
// link and scheduler tests pass small fakes; both are checked against these concepts where
// the steps are called, so a member that goes missing or changes its type fails at compile
// time, with this list as the explanation.
#pragma once

#include "Request.hpp"
#include "Response.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

namespace vetla::protocol {

struct LinkState;

// clang-format 14 splits compound requirements over several lines; kept by hand.
// clang-format off

// The serial port as the link uses it: whole frames out, what has arrived in, never waiting.
template <class Port>
concept LinkPort = requires(Port& port, std::span<const std::uint8_t> frame, std::span<std::uint8_t> into) {
    // Writes as much of the frame as the port takes now and returns that count; the rest is
    // tried again next pass.
    { port.write(frame) } -> std::same_as<std::size_t>;
    // Reads what has arrived, at most into.size() bytes, and returns the count; 0 at once
    // when nothing has.
    { port.read(into) } -> std::same_as<std::size_t>;
    // Drops every byte that has arrived and not been read yet.
    port.discardInput();
    // A failing write or read closes the port by itself.
    { std::as_const(port).isOpen() } -> std::same_as<bool>;
    // 0..9: why the port closed; portError::none (10): no failure.
    { port.error } -> std::convertible_to<std::uint8_t>;
};

// What linkStep needs: the port, the link state and the bus address.
template <class Panel>
concept LinkPanel = requires(Panel& panel) {
    requires LinkPort<std::remove_cvref_t<decltype(panel.port)>>;
    // Everything of the exchange in flight; the panel only holds it.
    { panel.link } -> std::same_as<LinkState&>;
    // The device's bus address, put into every frame and expected in every answer.
    { panel.deviceAddress } -> std::same_as<std::uint8_t&>;
    // Run right after a write or read closed the port, so the panel can show why.
    panel.portFailureRefresh();
};

// What scheduleStep needs besides the link: the turn, the request whose answer is
// outstanding, and the identification with the controls it reads and changes.
template <class Panel>
concept SchedulerPanel = LinkPanel<Panel> && requires(Panel& panel, std::size_t index) {
    // The link runs only while this is portError::none: a shown port failure stops it.
    { panel.shownStatus } -> std::same_as<std::uint8_t&>;
    // Number of page slots, fixed at construction.
    { panel.slotCount } -> std::convertible_to<std::uint64_t>;
    // Page slot whose turn it is, or one of the states after the page slots (Scheduler.hpp).
    { panel.slotIndex } -> std::same_as<std::uint64_t&>;
    // The accepted page request whose answer is outstanding; kind None when there is none.
    { panel.schedulerRequest } -> std::same_as<Request&>;
    // Manufacturer, model and serial number as read from the device.
    { panel.identification } -> std::same_as<std::array<Text, 3>&>;
    // Text `index` has changed: show it again.
    panel.refreshIdentification(index);
    // Whether a failed first identification step moves on to the next bus address.
    { std::as_const(panel).autoChecked() } -> std::same_as<bool>;
    // Run when the identification has found the device, so it stays at this address.
    panel.uncheckAuto();
    // The bus address has moved on: show the new one.
    panel.showDeviceAddress();
};

// clang-format on

} // namespace vetla::protocol
