// The window's shell; see Shell.hpp.
#include "Shell.hpp"

#include "WindowPlace.hpp"
#include "gui/ConnectionDetails.hpp"
#include "gui/FileNames.hpp"
#include "gui/LinkHealthText.hpp"
#include "gui/SaveDialog.hpp"
#include "gui/TrendWindow.hpp"
#include "gui/WindowScroll.hpp"
#include "gui/pages/Battery.hpp"
#include "gui/pages/Commands.hpp"
#include "gui/pages/Error.hpp"
#include "gui/pages/Solar.hpp"
#include "gui/pages/Static.hpp"
#include "gui/pages/Values.hpp"
#include "gui/pages/Wind.hpp"
#include "gui/sets/SetTool.hpp"
#include "gui/trend/TrendRecord.hpp"
#include "gui/widgets/TrendPlot.hpp"
#include "platform/OpenFailure.hpp"
#include "platform/PortList.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Tabs.H>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace vetla::gui {

namespace {

// A tab group of the tab set with its page inside; every page fills the same area below the
// tab row.
template <class Page, class... Extra>
Page* addPage(Fl_Group*& tab, const char* label, Extra&&... extra)
{
    tab = new Fl_Group(10, 250, 680, 545, label);
    Page* page = new Page(15, 260, 670, 535, std::forward<Extra>(extra)...);
    tab->end();
    return page;
}

} // namespace

Shell::Shell()
    : Fl_Double_Window(200, 200, 700, 800, "Korvant")
    , trendRecord(std::make_unique<TrendRecord>())
{
    Fl::scheme("plastic");
    Fl::get_system_colors();
}

Shell::~Shell()
{
    keepWorkingInDialogs(nullptr, nullptr);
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
    delete trendWindow;
}

template <class Page>
Shell::ParameterPageSlot Shell::parameterPage(ParameterPage which, std::uint64_t turn, Fl_Group* tab, Page* page)
{
    ParameterPageSlot slot;
    slot.page = which;
    slot.turn = turn;
    slot.tab = tab;
    slot.widget = page;
    slot.step = [](Fl_Group* widget, bool canSend, const Response& response, const Request& answered,
                    Microseconds now) { return static_cast<Page*>(widget)->step(canSend, response, answered, now); };
    slot.nextDue = [](const Fl_Group* widget) { return static_cast<const Page*>(widget)->nextDue(); };
    slot.start = [](Fl_Group* widget) { static_cast<Page*>(widget)->start(); };
    slot.withdraw = [](Fl_Group* widget) { static_cast<Page*>(widget)->withdraw(); };
    return slot;
}

template <class Page>
sets::SetTool* Shell::addSetTool(ParameterPageSlot& slot, Page* page, int dx, int dy, int width)
{
    slot.tab->begin();
    auto* tool = new sets::SetTool(page->x() + dx, page->y() + dy, width, page->editors());
    slot.tab->end();
    // Among the page's editors, before the first that lies below it, so that Tab reaches its
    // buttons in reading order.
    int index = 0;
    while (index < page->children() && page->child(index)->y() <= tool->y()) {
        ++index;
    }
    page->insert(*tool, index);
    tool->identity = [this] { return deviceIdentity(); };
    tool->showCommands = [this] {
        tabs->value(commandsTab);
        tabs->redraw();
        show();
    };
    slot.tool = tool;
    slot.place = SetToolPlace{dx, dy, page->w(), page->h(), tool->w(), tool->h()};
    return tool;
}

namespace {

// The health line changes with every exchange and its age with time; twice a second is what
// the eye follows, and costs nothing between.
constexpr double healthRefreshSeconds = 0.5;

} // namespace

