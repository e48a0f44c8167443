// The application window: the shell (Shell.hpp: pages, poll table, turns, displays) with the
// connection panel at the top, the clock and the main loop that drives all device traffic.
//
// There are no threads. A pass reads the clock, lets the scheduler (and through it the link)
// take one step, and lets the shell serve the requesters' turns and feed the pages. Passes
// follow each other while anything moves; then the loop sleeps in FLTK's wait until a window
// event, the port becoming readable or the next due time (nextDue). The passes run from the
// toolkit's own callbacks (the port's descriptor, a timeout at the next due time), so any event
// loop that runs FLTK's callbacks keeps the link going, that of an alert included; GTK's save
// dialog, whose loop does not, calls serviceLink itself.
#pragma once

#include "Shell.hpp"
#include "gui/Connection.hpp"
#include "gui/pages/Values.hpp"
#include "platform/OpenFailure.hpp"
#include "protocol/Scheduler.hpp"

#include <FL/Fl.H>

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace vetla::gui {

template <class Uart, class Time>
class Korvant : public Shell {
public:
    // The callbacks of pages and poll entries into the window, each holding only a pointer to
    // it: the display callbacks show an entry's answer (or an empty one) by its display row.
    template <std::size_t Entry>
    struct EntryCallback {
        Korvant* window;
        void operator()(const Response& answer) const { window->showAnswer(Entry, answer); }
    };
    template <class Q>
    using ScaledValueCallback = EntryCallback<quantityEntry(Q::quantity)>;
    using DerTypeCallback = EntryCallback<0>;
    using ReductionCallback = EntryCallback<1>;
    using FactoryValuesCallback = EntryCallback<2>;
    using ReadOperatingData3eCallback = EntryCallback<3>;
    using SoftwareVersionCallback = EntryCallback<4>;
    using CosphiCallback = EntryCallback<17>;
    using DacCallback = EntryCallback<18>;
    using Event1Callback = EntryCallback<19>;
    using Event3Callback = EntryCallback<20>;
    using TemperatureCallback = EntryCallback<28>;
    using PmaxCallback = EntryCallback<29>;
    using NightShutdownCallback = EntryCallback<30>;
    using StartCountdownCallback = EntryCallback<31>;
    using UptimeCallback = EntryCallback<32>;
    using OperatingStateCallback = EntryCallback<33>;
    using ReadErrorCallback = EntryCallback<34>;
    // Hooks of the pages into polling.
    struct SliderCallback {
        Korvant* window;
        void operator()(const Microseconds& refresh, const Microseconds& csv) const
        {
            window->applyPollPeriods(refresh, csv);
        }
    };
    struct SendCallback {
        Korvant* window;
        void operator()() const { window->getValuesOnce(); }
    };
    struct ErrorButton {
        Korvant* window;
        void operator()() const { window->readErrorLogAgain(); }
    };

    explicit Korvant(const char* portName)
    {
        connection = new Connection<Uart>(10, 10, 680, 130, portName, nullptr, turnCount);
        connection->explainOpenFailure = explainOpenFailure;
        connection->portPresent = vetla::platform::portPresent;
        connection->statusChanged = [this] { showOpenFailureReason(connection->openFailureReason()); };
        buildPages({&connection->identification, &connection->deviceAddress, &connection->link.counters,
                       connection->portInput(), connection->addressInput(), [this] { return connection->statusText(); },
                       Time::now},
            errorButton);
        callback(closeHandler);
        show();
        service = [](Shell& shell) { static_cast<Korvant&>(shell).serviceLink(); };
        startPolling(sliderCallback, sendCallback);
    }

    // Only the close request of this window ends the loop; the window is neither hidden nor
    // deleted here, main deletes it after the loop. Escape reaches here too (FLTK's default
    // for a window); while a device is connected or a CSV log runs it is ignored, so that a key
    // meant for a field cannot end the session. The window's close button still closes.
    static void closeHandler(Fl_Widget* widget, void*)
    {
        if (auto* window = dynamic_cast<Korvant*>(widget)) {
            const bool escapeKey = Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape;
            if (escapeKey && window->sessionRunning()) {
                return;
            }
            window->running = false;
        }
    }

    // Connected, or logging to a CSV file.
    bool sessionRunning() const { return connection->port.isOpen() || values->csvPeriod != vetla::protocol::never; }

    // The main loop: passes while anything moves, then the toolkit's wait, which returns on a
    // window event or runs the link's callbacks when the port or the next due time calls.
    void run()
    {
        while (running) {
            serviceLink();
            if (running) {
                Fl::wait(longestWait);
            }
        }
        stopWatching();
    }

    // One pass and, when nothing moved, the toolkit's wait until the next due time, but for at
    // most 100 microseconds, so that a caller stepping the loop pass by pass stays in control.
    // Returns whether anything moved.
    bool runOnce()
    {
        const bool progress = runPass();
        if (!progress) {
            const Microseconds now = Time::now();
            Fl::wait(secondsUntil(std::min(nextDue(now), now + shortestWait), now));
        }
        return progress;
    }

    // Passes until nothing moves and nothing is due, then the port and the next due time are
    // watched through the toolkit. The toolkit's callbacks come back here, also from inside
    // the event loop of a dialog; a dialog opened during a pass gets no nested passes.
    void serviceLink()
    {
        if (inPass) {
            return;
        }
        bool more = true;
        for (int count = 0; more && running && count < passesPerService; ++count) {
            const bool progress = runPass();
            const Microseconds now = Time::now();
            more = progress || nextDue(now) <= now;
        }
        watch(more);
    }

    // One pass of the main loop: the scheduler's step, then the shell's turns. Returns whether
    // anything moved (link activity or a request handed out).
    bool runPass()
    {
        inPass = true;
        const Microseconds now = Time::now();
        const bool reconnected = connection->stepPortReturn(now);
        const vetla::protocol::ScheduleResult result = vetla::protocol::scheduleStep(*connection, pendingRequest, now);
        const bool handedOut = takeTurns(result, now);
        inPass = false;
        return result.active || handedOut || reconnected;
    }

    // When the next pass has something to do without a window event or a byte from the port:
    // what the requesters want (Shell::requestersDue), or the link's and the scheduler's
    // time-outs if earlier. never when nothing waits.
    Microseconds nextDue(Microseconds now) const
    {
        const Microseconds requesters = std::min(requestersDue(now), connection->portReturnDue());
        return requesters <= now
            ? now
            : std::max(std::min(vetla::protocol::scheduleNextDue(*connection, now), requesters), now);
    }

    Connection<Uart>* connection = nullptr;
    ScaledValueCallback<AcCurrent> acCurrentCallback{this};
    ScaledValueCallback<AcPower> acPowerCallback{this};
    ScaledValueCallback<AcVoltageA> acVoltageACallback{this};
    ScaledValueCallback<AcVoltageB> acVoltageBCallback{this};
    ScaledValueCallback<AcVoltageC> acVoltageCCallback{this};
    ScaledValueCallback<Frequency> frequencyCallback{this};
    ScaledValueCallback<PowerFactor> powerFactorCallback{this};
    ScaledValueCallback<EnergyProduction> energyProductionCallback{this};
    ScaledValueCallback<DcVoltage> dcVoltageCallback{this};
    ScaledValueCallback<DcPower> dcPowerCallback{this};
    TemperatureCallback temperatureCallback{this};
    PmaxCallback pmaxCallback{this};
    NightShutdownCallback nightShutdownCallback{this};
    StartCountdownCallback startCountdownCallback{this};
    UptimeCallback uptimeCallback{this};
    CosphiCallback cosphiCallback{this};
    DacCallback dacCallback{this};
    Event1Callback event1Callback{this};
    Event3Callback event3Callback{this};
    OperatingStateCallback operatingStateCallback{this};
    DerTypeCallback derTypeCallback{this};
    ReductionCallback reductionCallback{this};
    FactoryValuesCallback factoryValuesCallback{this};
    ReadOperatingData3eCallback readOperatingData3eCallback{this};
    SoftwareVersionCallback softwareVersionCallback{this};
    ReadErrorCallback readErrorCallback{this};
    SliderCallback sliderCallback{this};
    SendCallback sendCallback{this};
    ErrorButton errorButton{this};

private:
    // The longest sleep of the loop: the wait returns earlier for every window event and every
    // callback, so this only bounds how long a clock step could delay a due time.
    static constexpr double longestWait = 1.0;
    // Passes in a row before window events get their turn again.
    static constexpr int passesPerService = 1000;

    // The port's file descriptor, for the toolkit to watch; -1 where the port has none (the
    // Windows port: there a short wait stands in while an answer is awaited).
    int portDescriptor() const
    {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(connection->port.handle)>, int>) {
            const bool linkRuns
                = connection->port.isOpen() && connection->shownStatus == vetla::protocol::portError::none;
            return linkRuns ? connection->port.handle : -1;
        } else {
            return -1;
        }
    }

    // Arms the toolkit's callbacks: the port's descriptor while the link runs, and a timeout at
    // the next due time (at once when passes are still due).
    void watch(bool dueNow)
    {
        const Microseconds now = Time::now();
        const bool awaitingBytes
            = connection->port.isOpen() && connection->link.codec.state != vetla::protocol::FrameCodec::State::Idle;
        watchFor(portDescriptor(), dueNow ? now : nextDue(now), now, awaitingBytes);
    }
};

} // namespace vetla::gui
