// The main window on the small screens of service laptops, each on an X server of that size of
// its own: it fits the work area, every control of every page can be scrolled into view, and
// at the lowest height allowed every box keeps the size it has at the window's full height.
#include "Korvant.hpp"
#include "RememberedSettings.hpp"
#include "WindowPlace.hpp"
#include "gui/WindowScroll.hpp"

#include "platform/Platform.hpp"
#include "support/TemporaryHome.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Valuator.H>
#include <FL/x.H>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Window = vetla::gui::Korvant<vetla::platform::Uart, vetla::platform::Time>;

// An Xvfb of one screen of the given size, stopped at the end.
class SizedXServer {
public:
    SizedXServer(int width, int height)
    {
        std::array<int, 2> ready{};
        if (pipe(ready.data()) != 0) {
            return;
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string descriptor = std::to_string(ready[1]);
        server = fork();
        if (server == 0) {
            close(ready[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", screen.c_str(), "-noreset",
                "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        char character = 0;
        while (read(ready[0], &character, 1) == 1 && character != '\n') {
            number += character;
        }
        close(ready[0]);
        if (!number.empty()) {
            display = ":" + number;
        }
    }
    ~SizedXServer()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    SizedXServer(const SizedXServer&) = delete;
    SizedXServer& operator=(const SizedXServer&) = delete;

    std::string display; // empty when no server started
private:
    pid_t server = -1;
};

struct ScreenSize {
    int width;
    int height;
};

void everyWidget(Fl_Widget* widget, const std::function<void(Fl_Widget*)>& visit)
{
    visit(widget);
    if (Fl_Group* group = widget->as_group()) {
        for (int index = 0; index < group->children(); ++index) {
            everyWidget(group->child(index), visit);
        }
    }
}

bool isControl(Fl_Widget* widget)
{
    return dynamic_cast<Fl_Input_*>(widget) != nullptr || dynamic_cast<Fl_Button*>(widget) != nullptr
        || dynamic_cast<Fl_Valuator*>(widget) != nullptr || dynamic_cast<Fl_Menu_*>(widget) != nullptr;
}

class SmallScreen : public ::testing::TestWithParam<ScreenSize> {
protected:
    void SetUp() override
    {
        if (fl_display != nullptr) {
            GTEST_SKIP() << "one screen size per process: run each case alone";
        }
        if (std::system("command -v Xvfb >/dev/null") != 0) {
            GTEST_SKIP() << "needs Xvfb";
        }
        server = std::make_unique<SizedXServer>(GetParam().width, GetParam().height);
        ASSERT_FALSE(server->display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", server->display.c_str(), 1);
        window = std::make_unique<Window>("COM1");
        Fl::check();
    }
    void TearDown() override { window.reset(); }

    // Scrolls the window's content as the bar does when dragged.
    void scrollTo(int offset)
    {
        window->scroll->bar()->value(offset);
        window->scroll->bar()->do_callback();
        Fl::check();
    }

    vetla::test::TemporaryHome home; // applySettings touches the save folders' store
    std::unique_ptr<SizedXServer> server;
    std::unique_ptr<Window> window;
};

TEST_P(SmallScreen, TheWindowFitsTheWorkAreaAndScrolls)
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    Fl::screen_work_area(left, top, width, height, window->x(), window->y());
    ASSERT_EQ(width, GetParam().width);
    EXPECT_GE(window->x(), left);
    EXPECT_GE(window->y() - vetla::app::titleBarHeight, top);
    EXPECT_LE(window->x() + window->w(), left + width);
    EXPECT_LE(window->y() + window->h(), top + height);
    EXPECT_LT(window->h(), 800);
    EXPECT_GE(window->h(), Window::minimumHeight);
    EXPECT_TRUE(window->scroll->bar()->visible());
    EXPECT_EQ(window->scroll->bar()->x() + window->scroll->bar()->w(), window->w());
    // The bar stands in the margin right of the tab set.
    EXPECT_LE(window->tabs->x() + window->tabs->w(), window->scroll->bar()->x());

    // A remembered place whose title bar would be off the screen is not taken; one on it is,
    // with the window still within the work area.
    vetla::app::Settings settings;
    settings.windowPosition = std::pair{300, 10};
    const int xBefore = window->x();
    vetla::app::applySettings(*window, settings);
    EXPECT_EQ(window->x(), xBefore);
    settings.windowPosition = std::pair{300, 120};
    vetla::app::applySettings(*window, settings);
    EXPECT_EQ(window->x(), 300);
    EXPECT_LE(window->y() + window->h(), top + height);
}

TEST_P(SmallScreen, EveryControlOfEveryPageCanBeScrolledIntoView)
{
    window->tabs->add(window->batteryTab); // as for a battery device: its set tool and labels
    const int lowest = window->scroll->naturalHeight() - window->h();
    ASSERT_GT(lowest, 0);
    const std::vector<Fl_Group*> tabs{
        window->valuesTab, window->staticsTab, window->batteryTab, window->commandsTab, window->errorTab};
    for (Fl_Group* tab : tabs) {
        SCOPED_TRACE(tab->label());
        window->tabs->value(tab);
        std::set<Fl_Widget*> controls;
        std::set<Fl_Widget*> seen;
        for (const int offset : {0, lowest / 2, lowest}) {
            scrollTo(offset);
            EXPECT_EQ(window->scroll->offset(), offset);
            everyWidget(window.get(), [&](Fl_Widget* widget) {
                if (!isControl(widget) || !widget->visible_r() || widget == window->scroll->bar()) {
                    return;
                }
                controls.insert(widget);
                const bool inView = widget->x() >= 0 && widget->y() >= 0
                    && widget->x() + widget->w() <= window->scroll->bar()->x()
                    && widget->y() + widget->h() <= window->h();
                if (inView) {
                    seen.insert(widget);
                }
            });
        }
        EXPECT_GT(controls.size(), 0U);
        for (Fl_Widget* control : controls) {
            EXPECT_TRUE(seen.count(control) != 0)
                << "never in view: " << (control->label() ? control->label() : "(no label)") << " at " << control->x()
                << "," << control->y();
        }
    }
}

// At the lowest height allowed every widget has the size it has at the full height, so no
// digit is cut in any box.
TEST_P(SmallScreen, AtTheLowestHeightEveryBoxKeepsItsSize)
{
    window->tabs->add(window->batteryTab);
    const auto sizes = [&] {
        std::map<Fl_Widget*, std::pair<int, int>> found;
        everyWidget(window.get(), [&](Fl_Widget* widget) {
            if (widget != window.get() && widget != window->scroll->bar()) {
                found[widget] = {widget->w(), widget->h()};
            }
        });
        return found;
    };
    window->resize(window->x(), window->y(), 700, 800);
    Fl::check();
    const auto full = sizes();
    window->resize(window->x(), window->y(), 700, Window::minimumHeight);
    Fl::check();
    EXPECT_EQ(window->h(), Window::minimumHeight);
    EXPECT_TRUE(window->scroll->bar()->visible());
    const auto lowest = sizes();
    ASSERT_EQ(lowest.size(), full.size());
    for (const auto& [widget, size] : full) {
        EXPECT_EQ(lowest.at(widget), size) << (widget->label() ? widget->label() : "(no label)");
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreen, ::testing::Values(ScreenSize{1280, 720}, ScreenSize{1366, 768}),
    [](const ::testing::TestParamInfo<ScreenSize>& size) {
        return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
    });

} // namespace