void Shell::buildPages(const PanelView& panelView, std::function<void()> errorButton)
{
    panel = panelView;
    details = new ConnectionDetails(10, 145, 680, 70);
    details->portPicker()->listPorts = [] { return vetla::platform::listSerialPorts(); };
    details->portPicker()->portChosen = [this](const std::string& port) {
        panel.portInput->value(port.c_str());
        panel.portInput->take_focus();
    };
    details->reportText = [this] { return serviceReport(); };
    refreshHealth();
    Fl::add_timeout(healthRefreshSeconds, healthTimer, this);

    tabs = new Fl_Tabs(10, 220, 680, 570);
    values = addPage<Values>(valuesTab, "Values");
    statics = addPage<Static>(staticsTab, "Statices");
    battery = addPage<Battery>(batteryTab, "Battery");
    solar = addPage<Solar>(solarTab, "Solar");
    wind = addPage<Wind>(windTab, "Wind");
    commands = addPage<Commands>(commandsTab, "Commands");
    error = addPage<Error>(errorTab, "Error", std::move(errorButton));
    parameterPages = {
        parameterPage(ParameterPage::Battery, batteryTurn, batteryTab, battery),
        parameterPage(ParameterPage::Solar, solarTurn, solarTab, solar),
        parameterPage(ParameterPage::Wind, windTurn, windTab, wind),
    };
    // Save set, Compare and Restore beside each parameter page's editors: in the free fourth
    // row of the Battery page, under the first row of the Solar and Wind pages.
    batterySets = addSetTool(parameterPages[0], battery, 171, 205, 489);
    solarSets = addSetTool(parameterPages[1], solar, 5, 85, 655);
    windSets = addSetTool(parameterPages[2], wind, 5, 85, 655);
    tabs->end();

    scroll = std::make_unique<WindowScroll>(*this, 10); // in the margin right of the tab set
    resizable(tabs);
    end();
    size_range(w(), minimumHeight);
    placeAt(x(), y());
}

void Shell::placeAt(int left, int top)
{
    int workX = 0;
    int workY = 0;
    int workWidth = 0;
    int workHeight = 0;
    Fl::screen_work_area(workX, workY, workWidth, workHeight, left, top);
    const vetla::app::WindowBox fitted = vetla::app::fittedToWorkArea(
        {left, top, w(), scroll->naturalHeight()}, {workX, workY, workWidth, workHeight}, minimumHeight);
    resize(fitted.x, fitted.y, fitted.width, fitted.height);
}

void Shell::startPolling(
    std::function<void(const Microseconds&, const Microseconds&)> slider, std::function<void()> send)
{
    setPollRequests(pollTable);
    for (const DisplayRow& row : displayRows) {
        pollTable[row.entry].callback
            = [this, entry = row.entry](const Response& answer) { showAnswer(entry, answer); };
    }
    values->sliderCallback = std::move(slider);
    values->sendCallback = std::move(send);
    values->trendCallback = [this] { openTrend(); };
    values->applyRefreshInterval();
    applyPageAvailability();
    keepWorkingInDialogs(dialogWork, this);
}

void Shell::resize(int x, int y, int width, int height)
{
    Fl_Double_Window::resize(x, y, width, height);
    if (scroll) {
        scroll->layout();
    }
    // Wind, then Solar, then Battery.
    for (auto slot = parameterPages.rbegin(); slot != parameterPages.rend(); ++slot) {
        Fl_Group* tab = slot->tab;
        if (tab->parent() == nullptr) {
            tab->resize(valuesTab->x(), valuesTab->y(), valuesTab->w(), valuesTab->h());
        }
        for (int child = 0; child < tab->children(); ++child) {
            tab->child(child)->resize(values->x(), values->y(), values->w(), values->h());
        }
        // The set buttons keep their size; their place scales with the page's editors, so they
        // stay in the space between them.
        const Fl_Group* page = slot->widget;
        const SetToolPlace& place = slot->place;
        slot->tool->resize(page->x() + place.dx * page->w() / place.pageWidth,
            page->y() + place.dy * page->h() / place.pageHeight, place.width, place.height);
    }
}

