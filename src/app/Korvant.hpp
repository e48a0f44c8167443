// The application window: the connection panel at the top, the tab set with the pages below,
// the poll table, and the main loop that drives all device traffic from the GUI thread.
//
// There are no threads. Every pass of the loop reads the clock, lets the scheduler (and
// through it the link) take one step, gives every requester the answer of the pass and, when
// the link is free, asks them in the turn rotation's order (TurnRotation.hpp) until one hands
// out a request, so none can starve another; then it feeds the pages. Passes follow each
// other while anything moves; then the loop sleeps in FLTK's wait until a window event, the
// port becoming readable or the next due time of anything that waits (nextDue). Button
// presses and the close request run between two passes, inside that wait.
//
// The passes run from the toolkit's own callbacks (the port's file descriptor and a timeout
// at the next due time), so any event loop that runs FLTK's callbacks keeps the link going,
// that of an alert included; GTK's save dialog, whose loop does not, calls serviceLink itself.
//
// The turns: 0 the poll table, 1 to 3 the Battery, Solar and Wind pages' editor sets, 4 the
// Commands page's pending command. Pages and poll entries call back into the window through
// the small functor types below, each holding only a pointer to the window; their call
// operators are in KorvantCallbacks.hpp and the logic behind them in DisplayTexts and
// PollTable.
#pragma once

#include "DisplayTexts.hpp"
#include "PollTable.hpp"
#include "TurnRotation.hpp"
#include "gui/Connection.hpp"
#include "gui/ConnectionDetails.hpp"
#include "gui/FileNames.hpp"
#include "gui/LinkHealthText.hpp"
#include "gui/SaveDialog.hpp"
#include "gui/pages/Battery.hpp"
#include "gui/pages/Commands.hpp"
#include "gui/pages/Error.hpp"
#include "gui/pages/Solar.hpp"
#include "gui/pages/Static.hpp"
#include "gui/pages/Values.hpp"
#include "gui/pages/Wind.hpp"
#include "gui/sets/SetTool.hpp"
#include "platform/OpenFailure.hpp"
#include "platform/PortList.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Scheduler.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Widget.H>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vetla::gui {

template <class Uart, class Time>
class Korvant : public Fl_Double_Window {
public:
    using Microseconds = vetla::protocol::Microseconds;
    using Request = vetla::protocol::Request;
    using Response = vetla::protocol::Response;

    // Turns of the requesters, in the order the loop visits them; the panel has one page slot
    // per turn, and the slot count itself means "no turn" (not polling).
    static constexpr std::uint64_t turnCount = 5;
    static constexpr std::uint64_t pollTurn = 0;
    static constexpr std::uint64_t batteryTurn = 1;
    static constexpr std::uint64_t solarTurn = 2;
    static constexpr std::uint64_t windTurn = 3;
    static constexpr std::uint64_t commandsTurn = 4;

    // Quantity tags: one ScaledValue type and one ScaledValueCallback per quantity.
    struct AcVoltageA {
        static constexpr Quantity quantity = Quantity::AcVoltageA;
    };
    struct AcVoltageB {
        static constexpr Quantity quantity = Quantity::AcVoltageB;
    };
    struct AcVoltageC {
        static constexpr Quantity quantity = Quantity::AcVoltageC;
    };
    struct PowerFactor {
        static constexpr Quantity quantity = Quantity::PowerFactor;
    };
    struct EnergyProduction {
        static constexpr Quantity quantity = Quantity::EnergyProduction;
    };
    struct AcPower {
        static constexpr Quantity quantity = Quantity::AcPower;
    };
    struct DcPower {
        static constexpr Quantity quantity = Quantity::DcPower;
    };
    struct AcCurrent {
        static constexpr Quantity quantity = Quantity::AcCurrent;
    };
    struct DcVoltage {
        static constexpr Quantity quantity = Quantity::DcVoltage;
    };
    struct Frequency {
        static constexpr Quantity quantity = Quantity::Frequency;
    };

