// The application window: the connection panel at the top, the tab set with the pages below,
// and the main loop that drives all device traffic from the GUI thread.
//
// There are no threads and no toolkit timers. Every pass of the loop reads the clock, lets the
// scheduler (and through it the link) take one step, hands out at most one request per pass
// and, when nothing moved, lets FLTK handle window events for at most 100 microseconds. Button
// presses and the close request therefore run between two passes, inside that wait.
#pragma once

#include "gui/Connection.hpp"
#include "protocol/Request.hpp"
#include "protocol/Scheduler.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Widget.H>

#include <cstdint>

namespace vetla::gui {

template <class Uart, class Time>
class Korvant : public Fl_Double_Window {
public:
    // Turns of the requesters, in the order the loop visits them; the panel has one page slot
    // per turn, and the slot count itself means "no turn" (not polling).
    static constexpr std::uint64_t turnCount = 5;

    explicit Korvant(const char* portName)
        : Fl_Double_Window(200, 200, 700, 800, "Korvant")
    {
        Fl::scheme("plastic");
        Fl::get_system_colors();

        connection = new Connection<Uart>(10, 10, 680, 130, portName, nullptr, turnCount);

        tabs = new Fl_Tabs(10, 220, 680, 570);
        valuesTab = makeTab("Values");
        staticsTab = makeTab("Statices");
        batteryTab = makeTab("Battery");
        solarTab = makeTab("Solar");
        windTab = makeTab("Wind");
        commandsTab = makeTab("Commands");
        errorTab = makeTab("Error");
        tabs->end();

        resizable(tabs);
        end();

        callback(closeHandler);
        show();
    }

    ~Korvant() override = default;

    Korvant(const Korvant&) = delete;
    Korvant& operator=(const Korvant&) = delete;

    // The tab set takes up the change. The Battery, Solar and Wind pages are later sized like
    // the Values page, also while their tabs are out of the tab set.
    void resize(int x, int y, int width, int height) override { Fl_Double_Window::resize(x, y, width, height); }

    // Only the close request of this window ends the loop; the window is neither hidden nor
    // deleted here, main deletes it after the loop.
    static void closeHandler(Fl_Widget* widget, void*)
    {
        if (auto* window = dynamic_cast<Korvant*>(widget)) {
            window->running = false;
        }
    }

    void run()
    {
        while (running) {
            runOnce();
        }
    }

    // One pass of the main loop. Returns whether anything moved (link activity or a request
    // handed out); a pass without progress ends in the toolkit's short wait.
    bool runOnce()
    {
        const vetla::protocol::Microseconds now = Time::now();
        const vetla::protocol::ScheduleResult result = vetla::protocol::scheduleStep(*connection, pendingRequest, now);
        bool progress = result.active;
        if (result.taken) {
            pendingRequest = vetla::protocol::Request{};
        }

        // The requesters of turns 0 to 4 (poll table, Battery, Solar, Wind, Commands) are
        // called here with canSend = no pending request, result.idle and lastSlot == turn;
        // each sees every answer. A request handed out becomes pendingRequest and counts as
        // progress. When lastSlot < turnCount and result.slot == turnCount, polling has just
        // stopped and every polled value is blanked.

        lastSlot = result.slot;

        if (!progress) {
            Fl::wait(0.0001);
        }
        return progress;
    }

    bool running = true;
    Connection<Uart>* connection = nullptr;
    vetla::protocol::Request pendingRequest{};
    std::uint64_t lastSlot = turnCount;
    Fl_Tabs* tabs = nullptr;
    Fl_Group* valuesTab = nullptr;
    Fl_Group* staticsTab = nullptr;
    Fl_Group* batteryTab = nullptr;
    Fl_Group* solarTab = nullptr;
    Fl_Group* windTab = nullptr;
    Fl_Group* commandsTab = nullptr;
    Fl_Group* errorTab = nullptr;

private:
    // A tab group of the tab set; its page is created inside it while it is current.
    static Fl_Group* makeTab(const char* label)
    {
        auto* tab = new Fl_Group(10, 250, 680, 545, label);
        tab->end();
        return tab;
    }
};

} // namespace vetla::gui
