// The poll scheduler: the shell's single entry into the protocol. Once per main-loop pass it
// runs the link, hands the link's answer back together with the request it belongs to,
// accepts the shell's offered request when the link is free, and turns the page slots that
// say whose turn it is to ask. Right after connecting it first reads the device's
// identification texts (manufacturer, model, serial number) into the panel.
//
// Slot index: 0..slotCount-1 page slots; slotCount + 1 disconnected; slotCount + 2, + 3, + 4
// identification steps 1, 2, 3. slotCount itself is never set, so `slot` (capped at
// slotCount) reads the same for every state that is not a page slot.
#pragma once

#include "Link.hpp"
#include "LinkPanel.hpp"
#include "Registers.hpp"
#include "Request.hpp"
#include "Response.hpp"
#include "Time.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vetla::protocol {

struct ScheduleResult {
    std::uint64_t slot = 0; // page slot whose turn it is; slotCount while not polling
    Request answered;       // the request this step's answer belongs to; kind None if no answer
    Response response;      // its answer; kind None when it failed or there is no answer
    bool idle = false;      // no request outstanding: a new one may be offered
    bool taken = false;     // the offered request was accepted in this step
    bool active = false;    // the link moved something

    friend bool operator==(const ScheduleResult&, const ScheduleResult&) = default;
};

namespace scheduledetail {

// Registers read by identification steps 1, 2, 3.
inline constexpr std::array<RegisterId, 3> identificationRegisters{
    manufacturerRegister,
    modelRegister,
    serialNumberRegister,
};

constexpr std::uint64_t disconnectedSlot(std::uint64_t slotCount)
{
    return slotCount + 1;
}

constexpr std::uint64_t firstIdentificationSlot(std::uint64_t slotCount)
{
    return slotCount + 2;
}

} // namespace scheduledetail

// Connecting starts the identification: step 1, its read placed directly on the link, without
// passing through the offer.
template <SchedulerPanel Panel>
void startIdentification(Panel& panel)
{
    panel.slotIndex = scheduledetail::firstIdentificationSlot(panel.slotCount);
    panel.link.currentRequest = readRegisterRequest(scheduledetail::identificationRegisters[0]);
}

namespace scheduledetail {

// Back to identification step 1. An unanswered first read, or an answer that is no text at
// all, suggests nobody (or the wrong kind of device) listens at this address: with auto
// checked the next address is tried.
template <SchedulerPanel Panel>
void restartIdentification(Panel& panel, bool advanceAddress)
{
    if (advanceAddress && panel.autoChecked()) {
        panel.deviceAddress = static_cast<std::uint8_t>(panel.deviceAddress + 1);
        ++panel.link.counters.searchedAddresses;
        panel.showDeviceAddress();
    }
    panel.link.codec = FrameCodec{};
    startIdentification(panel);
    // A panel that shows whether the device answers learns of each failed attempt.
    if constexpr (requires { panel.identificationFailed(); }) {
        panel.identificationFailed();
    }
}

// Once per disconnection: the link forgets everything and pauses, the texts go.
template <SchedulerPanel Panel>
void resetAfterDisconnect(Panel& panel, Microseconds now)
{
    panel.link.deadline = now + linkHoldOff;
    panel.link.holdOff = true;
    for (std::size_t index = 0; index < panel.identification.size(); ++index) {
        panel.identification[index] = Text{};
        panel.refreshIdentification(index);
    }
    linkReset(panel.link);
    panel.slotIndex = disconnectedSlot(panel.slotCount);
}

template <SchedulerPanel Panel>
void advancePageSlot(Panel& panel)
{
    panel.slotIndex = (panel.slotIndex + 1) % panel.slotCount;
}

template <SchedulerPanel Panel>
void identificationStep(Panel& panel, const LinkResult& link)
{
    const std::uint64_t step = panel.slotIndex - firstIdentificationSlot(panel.slotCount); // 0, 1, 2
    if (link.failed) {
        restartIdentification(panel, step == 0);
        return;
    }
    if (link.response.kind == ResponseKind::None) {
        return;
    }
    if (link.response.kind != ResponseKind::Text32) {
        restartIdentification(panel, true);
        return;
    }
    if (step == 0 && !panel.link.counters.deviceFound) {
        startCountingTheDevice(panel.link.counters);
    }
    panel.identification[step] = textOf(link.response);
    panel.refreshIdentification(step);
    if (step + 1 < identificationRegisters.size()) {
        panel.slotIndex += 1;
        panel.link.currentRequest = readRegisterRequest(identificationRegisters[step + 1]);
        return;
    }
    panel.slotIndex = 0;
    panel.uncheckAuto();
    panel.schedulerRequest = Request{};
}

} // namespace scheduledetail

template <SchedulerPanel Panel>
ScheduleResult scheduleStep(Panel& panel, const Request& offered, Microseconds now)
{
    using namespace scheduledetail;
    ScheduleResult result;

    const std::uint64_t slotCount = panel.slotCount;
    const bool linkUsable = panel.port.isOpen() && panel.shownStatus == portError::none;
    if (!linkUsable) {
        if (panel.slotIndex != disconnectedSlot(slotCount)) {
            // A page request in flight stays outstanding: the next identification drops it
            // unanswered, and the pages withdraw their editors when the link goes anyway.
            resetAfterDisconnect(panel, now);
        }
    } else {
        const LinkResult link = linkStep(panel, now);
        result.active = link.active;

        const bool pageSlot = panel.slotIndex < slotCount;
        const bool identifying = panel.slotIndex >= firstIdentificationSlot(slotCount)
            && panel.slotIndex < firstIdentificationSlot(slotCount) + identificationRegisters.size();
        if (pageSlot) {
            const bool answerArrived = link.response.kind != ResponseKind::None;
            if (link.failed || answerArrived) {
                result.answered = std::exchange(panel.schedulerRequest, Request{});
                result.response = link.failed ? Response{} : link.response;
                advancePageSlot(panel);
            }
        } else if (identifying) {
            identificationStep(panel, link);
        }
    }

    // Offer: the link is free only when no page request is outstanding, and only page slots
    // take requests.
    if (!isPresent(panel.schedulerRequest) && panel.slotIndex < slotCount) {
        if (isPresent(offered)) {
            panel.link.currentRequest = offered;
            panel.schedulerRequest = offered;
            result.taken = true;
        } else {
            advancePageSlot(panel);
        }
    }

    result.slot = std::min(panel.slotIndex, slotCount);
    result.idle = !isPresent(panel.schedulerRequest);
    return result;
}

// When the scheduler next has something to do without a byte arriving: the link's next due
// time while it runs; while it does not, at once if the reset after a lost port is still to
// come, else never.
template <SchedulerPanel Panel>
Microseconds scheduleNextDue(const Panel& panel, Microseconds now)
{
    const bool linkRuns = panel.port.isOpen() && panel.shownStatus == portError::none;
    if (!linkRuns) {
        return panel.slotIndex == scheduledetail::disconnectedSlot(panel.slotCount) ? never : now;
    }
    return linkNextDue(panel.link, now);
}

} // namespace vetla::protocol
