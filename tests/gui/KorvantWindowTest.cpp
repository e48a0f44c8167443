// The application window with the real port and clock, under the test's X display: its
// layout, the close handler, the resize behaviour and single passes of the main loop.
#include "Korvant.hpp"
#include "gui/ConnectionDetails.hpp"
#include "gui/LinkTrouble.hpp"
#include "gui/editors/RegisterInput.hpp"
#include "gui/pages/Battery.hpp"
#include "gui/pages/Commands.hpp"
#include "gui/pages/Error.hpp"
#include "gui/pages/Solar.hpp"
#include "gui/pages/Static.hpp"
#include "gui/pages/Values.hpp"
#include "gui/pages/Wind.hpp"
#include "gui/sets/SetTool.hpp"

#include "support/Answers.hpp"

#include "WindowPixels.hpp"
#include "platform/OpenFailure.hpp"
#include "platform/Platform.hpp"
#include "support/FileTestSupport.hpp"
#include "support/KeyPress.hpp"
#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Valuator.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <pty.h>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

// Last, and without the X11 macro None that it brings along, which would hide RequestKind::None.
#include <FL/fl_draw.H>
#undef None

namespace {

using vetla::gui::RegisterInput;
using Window = vetla::gui::Korvant<vetla::platform::Uart, vetla::platform::Time>;
using vetla::protocol::Microseconds;

class KorvantWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVANT_SKIP_WITHOUT_X_DISPLAY();
        window = std::make_unique<Window>("COM1");
        Fl::check();
    }

    std::unique_ptr<Window> window;
};

std::vector<std::string> tabLabels(const Fl_Tabs& tabs)
{
    std::vector<std::string> labels;
    for (int index = 0; index < tabs.children(); ++index) {
        labels.emplace_back(tabs.child(index)->label());
    }
    return labels;
}

TEST_F(KorvantWindow, IsBuiltWithThePanelAndFourTabs)
{
    EXPECT_STREQ(window->label(), "Korvant");
    EXPECT_EQ(window->w(), 700);
    EXPECT_EQ(window->h(), 800);
    EXPECT_TRUE(window->shown());
    EXPECT_TRUE(window->running);
    EXPECT_EQ(window->lastSlot, 5U);
    EXPECT_EQ(window->pendingRequest, vetla::protocol::Request{});
    EXPECT_EQ(window->pollCursor, 0U);

    ASSERT_NE(window->connection, nullptr);
    EXPECT_EQ(window->connection->parent(), window.get());
    EXPECT_STREQ(window->connection->portInput()->value(), "COM1");
    EXPECT_EQ(window->connection->slotCount, 5U);
    EXPECT_EQ(window->connection->x(), 10);
    EXPECT_EQ(window->connection->y(), 10);
    EXPECT_EQ(window->connection->w(), 680);
    EXPECT_EQ(window->connection->h(), 130);

    ASSERT_NE(window->tabs, nullptr);
    EXPECT_EQ(window->resizable(), window->tabs);
    // No DER type is known yet: the parameter pages' tabs are out of the tab set.
    EXPECT_EQ(tabLabels(*window->tabs), (std::vector<std::string>{"Values", "Statices", "Commands", "Error"}));
    const std::vector<std::string> labels{"Values", "Statices", "Battery", "Solar", "Wind", "Commands", "Error"};
    const std::vector<Fl_Group*> groups{window->valuesTab, window->staticsTab, window->batteryTab, window->solarTab,
        window->windTab, window->commandsTab, window->errorTab};
    for (std::size_t index = 0; index < groups.size(); ++index) {
        SCOPED_TRACE(labels[index]);
        const Fl_Group* tab = groups[index];
        EXPECT_EQ(tab->label(), labels[index]);
        EXPECT_EQ(tab->x(), 10);
        EXPECT_EQ(tab->y(), 250);
        EXPECT_EQ(tab->w(), 680);
        EXPECT_EQ(tab->h(), 545);
        const bool parameterPage = index >= 2 && index <= 4;
        EXPECT_EQ(tab->parent(), parameterPage ? nullptr : window->tabs);
    }
    EXPECT_EQ(window->tabs->value(), window->valuesTab);

    for (const Fl_Group* page : {static_cast<Fl_Group*>(window->values), static_cast<Fl_Group*>(window->statics)}) {
        EXPECT_EQ(page->x(), 15);
        EXPECT_EQ(page->y(), 260);
        EXPECT_EQ(page->w(), 670);
        EXPECT_EQ(page->h(), 535);
    }
    EXPECT_EQ(window->values->parent(), window->valuesTab);
    EXPECT_EQ(window->statics->parent(), window->staticsTab);
}