    // Display callbacks, called by the poll table with an entry's answer (or an empty one).
    template <class Q>
    struct ScaledValueCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct TemperatureCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct PmaxCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct NightShutdownCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct StartCountdownCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct UptimeCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct CosphiCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct DacCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct Event1Callback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct Event3Callback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct OperatingStateCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct DerTypeCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct ReductionCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct FactoryValuesCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct ReadOperatingData3eCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct SoftwareVersionCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    struct ReadErrorCallback {
        Korvant* window;
        void operator()(const Response& answer) const;
    };
    // Hooks of the pages into polling.
    struct SliderCallback {
        Korvant* window;
        void operator()(const Microseconds& refreshPeriod, const Microseconds& csvPeriod) const;
    };
    struct SendCallback {
        Korvant* window;
        void operator()() const;
    };
    struct ErrorButton {
        Korvant* window;
        void operator()() const;
    };

    explicit Korvant(const char* portName)
        : Fl_Double_Window(200, 200, 700, 800, "Korvant")
    {
        Fl::scheme("plastic");
        Fl::get_system_colors();

        connection = new Connection<Uart>(10, 10, 680, 130, portName, nullptr, turnCount);
        buildConnectionDetails();

        tabs = new Fl_Tabs(10, 220, 680, 570);
        values = addPage<Values>(valuesTab, "Values");
        statics = addPage<Static>(staticsTab, "Statices");
        battery = addPage<Battery>(batteryTab, "Battery");
        solar = addPage<Solar>(solarTab, "Solar");
        wind = addPage<Wind>(windTab, "Wind");
        commands = addPage<Commands>(commandsTab, "Commands");
        error = addPage<Error>(errorTab, "Error", std::function<void()>(errorButton));
        // Save set, Compare and Restore beside each parameter page's editors: in the free
        // fourth row of the Battery page, under the first row of the Solar and Wind pages.
        batterySets = addSetTool(batteryTab, battery, 171, 205, 489, battery->editors());
        solarSets = addSetTool(solarTab, solar, 5, 85, 655, solar->editors());
        windSets = addSetTool(windTab, wind, 5, 85, 655, wind->editors());
        tabs->end();

        resizable(tabs);
        end();

        callback(closeHandler);
        show();

        setPollRequests(pollTable);
        for (std::size_t index = 0; index < pollTable.size(); ++index) {
            pollTable[index].callback = displayCallback(pollRows[index].display);
        }
        values->sliderCallback = sliderCallback;
        values->sendCallback = sendCallback;
        values->applyRefreshInterval();
        applyPageAvailability();
        // A save dialog's own loop calls the passes directly (see SaveDialog.hpp).
        vetla::gui::keepWorkingInDialogs(dialogWork, this);
    }

    // The poll entries' callbacks go first, the last entry first. Tab groups that are out of
    // the tab set are no children of the window, so they are deleted here.
    ~Korvant() override
    {
        vetla::gui::keepWorkingInDialogs(nullptr, nullptr);
        stopWatching();
        Fl::remove_timeout(healthTimer, this);
        for (std::size_t index = pollTable.size(); index-- > 0;) {
            pollTable[index].callback = nullptr;
        }
        for (Fl_Group* tab : {batteryTab, solarTab, windTab}) {
            if (tab != nullptr && tab->parent() == nullptr) {
                delete tab;
            }
        }
    }

    Korvant(const Korvant&) = delete;
    Korvant& operator=(const Korvant&) = delete;

