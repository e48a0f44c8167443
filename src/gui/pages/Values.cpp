// The Values page; see Values.hpp.
#include "gui/pages/Values.hpp"

#include "gui/FileNames.hpp"
#include "gui/SaveDialog.hpp"
#include "gui/pages/CsvLog.hpp"
#include "gui/pages/PageGrid.hpp"
#include "gui/pages/RefreshNote.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Slider.H>

#include <algorithm>
#include <optional>
#include <utility>

namespace vetla::gui {

namespace {

// Each live value box is built with this width passed for its unit.
constexpr int unitWidth = 30;

constexpr std::array<const char*, liveValue::count> liveValueLabels{
    "AC Power",
    "AC Current",
    "AC Voltage",
    "Frequency",
    "PMAX",
    "DC Power (est.)",
    "DC Voltage",
    "Energy",
    "Temp",
    "Op.State",
    "Op.State",
    "Time",
    "Tnightoff",
    "Startdelay",
    "cosPHI - Target",
    "cosPHI",
    "DAC",
};

constexpr std::array<const char*, statusLed::count> ledNames{
    "RELAY ON",
    "UAC OK",
    "FREQ OK",
    "WR WORKING",
    "PMAX Active",
};

// The five LEDs take cells 20 to 24: all of row 5 and column 0 of row 6. The CSV row's other cells
// are the trend button, the interval choice and the CSV button, in columns 1 to 3.
constexpr int firstLedCell = 20;
constexpr int firstCsvCell = 24; // the CSV controls stand in the row of cells 24 to 27
constexpr int trendCell = 25;    // the one free cell of that row

// "0", "0.0" and "" have no non-zero digit; "231" has one.
bool hasNonZeroDigit(std::string_view text)
{
    return text.find_first_of("123456789") != std::string_view::npos;
}

} // namespace

Values::Values(int x, int y, int width, int height)
    : Fl_Group(x, y, width, height)
{
    // The cells start one row below the page's top, under the refresh slider.
    const PageGrid grid(x, y + PageGrid::rowHeight, width);
    const int cellWidth = grid.columnWidth;
    // Cell 24 is in row 24 / 4 = 6, so the CSV row's top is y + 65 + 6 * 65 = y + 455.
    const int csvRowTop = grid.cellY(firstCsvCell);

    refreshSlider = new Fl_Slider(x + width / 5, y + 15, 3 * width / 5, 20, "Refreshinterval");
    refreshSlider->align(FL_ALIGN_TOP);
    refreshSlider->type(FL_HOR_NICE_SLIDER);
    refreshSlider->box(FL_FLAT_BOX);
    refreshSlider->range(0.0, 1.0);
    refreshSlider->step(0.1);
    // A start value of 0.2 gives int(10 * 0.2 + 1.5) = 3 seconds in applyRefreshInterval.
    refreshSlider->value(0.2);
    refreshSlider->callback(sliderMoved, this);

    refreshText = new Fl_Box(x + 4 * width / 5, y, width / 5, 50);
    // FLTK's label() keeps this pointer, so refreshTextBuffer has to hold the shown text as long
    // as the box exists.
    refreshText->label(refreshTextBuffer.data());

    refreshNoteBox = new Fl_Box(x + width / 5, y + 37, 3 * width / 5, 18);
    refreshNoteBox->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    refreshNoteBox->labelsize(12);
    refreshNoteBox->labelcolor(FL_DARK_RED);
    // The note box stays hidden until showRefreshNote has a non-empty note to show.
    refreshNoteBox->hide();

    getOnceButton = new Fl_Button(x + 5, y + 9, width / 5 - 10, 30, "Get values once");
    getOnceButton->callback(getOncePressed, this);
    // The button is shown by applyRefreshInterval only while the refresh is off.
    getOnceButton->hide();

    csvIntervalChoice = new Fl_Choice(grid.columnX(2), csvRowTop, cellWidth, 45);
    csvIntervalChoice->add("3 s");
    csvIntervalChoice->add("10 s");
    csvIntervalChoice->add("60 s");
    csvIntervalChoice->add("600 s");
    // Entry 0 is "3 s"; csvPeriodOf maps the chosen index to a period when logging starts.
    csvIntervalChoice->value(0);

    // The live values fill cells 0 to 16 row by row, which leaves cells 17 to 19 empty.
    for (std::size_t index = 0; index < liveValues.size(); ++index) {
        const int cell = static_cast<int>(index);
        liveValues[index] = new Value(
            grid.cellX(cell), grid.cellY(cell), cellWidth, PageGrid::rowHeight, liveValueLabels[index], unitWidth);
    }

    for (std::size_t index = 0; index < leds.size(); ++index) {
        const int cell = firstLedCell + static_cast<int>(index);
        const int left = grid.cellX(cell);
        const int top = grid.cellY(cell);
        leds[index] = new Led({left, top + 13, cellWidth - 2, 39}, {left + 5, top + 22, cellWidth - 41, 21},
            {left + cellWidth - 31, top + 22, 21, 21}, ledNames[index]);
    }

    csvButton = new Fl_Button(grid.columnX(3), csvRowTop, cellWidth, 45, "Start csv Logging");
    csvButton->callback(csvPressed, this);
    // CsvLogFile marks this button when rows fail, so it is created only after the button exists.
    csvFile = std::make_unique<CsvLogFile>(*csvButton);

    trendButton = new Fl_Button(grid.cellX(trendCell), csvRowTop, cellWidth, 45, "Trend");
    trendButton->callback(trendPressed, this);

    // Tab follows the reading order: "Get values once" left of the slider, and the row at the
    // bottom from the left.
    insert(*getOnceButton, find(refreshSlider));
    // insert() moves a child in front of the given one. After these two calls the bottom row's
    // order is trend, interval choice, then CSV button.
    insert(*trendButton, find(csvIntervalChoice));
    insert(*csvIntervalChoice, find(csvButton));
    end();
    show();
}

void Values::applyRefreshInterval()
{
    // The +1.5 maps the slider onto 1 to 11: 0.0 gives 1 s, 0.2 gives 3 s, 0.9 gives 10 s, and 1.0
    // gives 11, which means off.
    const int seconds = static_cast<int>(10.0 * refreshSlider->value() + 1.5);
    Microseconds refreshPeriod = vetla::protocol::never;
    if (seconds > 10) {
        refreshTextBuffer = {'o', 'f', 'f', '\0'};
        getOnceButton->show();
    } else {
        // Two characters, right-aligned: 10 gives "10" and 3 gives " 3".
        refreshTextBuffer = {seconds == 10 ? '1' : ' ', static_cast<char>('0' + seconds % 10), '\0', '\0'};
        getOnceButton->hide();
        // Example: 3 seconds gives a period of 3'000'000 microseconds.
        refreshPeriod = seconds * Microseconds{1'000'000};
    }
    refreshText->label(refreshTextBuffer.data());
    refreshText->redraw();
    // When the slider is set to off, the period stays `never`, and refreshRuns becomes false.
    refreshRuns = refreshPeriod != vetla::protocol::never;
    showRefreshNote();
    // The shell gets both periods at once. csvPeriod is `never` unless logging runs, which is why
    // the CSV start and stop also come through here.
    if (sliderCallback) {
        sliderCallback(refreshPeriod, csvPeriod);
    }
}

void Values::setPhase(std::size_t phase, std::string_view text, const char* unit)
{
    phases[phase].text.assign(text);
    phases[phase].unit = unit;

    // The shown phase is the first one with a non-zero digit, else the first non-empty one, else
    // phase 0. Example: "0.0", "231", "" shows "231".
    const auto reading = std::find_if(
        phases.begin(), phases.end(), [](const Phase& candidate) { return hasNonZeroDigit(candidate.text); });
    const auto anyText
        = std::find_if(phases.begin(), phases.end(), [](const Phase& candidate) { return !candidate.text.empty(); });
    const Phase& shown = reading != phases.end() ? *reading : anyText != phases.end() ? *anyText : phases[0];
    liveValues[liveValue::acVoltage]->set(shown.text, shown.unit);
}

void Values::showValue(std::size_t box, std::string_view text, const char* unit)
{
    liveValues[box]->set(text, unit);
    // Clearing a box with an empty text does not move valuesShownAt.
    if (!text.empty()) {
        valuesShownAt = now;
    }
    // While the refresh runs the note is hidden, so it only needs updating with the refresh off.
    if (!refreshRuns) {
        showRefreshNote();
    }
}

void Values::showRefreshNote()
{
    // When every box is empty, 0 is passed on and the note reads "no values shown", whatever
    // valuesShownAt holds.
    const bool anyShown = std::any_of(
        liveValues.begin(), liveValues.end(), [](const Value* value) { return !value->shownText().empty(); });
    const std::string note = refreshNote(refreshRuns, anyShown ? valuesShownAt : 0);
    if (note.empty()) {
        refreshNoteBox->hide();
        return;
    }
    // This runs for every value shown, so a note already visible with the same text skips
    // copy_label and redraw.
    const bool unchanged
        = refreshNoteBox->visible() && refreshNoteBox->label() != nullptr && note == refreshNoteBox->label();
    if (unchanged) {
        return;
    }
    refreshNoteBox->copy_label(note.c_str());
    refreshNoteBox->show();
    refreshNoteBox->redraw();
}

void Values::showLamp(std::size_t lamp, std::optional<bool> lit)
{
    if (lit) {
        leds[lamp]->set(*lit);
    } else {
        leds[lamp]->clear();
    }
}

void Values::showOperatingState(const char* name, const std::array<char, 3>& digits)
{
    liveValues[liveValue::operatingStateName]->set(name);
    opStateDigits = digits;
    liveValues[liveValue::operatingStateNumber]->set(opStateDigits.data());
}

void Values::clearOperatingState()
{
    liveValues[liveValue::operatingStateName]->set("");
    liveValues[liveValue::operatingStateNumber]->set("");
}

void Values::toggleCsvLogging()
{
    // A non-zero csvLastWrite means logging runs, so pressing the button then stops it.
    if (csvLastWrite != 0) {
        stopCsvLogging();
        return;
    }
    // The first row holds what the page shows now, however long the dialog stays open.
    std::string shownAtStart = csvRowOf(liveValues);
    // The name carries the wall clock's local time; the pass time `now` only measures periods.
    const std::string proposed = csvFileName(panelText(model), panelText(serialNumber), wallClockNow());
    if (const std::optional<std::string> path = chooseSaveFile("Choose csv logging file", csvFileFilter, proposed)) {
        // A cancelled dialog leaves logging off.
        startCsvLoggingTo(*path, std::move(shownAtStart));
    }
}

bool Values::startCsvLoggingTo(const std::string& path, std::optional<std::string> firstRow)
{
    csvPath = path;
    // On failure create has already shown the alert, and everything but csvPath stays as it was.
    if (!csvFile->create(csvPath, csvHeaderOf(liveValues))) {
        return false;
    }
    csvFirstRow = std::move(firstRow);
    csvLastWrite = csvJustStarted;
    // Labels are static texts: FLTK keeps the pointer.
    csvButton->label("End csv Logging");
    csvButton->redraw();
    // The period is read once at the start. The choice stays deactivated until stopCsvLogging, so
    // it cannot change during a log.
    csvPeriod = csvPeriodOf(csvIntervalChoice->value());
    csvIntervalChoice->deactivate();
    // This passes the new csvPeriod to the shell through sliderCallback.
    applyRefreshInterval();
    return true;
}

void Values::stopCsvLogging()
{
    // Zero marks logging as off, which toggleCsvLogging checks.
    csvLastWrite = 0;
    csvFirstRow.reset();
    csvButton->label("Start csv Logging");
    csvIntervalChoice->activate();
    csvPeriod = vetla::protocol::never;
    csvFile->clearFailureSign();
    csvButton->redraw();
    applyRefreshInterval();
}

void Values::logCsvRowIfDue()
{
    if (!csvRowDue(now, csvLastWrite, csvPeriod)) {
        return;
    }
    // A row that fails marks the button and is not retried before the next period.
    const std::string row = csvFirstRow ? *csvFirstRow : csvRowOf(liveValues);
    // The row taken when the button was pressed is written once; after that every row is read from
    // the live boxes.
    csvFirstRow.reset();
    csvFile->append(csvPath, row);
    csvLastWrite = now;
}

void Values::sliderMoved(Fl_Widget*, void* page)
{
    static_cast<Values*>(page)->applyRefreshInterval();
}

void Values::getOncePressed(Fl_Widget*, void* page)
{
    // page is the this pointer given to callback() in the constructor.
    const Values* values = static_cast<Values*>(page);
    if (values->sendCallback) {
        values->sendCallback();
    }
}

void Values::csvPressed(Fl_Widget*, void* page)
{
    static_cast<Values*>(page)->toggleCsvLogging();
}

void Values::trendPressed(Fl_Widget*, void* page)
{
    const Values* values = static_cast<Values*>(page);
    // With no trendCallback set, the button does nothing.
    if (values->trendCallback) {
        values->trendCallback();
    }
}

} // namespace vetla::gui