TEST_F(KorvantWindow, StartsWithTheThreeSecondRefreshAndAFilledPollTable)
{
    EXPECT_STREQ(window->values->refreshText->label(), " 3");
    EXPECT_TRUE(static_cast<bool>(window->values->sliderCallback));
    EXPECT_TRUE(static_cast<bool>(window->values->sendCallback));
    for (std::size_t index = 0; index < window->pollTable.size(); ++index) {
        const vetla::gui::PollEntry& entry = window->pollTable[index];
        SCOPED_TRACE(index);
        EXPECT_EQ(entry.request, vetla::gui::pollRequest(vetla::gui::pollRows[index]));
        EXPECT_EQ(static_cast<bool>(entry.callback), vetla::gui::displayRowFor(index) != nullptr);
        EXPECT_EQ(entry.response.kind, vetla::protocol::ResponseKind::None);
    }
    constexpr vetla::protocol::Microseconds second = 1'000'000;
    EXPECT_EQ(window->pollTable[6].interval, 12 * second);  // fast
    EXPECT_EQ(window->pollTable[12].interval, 12 * second); // fast or CSV, no CSV
    EXPECT_EQ(window->pollTable[29].interval, 60 * second); // slow
    EXPECT_EQ(window->pollTable[0].interval, vetla::protocol::never);

    window->values->refreshSlider->value(1.0); // "off"
    window->values->refreshSlider->do_callback();
    EXPECT_EQ(window->pollTable[6].interval, vetla::protocol::never);
}

TEST_F(KorvantWindow, OnlyItsOwnCloseRequestStopsTheLoop)
{
    Window::closeHandler(window->tabs, nullptr);
    Window::closeHandler(window->connection, nullptr);
    EXPECT_TRUE(window->running);

    window->do_callback(); // what FLTK does on the close button or Escape
    EXPECT_FALSE(window->running);
    EXPECT_TRUE(window->shown()); // never hidden by the handler; main deletes it
}

TEST_F(KorvantWindow, PassesWhileDisconnectedReturnAndKeepTheSlotAtFive)
{
    for (int pass = 0; pass < 200; ++pass) {
        EXPECT_FALSE(window->runOnce());
    }
    EXPECT_EQ(window->lastSlot, 5U);
    EXPECT_TRUE(window->running);
    EXPECT_EQ(window->connection->statusBox()->label(), std::string("NOT_CONNECTED"));
}

// The pass in which polling stops (the previous pass had a turn, this one has none): a write
// or command still waiting for the link goes, a read stays and is offered after the next
// Connect.
TEST_F(KorvantWindow, StoppingPollingDropsAWaitingWriteOrCommandButKeepsAWaitingRead)
{
    using vetla::protocol::Request;
    using vetla::protocol::RequestKind;
    struct Row {
        Request waiting;
        bool kept;
    };
    const std::vector<Row> rows{
        {vetla::protocol::writeRegisterRequest(120, 123), false},
        {vetla::protocol::plainRequest(RequestKind::InverterOff), false},
        {vetla::protocol::cvModeOnRequest(2300), false},
        {vetla::protocol::command3fRequest(1, 2, 3, 4), false},
        {vetla::protocol::readRegisterRequest(50), true},
        {vetla::protocol::plainRequest(RequestKind::ReadErrorLog), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.waiting.kind));
        window->pendingRequest = row.waiting;
        window->lastSlot = 1;
        window->runOnce();
        EXPECT_EQ(window->lastSlot, 5U);
        EXPECT_EQ(window->pendingRequest, row.kept ? row.waiting : Request{});
        // Only the pass in which polling stops drops anything.
        window->pendingRequest = row.waiting;
        window->runOnce();
        EXPECT_EQ(window->pendingRequest, row.waiting);
    }
}

// The loop sleeps until nextDue: never while nothing waits; the time a held answer grows old
// (a quarter of its validity) or the next CSV row is due; now while a request or a requester
// waits for the link and the link is free.
TEST_F(KorvantWindow, NextDueIsTheFirstTimeAnythingWaitsFor)
{
    using vetla::protocol::never;
    constexpr Microseconds now = 5'000'000'000;
    EXPECT_EQ(window->nextDue(now), never) << "disconnected, nothing held, no log";

    auto& entry = window->pollTable[12];
    entry.response = vetla::test::value16(0x1234);
    entry.receivedAt = now - 1'000'000;
    entry.interval = 12'000'000;
    EXPECT_EQ(window->nextDue(now), entry.receivedAt + entry.interval / 4 + 1) << "the answer grows old";

    window->lastSlot = 0; // polling, with the link free: the unanswered entries want a turn
    window->linkIdle = true;
    EXPECT_EQ(window->nextDue(now), now);
    window->linkIdle = false; // a request outstanding: its answer or deadline comes first
    EXPECT_EQ(window->nextDue(now), entry.receivedAt + entry.interval / 4 + 1);
    window->lastSlot = 5;

    entry.response = vetla::protocol::Response{};
    window->values->csvPeriod = 3'000'000;
    window->values->csvLastWrite = now - 1'000'000;
    EXPECT_EQ(window->nextDue(now), now + 2'000'001) << "the next CSV row";
}