    // The tab set takes up the change. The Wind, Solar and Battery pages then take the Values
    // page's place and size, also while their tabs are out of the tab set (their tab groups
    // follow the Values tab, so a tab added later fits the tab set).
    void resize(int x, int y, int width, int height) override
    {
        Fl_Double_Window::resize(x, y, width, height);
        const std::array<std::tuple<Fl_Group*, Fl_Group*, SetToolPlace>, 3> parameterTabs{{
            {windTab, wind, windSetsPlace},
            {solarTab, solar, solarSetsPlace},
            {batteryTab, battery, batterySetsPlace},
        }};
        for (const auto& [tab, page, place] : parameterTabs) {
            if (tab->parent() == nullptr) {
                tab->resize(valuesTab->x(), valuesTab->y(), valuesTab->w(), valuesTab->h());
            }
            for (int child = 0; child < tab->children(); ++child) {
                if (tab->child(child) != place.tool) {
                    tab->child(child)->resize(values->x(), values->y(), values->w(), values->h());
                }
            }
            // The set buttons keep their size; their place scales with the page's editors, so
            // they stay in the space between them.
            place.tool->resize(page->x() + place.dx * page->w() / place.pageWidth,
                page->y() + place.dy * page->h() / place.pageHeight, place.width, place.height);
        }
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

    // One pass of the main loop. Returns whether anything moved (link activity or a request
    // handed out).
    bool runPass()
    {
        inPass = true;
        const Microseconds now = Time::now();
        const vetla::protocol::ScheduleResult result = vetla::protocol::scheduleStep(*connection, pendingRequest, now);
        bool progress = result.active;

        // The set tools watch the answers before the editors take them; a tool whose page was
        // taken out, or whose link is down, stops what it was doing.
        const bool linkPolling = result.slot < turnCount;
        for (sets::SetTool* tool : {batterySets, solarSets, windSets}) {
            tool->step(linkPolling, result.response, result.answered, now);
        }
        if (result.taken) {
            pendingRequest = Request{};
        }
        if (vetla::protocol::isPresent(result.answered)) {
            const bool failed = result.response.kind == vetla::protocol::ResponseKind::None;
            exchangesFailedInARow = failed ? std::min(exchangesFailedInARow + 1, failuresOfASilentDevice) : 0;
        }

        // Polling (re)starts with the rotation at its start.
        if (lastSlot == turnCount && result.slot < turnCount) {
            turnRotation = TurnRotation{};
        }

        // Every requester sees every answer, also when it may not hand out a request. While the
        // link is free they are asked in the rotation's order, and the first that hands out a
        // request is served. The pass after the link starts polling hands out nothing yet.
        const bool linkFree = !vetla::protocol::isPresent(pendingRequest) && result.idle && lastSlot < turnCount;
        for (const std::uint8_t turn : askingOrder(turnRotation)) {
            const bool canSend = linkFree && !vetla::protocol::isPresent(pendingRequest);
            const Request handedOut = turnStep(turn, canSend, result.response, result.answered, now);
            if (vetla::protocol::isPresent(handedOut)) {
                pendingRequest = handedOut;
                turnServed(turnRotation, turn);
                progress = true;
            }
        }

        // Polling has just stopped (disconnected or lost): every value display goes blank, and
        // a write or command still waiting for the link is dropped. It was meant for this
        // device; kept, it would be the first request after the next Connect, perhaps to
        // another device, while the page that asked for it has been withdrawn. A waiting read
        // is harmless and stays.
        if (lastSlot < turnCount && result.slot == turnCount) {
            if (vetla::protocol::changesDevice(pendingRequest)) {
                pendingRequest = Request{};
            }
            for (std::size_t index = 0; index < pollTable.size(); ++index) {
                resetEntry(pollTable, index);
            }
        }
        lastSlot = result.slot;
        linkIdle = result.idle;

        feedPages(now);
        inPass = false;
        return progress;
    }

    // When the next pass has something to do without a window event or a byte from the port:
    // now, if a request waits to be offered or a requester wants a turn while the link is
    // free (the turns go round one per pass); otherwise the earliest of the link's and the
    // scheduler's time-outs, the poll entries growing old, the editors' colour holds and the
    // next CSV row. never when nothing waits.
    Microseconds nextDue(Microseconds now) const
    {
        const bool linkFree = lastSlot < turnCount && linkIdle;
        if (linkFree && vetla::protocol::isPresent(pendingRequest)) {
            return now;
        }
        NextDue requesters = pollNextDue(pollTable, now);
        switch (shownPage) {
        case ParameterPage::Battery:
            requesters.merge(battery->nextDue());
            break;
        case ParameterPage::Solar:
            requesters.merge(solar->nextDue());
            break;
        case ParameterPage::Wind:
            requesters.merge(wind->nextDue());
            break;
        case ParameterPage::None:
            break;
        }
        requesters.wantsTurn = requesters.wantsTurn || vetla::protocol::isPresent(commands->pendingCommand());
        if (linkFree && requesters.wantsTurn) {
            return now;
        }
        const Microseconds due
            = std::min({vetla::protocol::scheduleNextDue(*connection, now), requesters.at, values->nextCsvRowAt()});
        return std::max(due, now);
    }

    // Shows the parameter page of the device's DER type as the last tab and takes the other
    // two out; their editors start or are withdrawn with them.
    void applyPageAvailability()
    {
        const ParameterPage chosen = parameterPageFor(derType(pollTable));
        const std::array<std::pair<ParameterPage, Fl_Group*>, 3> pages{{
            {ParameterPage::Battery, batteryTab},
            {ParameterPage::Solar, solarTab},
            {ParameterPage::Wind, windTab},
        }};
        shownPage = chosen;
        for (const auto& [page, tab] : pages) {
            if (page == chosen) {
                tabs->add(tab);
                startEditors(page);
            } else {
                tabs->remove(tab);
                withdrawEditors(page);
            }
        }
        tabs->redraw();
    }

    bool running = true;
    // The scheduler had no request outstanding after the last pass.
    bool linkIdle = true;
    // A pass is running: a dialog opened inside it must not start another one.
    bool inPass = false;
    // The parameter page whose tab is shown and whose editors run (applyPageAvailability).
    ParameterPage shownPage = ParameterPage::None;
    Connection<Uart>* connection = nullptr;
    // Beside the panel: port picker, open-failure reason, link health, About.
    ConnectionDetails* details = nullptr;
    PollEntries pollTable{};
    std::uint64_t pollCursor = 0;
    Request pendingRequest{};
    std::uint64_t lastSlot = turnCount;
    // Who is asked first for the next request (TurnRotation.hpp).
    TurnRotation turnRotation{};
    // Old poll values wait for their re-reads only while the device answers. One lost answer
    // (a damaged frame, or a request overtaken by a long wait in a dialog) is not yet a silent
    // device; two in a row are.
    static constexpr int failuresOfASilentDevice = 2;
    int exchangesFailedInARow = 0;
    Fl_Tabs* tabs = nullptr;
    Values* values = nullptr;
    Static* statics = nullptr;
    Battery* battery = nullptr;
    Solar* solar = nullptr;
    Wind* wind = nullptr;
    Commands* commands = nullptr;
    Error* error = nullptr;
    Fl_Group* valuesTab = nullptr;
    Fl_Group* staticsTab = nullptr;
    Fl_Group* batteryTab = nullptr;
    Fl_Group* solarTab = nullptr;
    Fl_Group* windTab = nullptr;
    Fl_Group* commandsTab = nullptr;
    Fl_Group* errorTab = nullptr;
    // Save set, Compare and Restore of the three parameter pages.
    sets::SetTool* batterySets = nullptr;
    sets::SetTool* solarSets = nullptr;
    sets::SetTool* windSets = nullptr;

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
    // The strip between the panel and the tab set, and its hooks into the panel.
    void buildConnectionDetails()
    {
        details = new ConnectionDetails(10, 145, 680, 70);
        details->portPicker()->listPorts = [] { return vetla::platform::listSerialPorts(); };
        details->portPicker()->portChosen = [this](const std::string& port) {
            connection->portInput()->value(port.c_str());
            connection->portInput()->take_focus();
        };
        connection->explainOpenFailure = [](const std::string& port) {
            return vetla::platform::openFailureReason(vetla::platform::diagnoseOpenFailure(port));
        };
        connection->statusChanged = [this] {
            if (details != nullptr) {
                details->showReason(connection->openFailureReason());
            }
        };
        details->reportText = [this] { return serviceReport(); };
        refreshHealth();
        Fl::add_timeout(healthRefreshSeconds, healthTimer, this);
    }

    // The health line changes with every exchange and its age with time; twice a second is
    // what the eye follows, and costs nothing between.
    static constexpr double healthRefreshSeconds = 0.5;

    static void healthTimer(void* window)
    {
        static_cast<Korvant*>(window)->refreshHealth();
        Fl::repeat_timeout(healthRefreshSeconds, healthTimer, window);
    }

public:
    // Shows the link's current figures in the strip.
    void refreshHealth() { details->showHealth(healthLine(connection->link.counters, Time::now())); }

    // What "Copy" puts on the clipboard: the device, the port and the link's figures.
    std::string serviceReport() const
    {
        const ServiceReport report{programVersion(), connection->portInput()->value(),
            connection->addressInput()->value(), connection->statusText(),
            {connection->identification[0].data(), connection->identification[1].data(),
                connection->identification[2].data()}};
        return serviceReportText(report, connection->link.counters, Time::now());
    }

private:
    // The longest sleep of the loop: the wait returns earlier for every window event and every
    // callback, so this only bounds how long a clock step could delay a due time.
    static constexpr double longestWait = 1.0;
    // runOnce's bound on its wait, as the loop had before it slept.
    static constexpr Microseconds shortestWait = 100;
    // Passes in a row before window events get their turn again.
    static constexpr int passesPerService = 1000;

    static double secondsUntil(Microseconds due, Microseconds now)
    {
        return static_cast<double>(std::max<Microseconds>(due - now, 0)) / 1e6;
    }

    // The port's file descriptor, for the toolkit to watch; -1 where the port has none (the
    // Windows port: there the timeout below keeps a short wait while an answer is awaited).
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
        const int descriptor = portDescriptor();
        if (descriptor != watchedDescriptor) {
            if (watchedDescriptor >= 0) {
                Fl::remove_fd(watchedDescriptor);
            }
            if (descriptor >= 0) {
                Fl::add_fd(descriptor, FL_READ, portReadable, this);
            }
            watchedDescriptor = descriptor;
        }
        const Microseconds now = Time::now();
        Microseconds due = dueNow ? now : nextDue(now);
        const bool awaitingBytes
            = connection->port.isOpen() && connection->link.codec.state != vetla::protocol::FrameCodec::State::Idle;
        if (descriptor < 0 && awaitingBytes) {
            due = std::min(due, now + shortestWait);
        }
        Fl::remove_timeout(dueTimeout, this);
        if (due != vetla::protocol::never) {
            Fl::add_timeout(secondsUntil(due, now), dueTimeout, this);
        }
    }

