// End to end for the trend window: the program's window against the device simulator on each
// device type, at the fastest refresh. Points arrive as the Values page shows the answers, a
// silent device leaves a gap, a lamp that changes leaves a mark, and the saved picture and data
// are what the window shows (saved through the real save dialog, answered with xdotool).
#include "SimulatorWindow.hpp"

#include "gui/ChooserDriver.hpp"
#include "gui/TrendWindow.hpp"
#include "gui/WindowPixels.hpp"
#include "gui/trend/TrendRecord.hpp"
#include "gui/widgets/TrendPlot.hpp"
#include "support/FileTestSupport.hpp"
#include "support/KeyPress.hpp"

#include <FL/Fl_Button.H>
#include <FL/Fl_Slider.H>
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vetla::test;
using vetla::gui::TrendPoint;
using vetla::gui::TrendRecord;
using vetla::gui::TrendRing;
using vetla::protocol::Microseconds;
namespace liveValue = vetla::gui::liveValue;
namespace statusLed = vetla::gui::statusLed;

constexpr Microseconds second = 1'000'000;
constexpr std::size_t acPower = 0; // the first trended quantity

struct DeviceType {
    const char* name;
    const char* type; // korvant-sim --type
};

class TrendEndToEnd : public EndToEnd {
protected:
    // The simulator of a device type, the refresh at 1 s, the trend window open, connected.
    void connectWithTheTrendOpen(const char* type)
    {
        startSimulator({"--type", type});
        window->values->refreshSlider->value(0.0);
        window->values->applyRefreshInterval();
        window->values->trend()->do_callback();
        ASSERT_NE(window->trendWindow, nullptr);
        ASSERT_TRUE(window->trendWindow->shown());
        startAtSimulatorAddress();
        connectTo(simulator->ptyPath());
        ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
    }

    const TrendRecord& record() const { return *window->trendRecord; }
    const TrendRing& acPowerPoints() const { return record().points(acPower); }

    // Passes until the AC power has `count` more points.
    bool morePoints(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(15))
    {
        const std::size_t before = acPowerPoints().size();
        return passUntil([&] { return acPowerPoints().size() >= before + count; }, bound);
    }
};

class TrendOnEachDevice : public TrendEndToEnd, public ::testing::WithParamInterface<DeviceType> { };