void Shell::showAnswer(std::size_t entry, const Response& answer)
{
    const DisplayRow* row = displayRowFor(entry);
    if (row == nullptr) {
        return;
    }
    switch (row->target) {
    case DisplayTarget::LiveValue: {
        const ShownValue shown = entryText(*row, pollTable, answer);
        values->showValue(row->box, shown.text, shown.unit);
        recordTrend(row->box);
        return;
    }
    case DisplayTarget::Phase: {
        const ShownValue shown = entryText(*row, pollTable, answer);
        values->setPhase(row->box, shown.text, shown.unit);
        // The phases are read one after the other; the box's choice among them is complete
        // with the last.
        if (row->box == 2) {
            recordTrend(liveValue::acVoltage);
        }
        return;
    }
    case DisplayTarget::StaticValue: {
        const ShownValue shown = entryText(*row, pollTable, answer);
        statics->showValue(row->box, shown.text, shown.unit);
        return;
    }
    case DisplayTarget::OperatingState:
        if (const std::optional<std::uint16_t> state = operatingState(answer)) {
            values->showOperatingState(operatingStateName(*state), operatingStateDigits(*state));
        } else {
            values->clearOperatingState();
        }
        recordTrend(liveValue::operatingStateNumber);
        return;
    case DisplayTarget::RelayLamps: {
        const std::optional<bool> lit = relayOn(answer);
        values->showLamp(statusLed::relayOn, lit);
        commands->showRelayOn(lit);
        recordLamp(statusLed::relayOn, lit);
        return;
    }
    case DisplayTarget::StatusLamps: {
        const std::optional<StatusLamps> flags = statusLamps(answer);
        const auto lamp
            = [&](bool StatusLamps::*flag) { return flags ? std::optional<bool>((*flags).*flag) : std::nullopt; };
        values->showLamp(statusLed::gridVoltageOk, lamp(&StatusLamps::gridVoltageOk));
        values->showLamp(statusLed::frequencyOk, lamp(&StatusLamps::frequencyOk));
        values->showLamp(statusLed::inverterWorking, lamp(&StatusLamps::inverterWorking));
        values->showLamp(statusLed::pmaxActive, lamp(&StatusLamps::pmaxActive));
        commands->showConstantVoltage(lamp(&StatusLamps::constantVoltage));
        recordLamp(statusLed::gridVoltageOk, lamp(&StatusLamps::gridVoltageOk));
        recordLamp(statusLed::frequencyOk, lamp(&StatusLamps::frequencyOk));
        recordLamp(statusLed::inverterWorking, lamp(&StatusLamps::inverterWorking));
        recordLamp(statusLed::pmaxActive, lamp(&StatusLamps::pmaxActive));
        return;
    }
    case DisplayTarget::FactoryValues: {
        const std::optional<FactoryTexts> texts = factoryTexts(answer);
        statics->showValue(staticValue::bom, texts ? texts->bom : "", nullptr);
        statics->showValue(staticValue::productionDate, texts ? texts->productionDate : "", nullptr);
        return;
    }
    case DisplayTarget::PageAvailability:
        applyPageAvailability();
        return;
    case DisplayTarget::ErrorLog:
        error->showErrorLog(answer);
        return;
    }
}

void Shell::recordTrend(std::size_t box)
{
    const std::optional<std::size_t> quantity = trendQuantityOfBox(box);
    if (!quantity) {
        return;
    }
    // Clock times for the points: the pass time runs on a clock that never steps, the labels
    // read the wall clock.
    const auto wallClock
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    trendRecord->clockOffset = wallClock.count() - passTime;
    trendRecord->recordShown(*quantity, passTime, values->liveValues[box]->shownText());
}

void Shell::recordLamp(std::size_t lamp, std::optional<bool> lit)
{
    trendRecord->recordLamp(lamp, passTime, lit);
}