    void stopWatching()
    {
        Fl::remove_timeout(dueTimeout, this);
        if (watchedDescriptor >= 0) {
            Fl::remove_fd(watchedDescriptor);
            watchedDescriptor = -1;
        }
    }

    static void portReadable(int, void* window) { static_cast<Korvant*>(window)->serviceLink(); }
    static void dueTimeout(void* window) { static_cast<Korvant*>(window)->serviceLink(); }
    static void dialogWork(void* window) { static_cast<Korvant*>(window)->serviceLink(); }

    int watchedDescriptor = -1;

    // A tab group of the tab set, left current so that its page is created inside it.
    // A tab group with its page inside; every page fills the same area below the tab row.
    template <class Page, class... Extra>
    static Page* addPage(Fl_Group*& tab, const char* label, Extra&&... extra)
    {
        tab = new Fl_Group(10, 250, 680, 545, label);
        Page* page = new Page(15, 260, 670, 535, std::forward<Extra>(extra)...);
        tab->end();
        return page;
    }

    // Where a page's set tool stands relative to the page, kept for resize.
    struct SetToolPlace {
        sets::SetTool* tool = nullptr;
        int dx = 0; // from the page's corner, at the page's size when built
        int dy = 0;
        int pageWidth = 1;
        int pageHeight = 1;
        int width = 0; // the tool's own size
        int height = 0;
    };
    SetToolPlace batterySetsPlace;
    SetToolPlace solarSetsPlace;
    SetToolPlace windSetsPlace;