TEST_P(TrendOnEachDevice, PointsArriveAtTheRefreshASilenceLeavesAGapAndALampChangeLeavesAMark)
{
    connectWithTheTrendOpen(GetParam().type);

    // Points at the refresh: one a second, never faster, and they redraw the live plot.
    const unsigned long drawn = window->trendWindow->plot()->drawCount();
    ASSERT_TRUE(morePoints(2));
    const TrendRing& points = acPowerPoints();
    EXPECT_FALSE(points.newest().isGap());
    EXPECT_FALSE(points[points.size() - 2].isGap());
    EXPECT_GE(points.newest().at - points[points.size() - 2].at, second);
    EXPECT_EQ(
        vetla::gui::shownNumber(window->values->liveValues[liveValue::acPower]->shownText()), points.newest().value);
    ASSERT_TRUE(passUntil([&] { return window->trendWindow->plot()->drawCount() > drawn; }));

    // The device falls silent: a gap; it answers again: the line goes on after it.
    simulator->command("silent on");
    ASSERT_TRUE(passUntil([&] { return acPowerPoints().newest().isGap(); }, std::chrono::seconds(15)));
    EXPECT_FALSE(window->values->liveValues[liveValue::acPower]->valueVisible());
    simulator->command("silent off");
    ASSERT_TRUE(passUntil([&] { return !acPowerPoints().newest().isGap(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(acPowerPoints()[acPowerPoints().size() - 2].isGap());

    // The inverter off: the relay opens and "RELAY ON" goes dark, a mark on the time axis.
    ASSERT_TRUE(passUntil([&] { return window->values->leds[statusLed::relayOn]->isOn(); }));
    const std::size_t marks = record().lampMarks().size();
    window->commands->inverterSwitch()->offButton()->do_callback();
    window->commands->inverterSend()->do_callback();
    ASSERT_TRUE(passUntil([&] { return record().lampMarks().size() > marks; }, std::chrono::seconds(15)));
    const vetla::gui::LampMark& mark = record().lampMarks()[marks];
    EXPECT_EQ(mark.lamp, statusLed::relayOn);
    EXPECT_FALSE(mark.lit);
    vetla::gui::TrendPlot& plot = *window->trendWindow->plot();
    EXPECT_NE(plot.readoutAt(plot.xOf(mark.at)).find("RELAY ON off"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(DeviceTypes, TrendOnEachDevice,
    ::testing::Values(DeviceType{"Battery", "82"}, DeviceType{"Solar", "4"}, DeviceType{"Wind", "5"}),
    [](const ::testing::TestParamInfo<DeviceType>& type) { return std::string(type.param.name); });

// The PNG file's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
std::vector<unsigned> pngPixels(const std::string& path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        return {};
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::vector<unsigned> colours;
    for (std::size_t index = 0; index + 2 < rgb.size(); index += 3) {
        colours.push_back(
            static_cast<unsigned>(rgb[index]) << 16 | static_cast<unsigned>(rgb[index + 1]) << 8 | rgb[index + 2]);
    }
    return colours;
}

TEST_F(TrendEndToEnd, TheSavedPictureAndDataAreWhatTheWindowShows)
{
    if (!hasXdotool()) {
        GTEST_SKIP() << "needs xdotool";
    }
    connectWithTheTrendOpen("4");
    vetla::gui::TrendWindow& trend = *window->trendWindow;
    trend.chooseSpan(0);         // 1 min
    trend.showQuantity(3, true); // AC voltage
    ASSERT_TRUE(morePoints(3));
    vetla::gui::TrendPlot& plot = *trend.plot();
    plot.placeCursor((plot.plotLeft() + 3 * plot.plotRight()) / 4);

    const TempFolder folder;
    const std::string picturePath = folder.file("trend.png");
    {
        ChooserDriver driver({"type", picturePath});
        trend.savePictureButton()->do_callback();
        ASSERT_EQ(driver.finish(), 0);
    }
    int width = 0;
    int height = 0;
    const std::vector<unsigned> saved = pngPixels(picturePath, width, height);
    ASSERT_EQ(width, plot.w());
    ASSERT_EQ(height, plot.h());
    const std::vector<unsigned> shown = pixelsIn(trend, plot.x(), plot.y(), plot.w(), plot.h());
    ASSERT_EQ(saved.size(), shown.size());
    std::size_t differing = 0;
    for (std::size_t index = 0; index < saved.size(); ++index) {
        differing += saved[index] != shown[index] ? 1U : 0U;
    }
    EXPECT_EQ(differing, 0U) << "pixels of " << saved.size();

    const std::string dataPath = folder.file("trend.csv");
    {
        ChooserDriver driver({"type", dataPath});
        trend.saveDataButton()->do_callback();
        ASSERT_EQ(driver.finish(), 0);
    }
    const std::vector<std::string> lines = linesOf(fileBytes(dataPath).value_or(""));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Time;Quantity;Value;Unit");
    // One line per point of the shown quantities in the shown minute.
    const vetla::gui::TimeRange range = plot.range();
    std::size_t pointsShown = 0;
    for (std::size_t quantity = 0; quantity < vetla::gui::trendQuantityCount; ++quantity) {
        const TrendRing& ring = record().points(quantity);
        if (plot.shown[quantity]) {
            pointsShown += ring.firstAtOrAfter(range.end + 1) - ring.firstAtOrAfter(range.start);
        }
    }
    EXPECT_EQ(lines.size(), pointsShown + 1);
    // The last AC power line holds what the Values page shows.
    std::string lastAcPower;
    for (const std::string& line : lines) {
        if (line.find(";AC Power;") != std::string::npos) {
            lastAcPower = line;
        }
    }
    const std::string shownPower = window->values->liveValues[liveValue::acPower]->shownText();
    EXPECT_EQ(lastAcPower.substr(lastAcPower.find(";AC Power;")), ";AC Power;" + shownPower + ";W") << lastAcPower;

    // The keys: Left pans back by a quarter of the span, + and - zoom, Home is live again.
    // The newest point when the key is handled: the loop run after it may add another.
    const Microseconds latestAtPress = record().latest();
    pressKey(trend, FL_Left, "");
    EXPECT_FALSE(plot.view.live);
    EXPECT_EQ(plot.range().end, latestAtPress - 15 * second);
    EXPECT_TRUE(trend.liveButton()->active());
    pressKey(trend, '+', "+");
    EXPECT_EQ(plot.view.span, 30 * second);
    EXPECT_FALSE(trend.spanButton(0)->value());
    pressKey(trend, '-', "-");
    EXPECT_TRUE(trend.spanButton(0)->value());
    pressKey(trend, FL_Home, "");
    EXPECT_TRUE(plot.view.live);
    EXPECT_FALSE(trend.liveButton()->active());
}

} // namespace