TEST_F(KorvantWindow, TheTabSetTakesUpAResize)
{
    // A page in the Wind tab, which is out of the tab set.
    window->windTab->begin();
    auto* windPage = new Fl_Group(15, 260, 670, 535);
    windPage->end();
    window->windTab->end();
    Fl_Group::current(nullptr);

    window->resize(window->x(), window->y(), 900, 1000);
    Fl::check();
    EXPECT_EQ(window->w(), 900);
    EXPECT_EQ(window->h(), 1000);
    EXPECT_EQ(window->tabs->x(), 10);
    EXPECT_EQ(window->tabs->y(), 220);
    EXPECT_EQ(window->tabs->w(), 880);
    EXPECT_EQ(window->tabs->h(), 770);
    EXPECT_EQ(window->valuesTab->w(), 880);
    EXPECT_GT(window->valuesTab->h(), 545);  // the tab groups scale with the tab set
    EXPECT_EQ(window->connection->h(), 130); // above the tab set: keeps its height

    const Fl_Group* values = window->values;
    EXPECT_GT(values->w(), 670);
    EXPECT_EQ(windPage->x(), values->x());
    EXPECT_EQ(windPage->y(), values->y());
    EXPECT_EQ(windPage->w(), values->w());
    EXPECT_EQ(windPage->h(), values->h());
    // Its tab group fits the tab set when the tab is added later.
    EXPECT_EQ(window->windTab->w(), window->valuesTab->w());
    EXPECT_EQ(window->windTab->h(), window->valuesTab->h());
    EXPECT_EQ(window->windTab->y(), window->valuesTab->y());
}

// Save set, Compare and Restore stand in each parameter tab beside the page's editors, never on
// one of them, also after a resize.
TEST_F(KorvantWindow, TheSetButtonsStandBesideTheEditors)
{
    struct Place {
        const char* page;
        Fl_Group* tab;
        Fl_Group* pageGroup;
        vetla::gui::sets::SetTool* tool;
        std::vector<vetla::gui::EditorRef> editors;
    };
    const auto asVector
        = [](const auto& editors) { return std::vector<vetla::gui::EditorRef>(editors.begin(), editors.end()); };
    const std::vector<Place> places{
        {"Battery", window->batteryTab, window->battery, window->batterySets, asVector(window->battery->editors())},
        {"Solar", window->solarTab, window->solar, window->solarSets, asVector(window->solar->editors())},
        {"Wind", window->windTab, window->wind, window->windSets, asVector(window->wind->editors())},
    };
    const auto overlaps = [](const Fl_Widget& a, const Fl_Widget& b) {
        return a.x() < b.x() + b.w() && b.x() < a.x() + a.w() && a.y() < b.y() + b.h() && b.y() < a.y() + a.h();
    };
    for (const bool resized : {false, true}) {
        if (resized) {
            window->resize(window->x(), window->y(), 900, 1000);
            Fl::check();
        }
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(place.page) + (resized ? " resized" : ""));
            ASSERT_NE(place.tool, nullptr);
            EXPECT_EQ(place.tool->parent(), place.pageGroup); // among the editors, for Tab's reading order
            EXPECT_TRUE(place.pageGroup->inside(place.tab));
            EXPECT_EQ(place.pageGroup->x(), window->values->x()); // the page itself keeps the Values page's place
            EXPECT_EQ(place.pageGroup->w(), window->values->w());
            EXPECT_EQ(place.tool->h(), 50);
            EXPECT_EQ(place.tool->saveButton()->h(), 26); // its buttons keep their size
            EXPECT_GE(place.tool->x(), place.pageGroup->x());
            EXPECT_LE(place.tool->x() + place.tool->w(), place.pageGroup->x() + place.pageGroup->w());
            EXPECT_LE(place.tool->y() + place.tool->h(), place.pageGroup->y() + place.pageGroup->h());
            for (const vetla::gui::EditorRef& editor : place.editors) {
                std::visit([&](const Fl_Group* container) { EXPECT_FALSE(overlaps(*place.tool, *container)); }, editor);
            }
            EXPECT_STREQ(place.tool->saveButton()->label(), "Save set\u2026");
            EXPECT_STREQ(place.tool->compareButton()->label(), "Compare\u2026");
            EXPECT_STREQ(place.tool->restoreButton()->label(), "Restore\u2026");
        }
        if (!resized) {
            EXPECT_FALSE(overlaps(*window->windSets, *window->wind->caption));
        }
    }
}