    template <class Page, std::size_t N>
    sets::SetTool* addSetTool(
        Fl_Group* tab, Page* page, int dx, int dy, int width, const std::array<EditorRef, N>& editors)
    {
        tab->begin();
        auto* tool = new sets::SetTool(page->x() + dx, page->y() + dy, width, editors);
        tab->end();
        tool->identity = [this] { return deviceIdentity(); };
        tool->showCommands = [this] {
            tabs->value(commandsTab);
            tabs->redraw();
            show();
        };
        const SetToolPlace place{tool, dx, dy, page->w(), page->h(), tool->w(), tool->h()};
        if constexpr (std::is_same_v<Page, Battery>) {
            batterySetsPlace = place;
        } else if constexpr (std::is_same_v<Page, Solar>) {
            solarSetsPlace = place;
        } else {
            windSetsPlace = place;
        }
        return tool;
    }

    // The connected device as a parameter set names it.
    sets::DeviceIdentity deviceIdentity() const
    {
        return sets::DeviceIdentity{std::string(panelText(connection->identification[0])),
            std::string(panelText(connection->identification[1])),
            std::string(panelText(connection->identification[2])),
            statics->values[staticValue::softwareVersion]->shownText(), derType(pollTable).value_or(0),
            connection->deviceAddress};
    }

