// The window's shell: everything of the application window that needs neither the port type
// nor the clock. It builds the tab set with the seven pages, owns the poll table and the
// request the window holds for the scheduler, runs the requesters' turns of a pass, shows
// the poll table's answers through the display table (DisplayTable.hpp) and shows the
// parameter page of the device's DER type. Korvant<Uart, Time> (Korvant.hpp) derives from it
// and adds the connection panel, the clock and the main loop.
//
// The turns: 0 the poll table, 1 to 3 the Battery, Solar and Wind pages' editor sets, 4 the
// Commands page's pending command.
#pragma once

#include "DisplayTable.hpp"
#include "PollTable.hpp"
#include "TurnRotation.hpp"
#include "gui/editors/NextDue.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Scheduler.hpp"
#include "protocol/Time.hpp"

#include <FL/Fl_Double_Window.H>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Fl_Group;
class Fl_Input;
class Fl_Tabs;

namespace vetla::gui {

class Battery;
class Commands;
class ConnectionDetails;
class Error;
class Solar;
class Static;
class TrendRecord;
class TrendWindow;
class Values;
class Wind;
class WindowScroll;
namespace sets {
class SetTool;
struct DeviceIdentity;
} // namespace sets

class Shell : public Fl_Double_Window {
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

    // Quantity tags: one empty type per scaled quantity the window names
    // (Korvant::ScaledValueCallback<Korvant::AcCurrent>).
    template <Quantity Q>
    struct QuantityTag {
        static constexpr Quantity quantity = Q;
    };
    using AcVoltageA = QuantityTag<Quantity::AcVoltageA>;
    using AcVoltageB = QuantityTag<Quantity::AcVoltageB>;
    using AcVoltageC = QuantityTag<Quantity::AcVoltageC>;
    using PowerFactor = QuantityTag<Quantity::PowerFactor>;
    using EnergyProduction = QuantityTag<Quantity::EnergyProduction>;
    using AcPower = QuantityTag<Quantity::AcPower>;
    using DcPower = QuantityTag<Quantity::DcPower>;
    using AcCurrent = QuantityTag<Quantity::AcCurrent>;
    using DcVoltage = QuantityTag<Quantity::DcVoltage>;
    using Frequency = QuantityTag<Quantity::Frequency>;

    // What the shell reads of the connection panel, and the clock.
    struct PanelView {
        const std::array<vetla::protocol::Text, 3>* identification = nullptr;
        const std::uint8_t* deviceAddress = nullptr;
        const vetla::protocol::LinkCounters* counters = nullptr;
        Fl_Input* portInput = nullptr;
        Fl_Input* addressInput = nullptr;
        std::function<const char*()> statusText;
        Microseconds (*now)() = nullptr;
    };

    Shell();
    // The poll entries' callbacks go first, the last entry first. Tab groups that are out of
    // the tab set are no children of the window, so they are deleted here.
    ~Shell() override;

    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // The tab set takes up the change. The Wind, Solar and Battery pages then take the Values
    // page's place and size, also while their tabs are out of the tab set (their tab groups
    // follow the Values tab, so a tab added later fits the tab set).
    void resize(int x, int y, int width, int height) override;
    // Moves the window's corner to (x, y) and makes it as high as its content, or as the work
    // area of that screen allows (lower, it scrolls; WindowScroll.hpp).
    void placeAt(int x, int y);

    // Shows the answer of a poll entry where its display row says; nothing for an entry no row
    // shows.
    void showAnswer(std::size_t entry, const Response& answer);
    // The refresh period and the CSV period (`never` = off) set the poll intervals.
    void applyPollPeriods(Microseconds refreshPeriod, Microseconds csvPeriod);
    // "Get values once": the live values are blanked and read once more.
    void getValuesOnce();
    // "Read Error Log": the error log is read again.
    void readErrorLogAgain();
    // Shows the parameter page of the device's DER type as the last tab and takes the other
    // two out; their editors start or are withdrawn with them.
    void applyPageAvailability();

    // "Trend" on the Values page: the trend window, made at its first opening and kept.
    void openTrend();

    // The connected device as a parameter set names it.
    sets::DeviceIdentity deviceIdentity() const;
    // Shows the link's current figures in the strip.
    void refreshHealth();
    // What "Copy" puts on the clipboard: the device, the port and the link's figures.
    std::string serviceReport() const;
    // Why the port could not be opened, for the panel to show.
    static std::string explainOpenFailure(const std::string& port);