// Answers routed through the poll table as the main loop does: each text lands in its box.
class KorvantDisplays : public KorvantWindow {
protected:
    void deliver(std::size_t entry, const vetla::protocol::Response& answer)
    {
        now += 1000;
        vetla::gui::pollStep(
            window->pollTable, window->pollCursor, false, answer, window->pollTable[entry].request, now);
    }

    vetla::protocol::Microseconds now = 1'000'000'000;
};

struct BoxText {
    std::size_t entry;
    vetla::protocol::Response answer;
    bool statices;
    std::size_t index;
    std::string text;
    const char* unit;
};

TEST_F(KorvantDisplays, EachAnswerReachesItsBox)
{
    using vetla::protocol::ResponseKind;
    using vetla::test::answer;
    using vetla::test::text16;
    using vetla::test::value16;
    using vetla::test::value32;
    namespace live = vetla::gui::liveValue;
    namespace stat = vetla::gui::staticValue;
    // Scale factors first: currents -2, voltages -1, power 0, frequency -2, power factor -3,
    // energy 0, DC voltage -1, DC power 0.
    const std::vector<std::pair<std::size_t, std::int16_t>> scaleFactors{
        {5, -2}, {7, -1}, {11, -1}, {13, -2}, {15, -3}, {21, 0}, {23, -1}, {25, 0}};
    for (const auto& [entry, exponent] : scaleFactors) {
        deliver(entry, value16(static_cast<std::uint16_t>(exponent)));
    }
    const std::vector<BoxText> rows{
        {6, value16(1234), false, live::acCurrent, "12.34", "A"},
        {8, value16(0), false, live::acVoltage, "0.0", "V"},
        {9, value16(2314), false, live::acVoltage, "231.4", "V"}, // phase B has the reading
        {12, value16(0xFF38), false, live::acPower, "-20.0", "W"},
        {14, value16(5001), false, live::frequency, "50.01", "Hz"},
        {16, value16(1000), false, live::powerFactorTarget, "1.000", nullptr},
        {17, value16(950), false, live::cosphi, "0.950", nullptr},
        {18, value16(0xFFFF), false, live::dac, "----", nullptr},
        {22, value32(65536), false, live::energy, "65536", "Wh"},
        {24, value16(3971), false, live::dcVoltage, "397.1", "V"},
        {26, value16(3849), false, live::dcPower, "3849", "W"},
        {28, value16(201), false, live::temperature, "23.5",
            "\xC2\xB0"
            "C"},
        {29, value16(235), false, live::pmax, "23.5", "W"},
        {30, value16(120), false, live::nightShutdown, "120", "s"},
        {31, value16(0xFFFF), false, live::startCountdown, "----", "s"},
        {32, value32(3725), false, live::uptime, "01h:02m:05s", nullptr},
        {32, value32(123 * 3600 + 4 * 60 + 5), false, live::uptime, "123h:04m:05s", nullptr},
        {33, value16(11), false, live::operatingStateName, "FRT", nullptr},
        {33, value16(3), false, live::operatingStateNumber, " 3", nullptr},
        {1, value16(1050), true, stat::reduction, "1050", "%"},
        {2, answer(ResponseKind::FactoryValues, {0x0102, 7, 3, 21, 2}), true, stat::productionDate, "07.03.2021",
            nullptr},
        {2, answer(ResponseKind::FactoryValues, {0x0102, 7, 3, 21, 2}), true, stat::bom, "2", nullptr},
        {3, answer(ResponseKind::OperatingData3e, {0x0100, 2, 4, 25, 0, 0, 0, 0, 0, 0, 1, 3}), true, stat::modulePower,
            "2500", "W"},
        {4, text16("@V 2.1"), true, stat::softwareVersion, "@V 2.1", nullptr},
    };
    for (const BoxText& row : rows) {
        deliver(row.entry, row.answer);
        const vetla::gui::Value* box
            = row.statices ? window->statics->values[row.index] : window->values->liveValues[row.index];
        SCOPED_TRACE(box->labelText());
        EXPECT_EQ(box->shownText(), row.text);
        EXPECT_EQ(
            std::string(box->shownUnit() == nullptr ? "" : box->shownUnit()), row.unit == nullptr ? "" : row.unit);
        EXPECT_TRUE(box->valueVisible());
    }
    EXPECT_STREQ(window->values->opStateDigits.data(), " 3");

    // Operating state 12 empties both of its boxes; a reduction without answer keeps its unit.
    deliver(33, value16(12));
    EXPECT_FALSE(window->values->liveValues[live::operatingStateName]->valueVisible());
    EXPECT_FALSE(window->values->liveValues[live::operatingStateNumber]->valueVisible());
    vetla::gui::resetEntry(window->pollTable, 1);
    EXPECT_FALSE(window->statics->values[stat::reduction]->valueVisible());
    EXPECT_STREQ(window->statics->values[stat::reduction]->shownUnit(), "%");
}