void Shell::openTrend()
{
    if (trendWindow == nullptr) {
        // A window of its own, not a child of whatever group is being built.
        Fl_Group* const building = Fl_Group::current();
        Fl_Group::current(nullptr);
        trendWindow = new TrendWindow(*trendRecord);
        Fl_Group::current(building);
        trendWindow->proposedName = [this](const char* extension) {
            const std::array<vetla::protocol::Text, 3>& texts = *panel.identification;
            return trendFileName(panelText(texts[1]), panelText(texts[2]), wallClockNow(), extension);
        };
        trendChangesShown = trendRecord->changes();
    }
    trendWindow->show();
    trendWindow->plot()->take_focus();
}

void Shell::applyPollPeriods(Microseconds refreshPeriod, Microseconds csvPeriod)
{
    applyPollIntervals(pollTable, pollIntervals(refreshPeriod, csvPeriod));
}

void Shell::getValuesOnce()
{
    for (const std::size_t entry : getValuesOnceEntries) {
        resetEntry(pollTable, entry);
    }
}

void Shell::readErrorLogAgain()
{
    resetEntry(pollTable, pollEntry::errorLog);
}

void Shell::applyPageAvailability()
{
    const ParameterPage chosen = parameterPageFor(derType(pollTable));
    shownPage = chosen;
    for (const ParameterPageSlot& slot : parameterPages) {
        if (slot.page == chosen) {
            tabs->add(slot.tab);
            slot.start(slot.widget);
        } else {
            tabs->remove(slot.tab);
            slot.withdraw(slot.widget);
        }
    }
    tabs->redraw();
}

sets::DeviceIdentity Shell::deviceIdentity() const
{
    const std::array<vetla::protocol::Text, 3>& texts = *panel.identification;
    return sets::DeviceIdentity{std::string(panelText(texts[0])), std::string(panelText(texts[1])),
        std::string(panelText(texts[2])), statics->shownText(staticValue::softwareVersion),
        derType(pollTable).value_or(0), *panel.deviceAddress};
}

void Shell::healthTimer(void* shell)
{
    static_cast<Shell*>(shell)->refreshHealth();
    Fl::repeat_timeout(healthRefreshSeconds, healthTimer, shell);
}

void Shell::refreshHealth()
{
    details->showHealth(healthLine(*panel.counters, panel.now()));
}

std::string Shell::serviceReport() const
{
    const std::array<vetla::protocol::Text, 3>& texts = *panel.identification;
    const ServiceReport report{programVersion(), panel.portInput->value(), panel.addressInput->value(),
        panel.statusText(), {texts[0].data(), texts[1].data(), texts[2].data()}};
    return serviceReportText(report, *panel.counters, panel.now());
}

void Shell::showOpenFailureReason(const std::string& reason)
{
    if (details != nullptr) {
        details->showReason(reason);
    }
}

double Shell::secondsUntil(Microseconds due, Microseconds now)
{
    return static_cast<double>(std::max<Microseconds>(due - now, 0)) / 1e6;
}

void Shell::watchFor(int descriptor, Microseconds due, Microseconds now, bool awaitingBytes)
{
    if (descriptor != watchedDescriptor) {
        if (watchedDescriptor >= 0) {
            Fl::remove_fd(watchedDescriptor);
        }
        if (descriptor >= 0) {
            Fl::add_fd(descriptor, FL_READ, portReadable, this);
        }
        watchedDescriptor = descriptor;
    }
    if (descriptor < 0 && awaitingBytes) {
        due = std::min(due, now + shortestWait);
    }
    Fl::remove_timeout(dueTimeout, this);
    if (due != vetla::protocol::never) {
        Fl::add_timeout(secondsUntil(due, now), dueTimeout, this);
    }
}

void Shell::stopWatching()
{
    Fl::remove_timeout(dueTimeout, this);
    if (watchedDescriptor >= 0) {
        Fl::remove_fd(watchedDescriptor);
        watchedDescriptor = -1;
    }
}

// The toolkit's callbacks all run the loop's service.
void Shell::portReadable(int, void* shell)
{
    dueTimeout(shell);
}

void Shell::dueTimeout(void* shell)
{
    auto* self = static_cast<Shell*>(shell);
    self->service(*self);
}

void Shell::dialogWork(void* shell)
{
    dueTimeout(shell);
}

