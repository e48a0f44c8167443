// The application window with the real port and clock, under the test's X display: its
// layout, the close handler, the resize behaviour and single passes of the main loop.
#include "Korvant.hpp"

#include "platform/Platform.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Tabs.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Window = vetla::gui::Korvant<vetla::platform::Uart, vetla::platform::Time>;

class KorvantWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "needs an X display";
        }
        window = std::make_unique<Window>("COM1");
        Fl::check();
    }

    std::unique_ptr<Window> window;
};

TEST_F(KorvantWindow, IsBuiltWithThePanelAndTheSevenTabs)
{
    EXPECT_STREQ(window->label(), "Korvant");
    EXPECT_EQ(window->w(), 700);
    EXPECT_EQ(window->h(), 800);
    EXPECT_TRUE(window->shown());
    EXPECT_TRUE(window->running);
    EXPECT_EQ(window->lastSlot, 5U);
    EXPECT_EQ(window->pendingRequest, vetla::protocol::Request{});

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
    const std::vector<std::string> labels{"Values", "Statices", "Battery", "Solar", "Wind", "Commands", "Error"};
    const std::vector<Fl_Group*> groups{window->valuesTab, window->staticsTab, window->batteryTab, window->solarTab,
        window->windTab, window->commandsTab, window->errorTab};
    ASSERT_EQ(window->tabs->children(), static_cast<int>(labels.size()));
    for (int index = 0; index < window->tabs->children(); ++index) {
        const Fl_Widget* tab = window->tabs->child(index);
        SCOPED_TRACE(labels[static_cast<std::size_t>(index)]);
        EXPECT_EQ(tab, groups[static_cast<std::size_t>(index)]);
        EXPECT_EQ(tab->label(), labels[static_cast<std::size_t>(index)]);
        EXPECT_EQ(tab->x(), 10);
        EXPECT_EQ(tab->y(), 250);
        EXPECT_EQ(tab->w(), 680);
        EXPECT_EQ(tab->h(), 545);
    }
    EXPECT_EQ(window->tabs->value(), window->valuesTab);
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

TEST_F(KorvantWindow, TheTabSetTakesUpAResize)
{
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
}

} // namespace