// A counter past 99 hours shows all its hours, on the page and in the CSV log's "Time" column.
TEST_F(KorvantDisplays, TheTimeCounterShowsEveryHourOnThePageAndInTheCsvLog)
{
    using vetla::test::value32;
    deliver(32, value32(123 * 3600 + 4 * 60 + 5));
    EXPECT_EQ(window->values->liveValues[vetla::gui::liveValue::uptime]->shownText(), "123h:04m:05s");

    const vetla::test::TempFolder folder;
    const std::string path = folder.file("log.csv");
    ASSERT_TRUE(window->values->startCsvLoggingTo(path));
    window->values->now = now;
    window->values->logCsvRowIfDue();
    const std::string text = vetla::test::fileBytes(path).value_or("");
    const std::string firstRow = text.substr(text.find('\n') + 1);
    EXPECT_EQ(firstRow.substr(0, 14), "123h:04m:05s;;") << text;
    window->values->toggleCsvLogging();
}

// The Battery page's long curve labels run on over the row beside them, where the Values page's
// fourth row of boxes lies on its hidden tab. A refresh of those boxes must leave the shown
// page's drawing alone.
TEST_F(KorvantDisplays, AValueOnAHiddenTabDoesNotRepaintTheShownPage)
{
    using vetla::test::pixelsIn;
    deliver(0, vetla::test::value16(82));
    window->tabs->value(window->batteryTab);
    window->redraw();
    const vetla::gui::Curve<3>& reduction = *window->battery->reductionCurve;
    // The label strip of the two three-point curves, from the first curve to the page's edge.
    const int left = reduction.x();
    const int top = reduction.labelBox->y();
    const int width = window->battery->x() + window->battery->w() - left;
    const int height = reduction.labelBox->h();
    const auto strip = [&] { return pixelsIn(*window, left, top, width, height); };
    // Ink (dark pixels) right of where the labels' own boxes end: the labels are drawn.
    const int labelsEnd
        = window->battery->constantVoltageCurve->labelBox->x() + window->battery->constantVoltageCurve->labelBox->w();
    const auto inkBeyond = [&](const std::vector<unsigned>& pixels, int from) {
        int ink = 0;
        for (int row = 0; row < height; ++row) {
            for (int column = from - left; column < width; ++column) {
                const unsigned colour = pixels[static_cast<std::size_t>(row * width + column)];
                ink += (colour >> 16) < 0x80 && ((colour >> 8) & 0xFF) < 0x80 && (colour & 0xFF) < 0x80 ? 1 : 0;
            }
        }
        return ink;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (inkBeyond(strip(), labelsEnd) == 0 && std::chrono::steady_clock::now() < end) {
        Fl::wait(0.01);
    }
    Fl::check();
    const std::vector<unsigned> before = strip();
    ASSERT_GT(inkBeyond(before, labelsEnd), 0);

    // As a refresh brings them: one answer, and one drawing, at a time.
    for (vetla::gui::Value* value : window->values->liveValues) {
        value->set("123.4", "V");
        Fl::flush();
    }
    const std::vector<unsigned> after = strip();
    std::size_t changed = 0;
    for (std::size_t index = 0; index < before.size(); ++index) {
        changed += before[index] != after[index] ? 1U : 0U;
    }
    EXPECT_EQ(changed, 0U) << "of " << before.size() << " pixels of the curve labels' strip";
}

TEST_F(KorvantDisplays, StatusAnswersLightTheLampsAndOtherAnswersHideThem)
{
    using vetla::test::exception;
    using vetla::test::value32;
    namespace led = vetla::gui::statusLed;
    const auto& leds = window->values->leds;
    deliver(19, value32(0x0000));
    deliver(20, value32(0x0002 | 0x0010));
    EXPECT_TRUE(leds[led::relayOn]->isOn());
    EXPECT_TRUE(leds[led::gridVoltageOk]->isOn());
    EXPECT_FALSE(leds[led::frequencyOk]->isOn());
    EXPECT_TRUE(leds[led::inverterWorking]->isOn());
    EXPECT_FALSE(leds[led::pmaxActive]->isOn());
    for (const vetla::gui::Led* lamp : leds) {
        EXPECT_TRUE(lamp->lampVisible());
    }
    deliver(19, value32(0x0004));
    EXPECT_FALSE(leds[led::relayOn]->isOn());
    EXPECT_TRUE(leds[led::relayOn]->lampVisible());

    deliver(20, exception());
    for (std::size_t index = led::gridVoltageOk; index <= led::pmaxActive; ++index) {
        EXPECT_FALSE(leds[index]->lampVisible()) << index;
    }
    EXPECT_TRUE(leds[led::relayOn]->lampVisible()); // driven by the other callback
}

TEST_F(KorvantDisplays, TheDerTypeChoosesTheLastTab)
{
    using vetla::test::value16;
    struct Row {
        std::uint16_t type;
        const char* tab;
    };
    for (const Row& row : {Row{82, "Battery"}, Row{4, "Solar"}, Row{5, "Wind"}, Row{7, nullptr}, Row{4, "Solar"}}) {
        deliver(0, value16(row.type));
        std::vector<std::string> expected{"Values", "Statices", "Commands", "Error"};
        if (row.tab != nullptr) {
            expected.emplace_back(row.tab);
        }
        EXPECT_EQ(tabLabels(*window->tabs), expected) << row.type;
    }
    vetla::gui::resetEntry(window->pollTable, 0);
    EXPECT_EQ(tabLabels(*window->tabs), (std::vector<std::string>{"Values", "Statices", "Commands", "Error"}));
}

TEST_F(KorvantDisplays, TheButtonsResetTheirEntries)
{
    using vetla::test::value16;
    for (std::size_t entry = 0; entry < window->pollTable.size(); ++entry) {
        deliver(entry, value16(1));
    }
    // "Get values once" blanks the 19 live displays in this order; the power factor set point
    // (entry 16), the scale factors and the entries read once keep their answers.
    const std::vector<std::size_t> liveEntries{6, 12, 8, 9, 10, 14, 19, 20, 22, 24, 26, 28, 29, 30, 31, 32, 17, 18, 33};
    std::vector<std::size_t> blanked;
    for (std::size_t entry = 0; entry < window->pollTable.size(); ++entry) {
        auto& callback = window->pollTable[entry].callback;
        callback = [&blanked, entry, shown = std::move(callback)](const vetla::protocol::Response& answer) {
            blanked.push_back(entry);
            if (shown) {
                shown(answer);
            }
        };
    }
    window->values->getOnceButton->do_callback();
    EXPECT_EQ(blanked, liveEntries);
    for (std::size_t entry = 0; entry < window->pollTable.size(); ++entry) {
        const bool live = std::find(liveEntries.begin(), liveEntries.end(), entry) != liveEntries.end();
        EXPECT_EQ(vetla::gui::holdsResponse(window->pollTable[entry]), !live) << entry;
    }
    EXPECT_TRUE(vetla::gui::holdsResponse(window->pollTable[16]));
    EXPECT_TRUE(vetla::gui::holdsResponse(window->pollTable[34]));
    window->errorButton();
    EXPECT_FALSE(vetla::gui::holdsResponse(window->pollTable[34]));
}

} // namespace

