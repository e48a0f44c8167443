// The "Trend" window beside the Values page: the trend plot of the record the shell keeps, the
// span to show (1 min, 10 min, 1 h, 8 h), a switch per quantity coloured as its line, "Live"
// (as Home), "Save picture" (PNG of the plot as shown) and "Save data" (CSV of the shown
// quantities over the shown span, with clock times).
//
// The shell tells it when points arrived (pointsArrived); it redraws then, while the view is
// live, but no more often than the picture can change: once a second, or once per pixel column
// of time on the longer spans. Between arrivals and view changes nothing is drawn.
//
//   [1 min][10 min][1 h][8 h]  [Live]             [Save picture] [Save data]
//   [x AC Power] [ DC Power (est.)] [x DC Voltage] ...
//   [                         trend plot                                   ]
#pragma once

#include "gui/trend/TrendRecord.hpp"

#include <FL/Fl_Double_Window.H>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

class Fl_Button;
class Fl_Check_Button;

namespace vetla::gui {

class TrendPlot;

class TrendWindow : public Fl_Double_Window {
public:
    explicit TrendWindow(const TrendRecord& source);
    ~TrendWindow() override;

    TrendWindow(const TrendWindow&) = delete;
    TrendWindow& operator=(const TrendWindow&) = delete;

    // The record changed: the plot is drawn again if the view is live and the last drawing is
    // old enough; otherwise once it is.
    void pointsArrived();

    // Shows the span (an index of trendSpans) and, as "Live", the newest points.
    void chooseSpan(std::size_t span);
    void showQuantity(std::size_t quantity, bool shown);

    // "Save picture" and "Save data" without the dialog, into path; false (after the alert
    // "Could not write: <path>") when the file could not be written.
    bool savePictureTo(const std::string& path);
    bool saveDataTo(const std::string& path);

    // The proposed file name for an extension (".png", ".csv"); installed by the shell.
    std::function<std::string(const char* extension)> proposedName;

    TrendPlot* plot() const { return trendPlot; }
    Fl_Button* spanButton(std::size_t span) const { return spanButtons[span]; }
    Fl_Check_Button* quantityButton(std::size_t quantity) const { return quantityButtons[quantity]; }
    Fl_Button* liveButton() const { return liveViewButton; }
    Fl_Button* savePictureButton() const { return pictureButton; }
    Fl_Button* saveDataButton() const { return dataButton; }

private:
    static void spanPressed(Fl_Widget* button, void* window);
    static void quantityToggled(Fl_Widget* button, void* window);
    static void livePressed(Fl_Widget*, void* window);
    static void picturePressed(Fl_Widget*, void* window);
    static void dataPressed(Fl_Widget*, void* window);
    static void redrawDue(void* window);
    void viewChanged();
    void redrawPlot();
    std::chrono::steady_clock::duration redrawPace() const;

    const TrendRecord* record;
    TrendPlot* trendPlot = nullptr;
    std::array<Fl_Button*, trendSpans.size()> spanButtons{};
    std::array<Fl_Check_Button*, trendQuantityCount> quantityButtons{};
    Fl_Button* liveViewButton = nullptr;
    Fl_Button* pictureButton = nullptr;
    Fl_Button* dataButton = nullptr;
    std::chrono::steady_clock::time_point lastRedraw{};
    bool redrawWaiting = false;
};

// The filter of the saved pictures.
inline constexpr const char* pngFileFilter = "PNG\t*.png\n";

} // namespace vetla::gui