    bool running = true;
    // The scheduler had no request outstanding after the last pass.
    bool linkIdle = true;
    // A pass is running: a dialog opened inside it must not start another one.
    bool inPass = false;
    // The parameter page whose tab is shown and whose editors run (applyPageAvailability).
    ParameterPage shownPage = ParameterPage::None;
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
    // The trend: what the Values page showed of its trended boxes and lamps, kept in rings of
    // fixed size whether or not its window is open.
    std::unique_ptr<TrendRecord> trendRecord;
    TrendWindow* trendWindow = nullptr;
    // The window's scroll bar on a screen lower than the window's content.
    std::unique_ptr<WindowScroll> scroll;
    // The lowest the window can be made; below its content's height it scrolls.
    static constexpr int minimumHeight = 400;

protected:
    // After the connection panel: the strip beside it (port picker, open-failure reason, link
    // health refreshed twice a second, About), then the tab set with the seven pages and the
    // parameter pages' set tools; the window's group is ended.
    void buildPages(const PanelView& panelView, std::function<void()> errorButton);
    // Once the window is shown: the poll table's requests and displays, the Values page's two
    // hooks, its refresh setting applied once, and the page availability rule applied once.
    void startPolling(std::function<void(const Microseconds&, const Microseconds&)> slider, std::function<void()> send);

    // The loop's service, run by the toolkit's callbacks: the port readable, the next due time,
    // a save dialog's own loop (see SaveDialog.hpp).
    void (*service)(Shell&) = nullptr;
    // Arms those callbacks: the port's descriptor (-1: none) and a timeout at due; without a
    // descriptor, a wait of at most shortestWait while an answer is awaited.
    void watchFor(int descriptor, Microseconds due, Microseconds now, bool awaitingBytes);
    void stopWatching();
    // The open-failure reason beside the panel.
    void showOpenFailureReason(const std::string& reason);
    static double secondsUntil(Microseconds due, Microseconds now);
    // runOnce's bound on its wait, as the loop had before it slept.
    static constexpr Microseconds shortestWait = 100;

    // A pass after the scheduler's step: the set tools and every requester see the answer, the
    // requester of the turn may hand out a request, the values are blanked when polling has
    // just stopped, and the pages are fed. Returns whether a request was handed out.
    bool takeTurns(const vetla::protocol::ScheduleResult& result, Microseconds now);
    // When the requesters next have something to do: now when a request waits to be offered
    // or a requester wants a turn while the link is free; otherwise the earliest of the poll
    // entries growing old, the shown page's editors and the next CSV row.
    Microseconds requestersDue(Microseconds now) const;

private:
    // Where a page's set tool stands relative to the page, kept for resize.
    struct SetToolPlace {
        int dx = 0; // from the page's corner, at the page's size when built
        int dy = 0;
        int pageWidth = 1;
        int pageHeight = 1;
        int width = 0; // the tool's own size
        int height = 0;
    };
    // One parameter page: its turn, its tab, its set tool, and its editor set's operations.
    struct ParameterPageSlot {
        ParameterPage page = ParameterPage::None;
        std::uint64_t turn = turnCount;
        Fl_Group* tab = nullptr;
        Fl_Group* widget = nullptr;
        sets::SetTool* tool = nullptr;
        SetToolPlace place{};
        Request (*step)(Fl_Group*, bool, const Response&, const Request&, Microseconds) = nullptr;
        NextDue (*nextDue)(const Fl_Group*) = nullptr;
        void (*start)(Fl_Group*) = nullptr;
        void (*withdraw)(Fl_Group*) = nullptr;
    };
    template <class Page>
    static ParameterPageSlot parameterPage(ParameterPage which, std::uint64_t turn, Fl_Group* tab, Page* page);
    template <class Page>
    sets::SetTool* addSetTool(ParameterPageSlot& slot, Page* page, int dx, int dy, int width);

    static void healthTimer(void* shell);
    static void portReadable(int, void* shell);
    static void dueTimeout(void* shell);
    static void dialogWork(void* shell);
    Request turnStep(
        std::uint8_t turn, bool canSend, const Response& response, const Request& answered, Microseconds now);
    void feedPages(Microseconds now);
    // A trended box of the Values page has just been shown: its text becomes a point.
    void recordTrend(std::size_t box);
    void recordLamp(std::size_t lamp, std::optional<bool> lit);

    // The time of the pass that is running (or ran last): the time of the trend's points.
    Microseconds passTime = 0;
    std::uint64_t trendChangesShown = 0;
    // Battery, Solar, Wind.
    std::array<ParameterPageSlot, 3> parameterPages{};
    PanelView panel{};
    int watchedDescriptor = -1;
};

} // namespace vetla::gui