namespace {

// A pseudo-terminal to connect to: the window's port opens it as it would an adapter.
struct PseudoTerminal {
    PseudoTerminal()
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            ::close(std::exchange(slave, -1));
        }
    }
    ~PseudoTerminal() { ::close(master); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    int master = -1;
    int slave = -1;
    std::string path;
};

TEST_F(KorvantWindow, EscapeClosesOnlyWhileNeitherConnectedNorLogging)
{
    const PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path.empty());
    window->connection->portInput()->value(terminal.path.c_str());
    window->connection->connectButton()->do_callback();
    ASSERT_STREQ(window->connection->statusBox()->label(), "SEARCHING 0");
    // Also while typing in a field.
    window->connection->addressInput()->take_focus();
    vetla::test::pressEscape(*window);
    EXPECT_TRUE(window->running);
    window->connection->disconnectButton()->do_callback();

    const vetla::test::TempFolder folder;
    ASSERT_TRUE(window->values->startCsvLoggingTo(folder.file("log.csv")));
    vetla::test::pressEscape(*window);
    EXPECT_TRUE(window->running);
    window->values->stopCsvLogging();

    vetla::test::pressEscape(*window);
    EXPECT_FALSE(window->running);
}

TEST_F(KorvantWindow, TheCloseButtonClosesAlsoWhileConnected)
{
    const PseudoTerminal terminal;
    window->connection->portInput()->value(terminal.path.c_str());
    window->connection->connectButton()->do_callback();
    ASSERT_STREQ(window->connection->statusBox()->label(), "SEARCHING 0");
    Fl::handle(FL_CLOSE, window.get()); // what the window manager's close button sends
    EXPECT_FALSE(window->running);
}