    // Turn 0.
    Request pollTableStep(bool canSend, const Response& response, const Request& answered, Microseconds now)
    {
        const bool deviceAnswers = exchangesFailedInARow < failuresOfASilentDevice;
        return pollStep(pollTable, pollCursor, canSend, response, answered, now, deviceAnswers);
    }

    // Turns 1 to 3: the editor-set steps of the Battery, Solar and Wind pages. A page out of
    // its tab has every editor withdrawn: it would neither hand out a request nor act on an
    // answer, so its step is skipped; that keeps an idle pass cheap with ~75 editors withdrawn.
    Request batteryStep(bool canSend, const Response& response, const Request& answered, Microseconds now)
    {
        return shownPage == ParameterPage::Battery ? battery->step(canSend, response, answered, now) : Request{};
    }
    Request solarStep(bool canSend, const Response& response, const Request& answered, Microseconds now)
    {
        return shownPage == ParameterPage::Solar ? solar->step(canSend, response, answered, now) : Request{};
    }
    Request windStep(bool canSend, const Response& response, const Request& answered, Microseconds now)
    {
        return shownPage == ParameterPage::Wind ? wind->step(canSend, response, answered, now) : Request{};
    }

    // Turn 4: the Commands page's pending command; the page shows its send arrows again. It
    // never waits for an answer, so it is only asked when it may send.
    Request commandsStep(bool canSend, const Response&, const Request&, Microseconds)
    {
        return canSend ? commands->takePendingCommand() : Request{};
    }

    Request turnStep(
        std::uint8_t turn, bool canSend, const Response& response, const Request& answered, Microseconds now)
    {
        switch (turn) {
        case pollTurn:
            return pollTableStep(canSend, response, answered, now);
        case batteryTurn:
            return batteryStep(canSend, response, answered, now);
        case solarTurn:
            return solarStep(canSend, response, answered, now);
        case windTurn:
            return windStep(canSend, response, answered, now);
        case commandsTurn:
            return commandsStep(canSend, response, answered, now);
        default:
            return Request{};
        }
    }

    // The editor containers of a parameter page: `start` when its tab is shown, `withdraw`
    // when it is taken out.
    void startEditors(ParameterPage page)
    {
        switch (page) {
        case ParameterPage::Battery:
            battery->start();
            break;
        case ParameterPage::Solar:
            solar->start();
            break;
        case ParameterPage::Wind:
            wind->start();
            break;
        case ParameterPage::None:
            break;
        }
    }
    void withdrawEditors(ParameterPage page)
    {
        switch (page) {
        case ParameterPage::Battery:
            battery->withdraw();
            break;
        case ParameterPage::Solar:
            solar->withdraw();
            break;
        case ParameterPage::Wind:
            wind->withdraw();
            break;
        case ParameterPage::None:
            break;
        }
    }

    // The identification texts and the time, for file names and CSV rows.
    void feedPages(Microseconds now)
    {
        values->manufacturer = connection->identification[0];
        values->model = connection->identification[1];
        values->serialNumber = connection->identification[2];
        values->now = now;
        values->logCsvRowIfDue();
        error->manufacturer = connection->identification[0];
        error->model = connection->identification[1];
        error->serialNumber = connection->identification[2];
        error->now = now;
    }

    std::function<void(const Response&)> displayCallback(Display display) const;
};

} // namespace vetla::gui

#include "KorvantCallbacks.hpp"