std::string Shell::explainOpenFailure(const std::string& port)
{
    return vetla::platform::openFailureReason(vetla::platform::diagnoseOpenFailure(port));
}

bool Shell::takeTurns(const vetla::protocol::ScheduleResult& result, Microseconds now)
{
    passTime = now;
    bool progress = false;
    // The set tools watch the answers before the editors take them; a tool whose page was
    // taken out, or whose link is down, stops what it was doing.
    const bool linkPolling = result.slot < turnCount;
    for (const ParameterPageSlot& slot : parameterPages) {
        slot.tool->step(linkPolling, result.response, result.answered, now);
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

    // Polling has just stopped (disconnected or lost): every value display goes blank, and a
    // write or command still waiting for the link is dropped. It was meant for this device;
    // kept, it would be the first request after the next Connect, perhaps to another device,
    // while the page that asked for it has been withdrawn. A waiting read is harmless and
    // stays.
    if (lastSlot < turnCount && result.slot == turnCount) {
        if (vetla::protocol::changesDevice(pendingRequest)) {
            pendingRequest = Request{};
        }
        commands->connectionEnded(now);
        for (std::size_t index = 0; index < pollTable.size(); ++index) {
            resetEntry(pollTable, index);
        }
    }
    lastSlot = result.slot;
    linkIdle = result.idle;

    feedPages(now);
    if (trendWindow != nullptr && trendRecord->changes() != trendChangesShown) {
        trendChangesShown = trendRecord->changes();
        trendWindow->pointsArrived();
    }
    return progress;
}

// Turn 0 the poll table; turns 1 to 3 the editor-set steps of the Battery, Solar and Wind
// pages; turn 4 the Commands page's pending command (the page shows its send arrows again and
// shows the answer beside the row when it arrives; it hands out only when it may send). A page out of its tab has
// every editor withdrawn: it would neither hand out a request nor act on an answer, so its
// step is skipped; that keeps an idle pass cheap with ~75 editors withdrawn.
Shell::Request Shell::turnStep(
    std::uint8_t turn, bool canSend, const Response& response, const Request& answered, Microseconds now)
{
    if (turn == pollTurn) {
        const bool deviceAnswers = exchangesFailedInARow < failuresOfASilentDevice;
        return pollStep(pollTable, pollCursor, canSend, response, answered, now, deviceAnswers);
    }
    if (turn == commandsTurn) {
        commands->answerArrived(response, answered, now);
        return canSend ? commands->takePendingCommand() : Request{};
    }
    for (const ParameterPageSlot& slot : parameterPages) {
        if (slot.turn == turn) {
            return shownPage == slot.page ? slot.step(slot.widget, canSend, response, answered, now) : Request{};
        }
    }
    return Request{};
}

Shell::Microseconds Shell::requestersDue(Microseconds now) const
{
    const bool linkFree = lastSlot < turnCount && linkIdle;
    if (linkFree && vetla::protocol::isPresent(pendingRequest)) {
        return now;
    }
    NextDue requesters = pollNextDue(pollTable, now);
    for (const ParameterPageSlot& slot : parameterPages) {
        if (slot.page == shownPage) {
            requesters.merge(slot.nextDue(slot.widget));
        }
    }
    requesters.wantsTurn = requesters.wantsTurn || vetla::protocol::isPresent(commands->pendingCommand());
    if (linkFree && requesters.wantsTurn) {
        return now;
    }
    return std::min(requesters.at, values->nextCsvRowAt());
}

// The identification texts and the time, for file names and CSV rows.
void Shell::feedPages(Microseconds now)
{
    const std::array<vetla::protocol::Text, 3>& texts = *panel.identification;
    values->manufacturer = texts[0];
    values->model = texts[1];
    values->serialNumber = texts[2];
    values->now = now;
    values->logCsvRowIfDue();
    error->manufacturer = texts[0];
    error->model = texts[1];
    error->serialNumber = texts[2];
    error->now = now;
}

} // namespace vetla::gui