TEST_F(KorvantWindow, TheStripBesideThePanelPicksPortsAndExplainsFailures)
{
    const vetla::gui::ConnectionDetails* details = window->details;
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->parent(), window.get());
    // Between the panel (ending at 140) and the tab set (starting at 220), the picker under the
    // port box.
    EXPECT_GE(details->y(), 140);
    EXPECT_LE(details->y() + details->h(), 220);
    EXPECT_EQ(details->portPicker()->x(), window->connection->portInput()->x());
    EXPECT_EQ(details->portPicker()->w(), window->connection->portInput()->w());

    const PseudoTerminal terminal;
    details->portPicker()->listPorts = [&terminal] {
        return std::vector<vetla::platform::SerialPortEntry>{
            {"/dev/ttyUSB0", "FTDI/FT232R & co @ USB (ttyUSB0)", true},
            {terminal.path, "Simulated converter (korvant-sim-port)", false},
        };
    };
    details->portPicker()->refresh();
    ASSERT_EQ(details->portPicker()->size(), 3); // two entries and the menu's end
    // Stored as FLTK draws it literally: no submenu at '/', no underline at '&', no symbol at '@'.
    EXPECT_STREQ(details->portPicker()->text(0), "FTDI/FT232R && co @@ USB (ttyUSB0)");
    details->portPicker()->choose(1);
    EXPECT_EQ(window->connection->portInput()->value(), terminal.path);

    // A port that does not exist: the status keeps its name, the strip says why.
    window->connection->portInput()->value("/dev/ttyKorvantMissing");
    window->connection->connectButton()->do_callback();
    EXPECT_STREQ(window->connection->statusBox()->label(), "COULD_NOT_OPEN_DEVICE");
    EXPECT_STREQ(details->reasonBox()->label(), "No such port: /dev/ttyKorvantMissing (is the adapter plugged in?)");
    window->connection->portInput()->value(terminal.path.c_str());
    window->connection->connectButton()->do_callback();
    EXPECT_STREQ(details->reasonBox()->label(), "");

    // /dev/null, which every shell holds open, is no serial port rather than "in use".
    window->connection->portInput()->value("/dev/null");
    window->connection->connectButton()->do_callback();
    EXPECT_STREQ(details->reasonBox()->label(), "Not a serial port: /dev/null");
    window->connection->portInput()->value(terminal.path.c_str());
    window->connection->connectButton()->do_callback();
    window->connection->disconnectButton()->do_callback();
}

// Every reason that does not name the port fits its line whole, in the line's own font.
TEST_F(KorvantWindow, EveryReasonFitsItsLine)
{
    using vetla::platform::OpenProblem;
    const Fl_Box* box = window->details->reasonBox();
    const std::string reasons[] = {
        vetla::platform::openFailureReason({.problem = OpenProblem::PermissionDenied, .group = "dialout"}),
        vetla::platform::openFailureReason({.problem = OpenProblem::PermissionDenied, .group = "plugdev-serial"}),
        vetla::platform::openFailureReason({.problem = OpenProblem::PermissionDenied, .group = "root"}),
        vetla::gui::noAnswerReason(247),
        vetla::gui::portFailureReason(true, true),
        vetla::gui::portFailureReason(false, false),
        vetla::gui::reconnectedReason(),
    };
    ASSERT_EQ(std::size(reasons), 7U);
    fl_font(box->labelfont(), box->labelsize());
    for (const std::string& reason : reasons) {
        EXPECT_LE(fl_width(reason.c_str()), box->w() - 2 * Fl::box_dx(box->box())) << reason;
    }
}

