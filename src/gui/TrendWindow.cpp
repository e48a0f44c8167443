// The trend window; see TrendWindow.hpp.
#include "gui/TrendWindow.hpp"

#include "gui/SaveDialog.hpp"
#include "gui/TextFile.hpp"
#include "gui/trend/PngFile.hpp"
#include "gui/widgets/TrendPlot.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Radio_Light_Button.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cstdio>

namespace vetla::gui {

namespace {

// Labels are indexed like trendSpans and spanButtons. The array holds one slot per entry of
// trendSpans.
constexpr std::array<const char*, trendSpans.size()> spanLabels{"1 min", "10 min", "1 h", "8 h"};
// The initial size. The Save buttons and the plot are placed from these values, so only the plot
// follows a later resize.
constexpr int windowWidth = 900;
constexpr int windowHeight = 560;

} // namespace

// The window is the current group from its construction until end(), so every widget created here
// becomes its child. Only a pointer to source is kept, so the record must outlive the window.
TrendWindow::TrendWindow(const TrendRecord& source)
    : Fl_Double_Window(windowWidth, windowHeight, "Trend")
    , record(&source)
{
    // Buttons do not take the keyboard focus: the arrows stay with the plot.
    int left = 10;
    // left advances by 75 for each span button (10, 85, 160, ...), and Live sits 10 pixels past
    // the last slot.
    for (std::size_t span = 0; span < spanButtons.size(); ++span) {
        spanButtons[span] = new Fl_Radio_Light_Button(left, 10, 70, 25, spanLabels[span]);
        spanButtons[span]->callback(spanPressed, this);
        spanButtons[span]->visible_focus(0);
        left += 75;
    }
    liveViewButton = new Fl_Button(left + 10, 10, 70, 25, "Live");
    liveViewButton->tooltip("Back to the newest values (Home)");
    liveViewButton->callback(livePressed, this);
    liveViewButton->visible_focus(0);
    // Anchored to the right edge: Save picture at 650 and Save data at 775, each 115 wide, leaving
    // a 10-pixel gap between them and at the right.
    pictureButton = new Fl_Button(windowWidth - 250, 10, 115, 25, "Save picture");
    pictureButton->callback(picturePressed, this);
    pictureButton->visible_focus(0);
    dataButton = new Fl_Button(windowWidth - 125, 10, 115, 25, "Save data");
    dataButton->callback(dataPressed, this);
    dataButton->visible_focus(0);

    // The plot lies below both button rows: y 75 and height 560 - 85 = 475, so it ends 10 pixels
    // above the bottom.
    trendPlot = new TrendPlot(10, 75, windowWidth - 20, windowHeight - 85, source);
    left = 10;
    for (std::size_t quantity = 0; quantity < quantityButtons.size(); ++quantity) {
        // The second quantity's label needs 125 pixels and the others 100, with 5 pixels between
        // buttons. Each check starts as the plot shows that quantity.
        const int width = quantity == 1 ? 125 : 100;
        quantityButtons[quantity] = new Fl_Check_Button(left, 42, width, 25, trendQuantities[quantity].name);
        quantityButtons[quantity]->labelcolor(TrendPlot::quantityColor(quantity));
        quantityButtons[quantity]->value(trendPlot->shown[quantity] ? 1 : 0);
        quantityButtons[quantity]->callback(quantityToggled, this);
        quantityButtons[quantity]->visible_focus(0);
        left += width + 5;
    }
    // The plot reports its own view changes (keys, scrolling), so the span buttons and Live follow
    // it. The call below sets them for the first view.
    trendPlot->viewChanged = [this] { viewChanged(); };
    viewChanged();
    resizable(trendPlot);
    size_range(600, 360);
    end();
}

TrendWindow::~TrendWindow()
{
    Fl::remove_timeout(redrawDue, this);
}

// The pace is one pixel column of time, read in microseconds. For example, a span of 8 h over 800
// columns gives 36 s. 1 min over 800 columns gives 75 ms, so the 1 s floor wins. The column count
// of at least 1 keeps a collapsed plot from dividing by zero.
std::chrono::steady_clock::duration TrendWindow::redrawPace() const
{
    const int columns = std::max(trendPlot->plotRight() - trendPlot->plotLeft(), 1);
    return std::max<std::chrono::steady_clock::duration>(
        std::chrono::seconds(1), std::chrono::microseconds(trendPlot->view.span / columns));
}

void TrendWindow::pointsArrived()
{
    // Nothing is drawn while hidden or scrolled back from live. redrawWaiting keeps at most one
    // timeout pending.
    if (!shown() || !trendPlot->view.live || redrawWaiting) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto due = lastRedraw + redrawPace();
    if (now >= due) {
        redrawPlot();
        return;
    }
    // One timeout for the points that come before the next drawing may be made.
    redrawWaiting = true;
    // add_timeout takes seconds as a double, so the remaining wait is converted.
    Fl::add_timeout(std::chrono::duration<double>(due - now).count(), redrawDue, this);
}

void TrendWindow::redrawDue(void* window)
{
    // The flag is cleared before drawing, so the next arrival may schedule again.
    auto* self = static_cast<TrendWindow*>(window);
    self->redrawWaiting = false;
    self->redrawPlot();
}

void TrendWindow::redrawPlot()
{
    // Every drawing stamps lastRedraw, including drawings caused by buttons, so the pace counts
    // from the latest one.
    lastRedraw = std::chrono::steady_clock::now();
    trendPlot->redraw();
}

void TrendWindow::viewChanged()
{
    for (std::size_t span = 0; span < spanButtons.size(); ++span) {
        // A span that matches no entry of trendSpans leaves every span button off.
        spanButtons[span]->value(trendPlot->view.span == trendSpans[span] ? 1 : 0);
    }
    if (trendPlot->view.live) {
        liveViewButton->deactivate();
    } else {
        liveViewButton->activate();
    }
}

void TrendWindow::chooseSpan(std::size_t span)
{
    // span must be an index of trendSpans. Choosing a span also returns the view to live.
    trendPlot->view.span = trendSpans[span];
    backToLive(trendPlot->view);
    viewChanged();
    redrawPlot();
}

void TrendWindow::showQuantity(std::size_t quantity, bool shown)
{
    // Both the plot and the check are set, so a call from outside the button keeps them in
    // agreement.
    trendPlot->shown[quantity] = shown;
    quantityButtons[quantity]->value(shown ? 1 : 0);
    redrawPlot();
}

bool TrendWindow::savePictureTo(const std::string& path)
{
    // The screen shows the newest drawing too, not one a pace behind.
    redrawPlot();
    // flush draws the pending redraw, so picture() reads the newest pixels.
    Fl::flush();
    const std::vector<unsigned char> pixels = trendPlot->picture();
    const bool written = replaceFileWith(
        path, true, [&](std::FILE* file) { return writePng(file, trendPlot->w(), trendPlot->h(), pixels); });
    if (!written) {
        alertCouldNotWrite(path);
    }
    return written;
}

bool TrendWindow::saveDataTo(const std::string& path)
{
    // One piece: the CSV of the plot's current range and shown quantities. writeTextFile replaces
    // the file in text mode.
    if (!writeTextFile(path, "w", {trendCsv(*record, trendPlot->range(), trendPlot->shown)})) {
        alertCouldNotWrite(path);
        return false;
    }
    return true;
}

void TrendWindow::spanPressed(Fl_Widget* button, void* window)
{
    auto* self = static_cast<TrendWindow*>(window);
    // The pressed button's position among spanButtons is the span index.
    const auto found = std::find(self->spanButtons.begin(), self->spanButtons.end(), button);
    self->chooseSpan(static_cast<std::size_t>(found - self->spanButtons.begin()));
}

void TrendWindow::quantityToggled(Fl_Widget* button, void* window)
{
    auto* self = static_cast<TrendWindow*>(window);
    const auto found = std::find(self->quantityButtons.begin(), self->quantityButtons.end(), button);
    // The check already holds its new value when the callback runs.
    self->showQuantity(static_cast<std::size_t>(found - self->quantityButtons.begin()),
        static_cast<Fl_Check_Button*>(button)->value() != 0);
}

void TrendWindow::livePressed(Fl_Widget*, void* window)
{
    auto* self = static_cast<TrendWindow*>(window);
    backToLive(self->trendPlot->view);
    self->viewChanged();
    self->redrawPlot();
}

void TrendWindow::picturePressed(Fl_Widget*, void* window)
{
    auto* self = static_cast<TrendWindow*>(window);
    // Without a proposedName from the shell, a fixed name is proposed. A cancelled dialog returns
    // no path and nothing happens; savePictureTo shows its own alert on failure.
    const std::string proposed = self->proposedName ? self->proposedName(".png") : "Trend.png";
    if (const std::optional<std::string> path = chooseSaveFile("Save trend picture", pngFileFilter, proposed)) {
        self->savePictureTo(*path);
    }
}

void TrendWindow::dataPressed(Fl_Widget*, void* window)
{
    auto* self = static_cast<TrendWindow*>(window);
    // The same as for the picture, with the CSV filter and extension.
    const std::string proposed = self->proposedName ? self->proposedName(".csv") : "Trend.csv";
    if (const std::optional<std::string> path = chooseSaveFile("Save trend data", csvFileFilter, proposed)) {
        self->saveDataTo(*path);
    }
}

} // namespace vetla::gui