TEST(AboutText, NamesTheVersionsAndTheLicences)
{
    const std::string text = vetla::gui::aboutText("0.1", 10308);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Korvant 0.1");
    EXPECT_NE(text.find("\nFLTK 1.3.8\n"), std::string::npos);
    EXPECT_NE(text.find("All rights reserved"), std::string::npos);
    EXPECT_NE(text.find("GNU Library General\nPublic License version 2"), std::string::npos);
    EXPECT_NE(vetla::gui::aboutText("0.1", 10400).find("FLTK 1.4.0"), std::string::npos);
    EXPECT_STRNE(vetla::gui::programVersion(), "unknown");
}

// Tab walks the shown page's controls in reading order: row by row from the top, left to right
// within a row, every control once. Parameter pages are checked with every value read, so
// that their fields show.
TEST_F(KorvantWindow, TabReachesEveryControlOfThePageInReadingOrder)
{
    const auto controlsOf = [](Fl_Widget* root) {
        std::vector<Fl_Widget*> found;
        const std::function<void(Fl_Widget*)> visit = [&](Fl_Widget* widget) {
            const bool control = dynamic_cast<Fl_Input_*>(widget) != nullptr
                || dynamic_cast<Fl_Button*>(widget) != nullptr || dynamic_cast<Fl_Valuator*>(widget) != nullptr
                || dynamic_cast<Fl_Menu_*>(widget) != nullptr;
            // A spinner's arrow buttons are worked by the Up and Down keys in its field.
            const bool spinnerArrow
                = dynamic_cast<Fl_Button*>(widget) != nullptr && dynamic_cast<Fl_Spinner*>(widget->parent()) != nullptr;
            if (control && !spinnerArrow && widget->visible_r() && widget->active_r()) {
                found.push_back(widget);
            }
            if (Fl_Group* group = widget->as_group()) {
                for (int index = 0; index < group->children(); ++index) {
                    visit(group->child(index));
                }
            }
        };
        visit(root);
        return found;
    };
    // B comes after A in reading order: B lies wholly below A, or beside it to the right.
    const auto notBefore = [](const Fl_Widget& a, const Fl_Widget& b) {
        const bool whollyBelow = b.y() >= a.y() + a.h();
        const bool whollyAbove = b.y() + b.h() <= a.y();
        return whollyBelow || (!whollyAbove && b.x() >= a.x());
    };
    const auto readAll = [](vetla::gui::sets::SetTool& tool) {
        for (RegisterInput* input : tool.parameters().inputs) {
            input->start();
            const vetla::protocol::Request read = input->step(true, {}, {}, 0);
            input->step(false, vetla::test::value16(100), read, 0);
            ASSERT_EQ(input->state(), RegisterInput::State::Ready);
        }
    };
    for (Fl_Group* tab : {window->batteryTab, window->solarTab, window->windTab}) {
        window->tabs->add(tab);
    }
    readAll(*window->batterySets);
    readAll(*window->solarSets);
    readAll(*window->windSets);
    Fl::check();
    for (Fl_Group* tab : {window->valuesTab, window->staticsTab, window->batteryTab, window->solarTab, window->windTab,
             window->commandsTab, window->errorTab}) {
        SCOPED_TRACE(tab->label());
        window->tabs->value(tab);
        Fl::check();
        const std::vector<Fl_Widget*> controls = controlsOf(tab);
        if (controls.empty()) {
            continue; // the Statices page only shows
        }
        ASSERT_NE(controls.front()->take_focus(), 0);
        std::vector<Fl_Widget*> walked{Fl::focus()};
        for (std::size_t press = 0; press < controls.size() * 2; ++press) {
            vetla::test::pressKey(*window, FL_Tab, "\t");
            if (!Fl::focus()->inside(tab) || Fl::focus() == walked.front()) {
                break;
            }
            walked.push_back(Fl::focus());
        }
        EXPECT_EQ(walked.size(), controls.size());
        EXPECT_EQ(std::set<Fl_Widget*>(walked.begin(), walked.end()).size(), walked.size()) << "a control twice";
        for (Fl_Widget* control : controls) {
            EXPECT_NE(std::find(walked.begin(), walked.end(), control), walked.end())
                << "never reached: " << (control->label() ? control->label() : "(no label)") << " at " << control->x()
                << "," << control->y();
        }
        for (std::size_t index = 1; index < walked.size(); ++index) {
            const Fl_Widget& from = *walked[index - 1];
            const Fl_Widget& to = *walked[index];
            EXPECT_TRUE(notBefore(from, to))
                << "Tab goes back from " << (from.label() ? from.label() : "?") << " at " << from.x() << "," << from.y()
                << " to " << (to.label() ? to.label() : "?") << " at " << to.x() << "," << to.y();
        }
    }
}

} // namespace
