// The compare and restore window; see SetTableWindow.hpp.
#include "SetTableWindow.hpp"

#include "gui/LabelText.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Scroll.H>

namespace vetla::gui::sets {

namespace {

// Layout in pixels: rows are 22 high and columns sit 2 apart, so from the left edge of 37 (12 plus
// the tick column) the columns start at 37, 269, 381 and 493, and the Read button at 670 ends at
// 720, inside the 740-wide scroll.
constexpr int windowWidth = 760;
constexpr int windowHeight = 660;
constexpr int rowHeight = 22;
constexpr int tickWidth = 25;
constexpr int nameWidth = 230;
constexpr int valueWidth = 110;
constexpr int resultWidth = 175;
constexpr int readAgainWidth = 50;

// Marks a differing row's name, file and device cells; the result cell is created uncoloured and
// gets its colour only from setResult.
const Fl_Color differsColour = fl_rgb_color(255, 204, 128); // light orange
const Fl_Color confirmedColour = fl_rgb_color(160, 230, 160);
const Fl_Color failedColour = fl_rgb_color(255, 150, 150);

// The box copies its label, so the text need not outlive the call; FL_ALIGN_CLIP keeps a long text
// inside its own cell instead of running into the next column.
Fl_Box* cell(int x, int y, int width, const std::string& text, Fl_Color colour, bool coloured)
{
    auto* box = new Fl_Box(x, y, width, rowHeight);
    box->box(FL_FLAT_BOX);
    box->color(coloured ? colour : FL_BACKGROUND_COLOR);
    box->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    box->labelsize(12);
    box->copy_label(labelText(text).c_str());
    return box;
}

// The editors' labels line up their texts with runs of blanks; in a table one blank reads
// better and leaves room for the point's index.
std::string shortName(const std::string& name)
{
    std::string shorter;
    for (const char character : name) {
        // A blank is kept only when the text kept so far does not end in one, so "Ext10V_CV   [2]"
        // becomes "Ext10V_CV [2]"; a leading run of blanks also shrinks to a single blank.
        if (character != ' ' || shorter.empty() || shorter.back() != ' ') {
            shorter += character;
        }
    }
    return shorter;
}

} // namespace

// Widgets made here become children of the window until end() is called, and the row widgets
// become children of the scroll until scroll->end(), so the order of creation decides where each
// widget belongs.
SetTableWindow::SetTableWindow(Mode mode, const std::vector<CompareRow>& rows, const std::string& notice)
    : Fl_Double_Window(windowWidth, windowHeight, mode == Mode::Restore ? "Restore set" : "Compare set")
    , shownMode(mode)
{
    noticeBox = new Fl_Box(10, 10, windowWidth - 20, 75);
    noticeBox->box(FL_THIN_DOWN_BOX);
    noticeBox->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    noticeBox->labelsize(12);
    noticeBox->copy_label(labelText(notice).c_str());

    const int left = 12 + tickWidth;
    const int headerY = 90;
    int x = left;
    for (const auto& [title, width] : {std::pair{"Parameter", nameWidth}, std::pair{"In the file", valueWidth},
             std::pair{"On the device", valueWidth}, std::pair{"Result", resultWidth}}) {
        auto* header = new Fl_Box(x, headerY, width, rowHeight, title);
        header->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
        header->labelfont(FL_BOLD);
        header->labelsize(12);
        x += width + 2;
    }

    // Rows start at y 114 and take 23 pixels each, so about seventeen fit in the 400-pixel scroll
    // and any more are reached by scrolling.
    scroll = new Fl_Scroll(10, headerY + rowHeight + 2, windowWidth - 20, 400);
    scroll->type(Fl_Scroll::VERTICAL);
    int y = scroll->y();
    for (const CompareRow& row : rows) {
        RowWidgets widgets;
        widgets.differs = row.differs;
        widgets.restorable = row.restorable;
        widgets.tick = new Fl_Check_Button(12, y, tickWidth, rowHeight);
        // Only differing rows that can be restored start ticked; a row that cannot be restored
        // cannot be ticked by the user because its tick is inactive.
        widgets.tick->value(row.differs && row.restorable ? 1 : 0);
        if (!row.restorable) {
            widgets.tick->deactivate();
        }
        // In Compare mode the ticks are hidden but keep their values, which is why ticked() also
        // checks the mode.
        if (mode == Mode::Compare) {
            widgets.tick->hide();
        }
        x = left;
        widgets.name = cell(x, y, nameWidth, shortName(row.name), differsColour, row.differs);
        x += nameWidth + 2;
        widgets.file = cell(x, y, valueWidth, row.fileText, differsColour, row.differs);
        x += valueWidth + 2;
        widgets.device = cell(x, y, valueWidth, row.deviceText, differsColour, row.differs);
        x += valueWidth + 2;
        widgets.result = cell(x, y, resultWidth, row.differs ? "differs" : "", differsColour, false);
        x += resultWidth + 2;
        widgets.readAgain = new Fl_Button(x, y, readAgainWidth, rowHeight, "Read");
        widgets.readAgain->labelsize(12);
        // Every Read button shares one callback with the window as its data; readAgainPressed
        // finds the row by comparing the button pointer.
        widgets.readAgain->callback(readAgainPressed, this);
        widgets.readAgain->hide();
        rowWidgets.push_back(widgets);
        y += rowHeight + 1;
    }
    scroll->end();

    progress = new Fl_Progress(10, 530, windowWidth - 20, 18);
    progress->minimum(0.0f);
    progress->maximum(1.0f);
    progress->value(0.0f);
    progress->hide();

    summaryBox = new Fl_Box(10, 552, windowWidth - 20, 60);
    summaryBox->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    summaryBox->labelsize(12);

    restore = new Fl_Button(10, 620, 150, 28, "Restore ticked");
    restore->callback(restorePressed, this);
    commands = new Fl_Button(170, 620, 200, 28, "Open Commands page");
    commands->callback(commandsPressed, this);
    commands->hide();
    close = new Fl_Button(windowWidth - 100, 620, 90, 28, "Close");
    close->callback(closePressed, this);
    if (mode == Mode::Compare) {
        restore->hide();
        // Compare mode has no restore, so the summary is only the count, for example "1 parameter
        // differs." or "3 parameters differ.".
        const std::size_t differing = differenceCount(rows);
        summary = std::to_string(differing) + (differing == 1 ? " parameter differs." : " parameters differ.");
        summaryBox->copy_label(summary.c_str());
    }
    end();
    // Closing the window from its frame also goes through closePressed, so it is refused while a
    // restore runs, just as the Close button is.
    callback(closePressed, this);
}

SetTableWindow::~SetTableWindow() = default;

std::vector<bool> SetTableWindow::ticked() const
{
    std::vector<bool> flags;
    for (const RowWidgets& row : rowWidgets) {
        // A hidden Compare tick may still hold 1, and an unrestorable one may have been set by
        // setTicked, so both are masked here.
        flags.push_back(shownMode == Mode::Restore && row.restorable && row.tick->value() != 0);
    }
    return flags;
}

void SetTableWindow::setTicked(std::size_t row, bool tick)
{
    // row must be below rowCount(); the index is not checked.
    rowWidgets[row].tick->value(tick ? 1 : 0);
}

void SetTableWindow::setResult(std::size_t row, WriteResult result)
{
    Fl_Box* box = rowWidgets[row].result;
    box->copy_label(resultText(result).c_str());
    // Results in neither group keep the plain background.
    const bool good = result == WriteResult::Confirmed || result == WriteResult::Unchanged;
    const bool bad = result == WriteResult::Refused || result == WriteResult::NotConfirmed
        || result == WriteResult::ReadBackDiffers;
    box->color(good ? confirmedColour : bad ? failedColour : FL_BACKGROUND_COLOR);
    box->redraw();
    if (offersReadAgain(result)) {
        // The value read before the restore is no longer known to be the device's.
        setDeviceText(row, notReadBackText);
        rowWidgets[row].readAgain->show();
    } else {
        rowWidgets[row].readAgain->hide();
    }
}

void SetTableWindow::setDeviceText(std::size_t row, const std::string& text)
{
    rowWidgets[row].device->copy_label(labelText(text).c_str());
    rowWidgets[row].device->redraw();
}

void SetTableWindow::setProgress(std::size_t done, std::size_t total)
{
    progress->show();
    // With nothing to do the bar shows full; 3 of 12 done gives 0.25 with the label "3 of 12".
    progress->value(total == 0 ? 1.0f : static_cast<float>(done) / static_cast<float>(total));
    const std::string text = std::to_string(done) + " of " + std::to_string(total);
    progress->copy_label(text.c_str());
    progress->redraw();
}

void SetTableWindow::setRestoring(bool running)
{
    restoring = running;
    for (RowWidgets& row : rowWidgets) {
        // When the restore ends, only restorable rows get their ticks back, so a row that started
        // inactive stays inactive.
        if (running || !row.restorable) {
            row.tick->deactivate();
        } else {
            row.tick->activate();
        }
    }
    if (running) {
        restore->deactivate();
        close->deactivate();
    } else {
        restore->activate();
        close->activate();
    }
}

void SetTableWindow::showSummary(const std::string& text)
{
    restoreSummarised = true;
    // The reminder is added to every restore summary, and restoreSummarised stops showStale from
    // replacing this text later.
    summary = text + " " + eepromReminder;
    summaryBox->copy_label(labelText(summary).c_str());
    commands->show();
    redraw();
}

void SetTableWindow::showStale()
{
    restore->deactivate();
    // A restore's summary already says how it ended and keeps its EEPROM reminder.
    if (!restoreSummarised) {
        summary = "The connection ended: open the set again to compare or restore it.";
        summaryBox->copy_label(summary.c_str());
    }
    redraw();
}

std::string SetTableWindow::rowText(std::size_t row) const
{
    const RowWidgets& widgets = rowWidgets[row];
    // A box with no label returns a null pointer, which is turned into an empty text so the joined
    // row stays well formed.
    const auto text = [](const Fl_Box* box) { return std::string(box->label() == nullptr ? "" : box->label()); };
    return text(widgets.name) + " | " + text(widgets.file) + " | " + text(widgets.device) + " | "
        + text(widgets.result);
}

void SetTableWindow::restorePressed(Fl_Widget*, void* data)
{
    auto* window = static_cast<SetTableWindow*>(data);
    if (window->onRestore) {
        window->onRestore();
    }
}

void SetTableWindow::commandsPressed(Fl_Widget*, void* data)
{
    auto* window = static_cast<SetTableWindow*>(data);
    if (window->onShowCommands) {
        window->onShowCommands();
    }
}

void SetTableWindow::readAgainPressed(Fl_Widget* button, void* data)
{
    auto* window = static_cast<SetTableWindow*>(data);
    for (std::size_t row = 0; row < window->rowWidgets.size(); ++row) {
        // Nothing happens when no handler is set.
        if (window->rowWidgets[row].readAgain == button && window->onReadAgain) {
            window->onReadAgain(row);
        }
    }
}

// The window closes only when no restore is running: a restore stops cleanly, not halfway.
void SetTableWindow::closePressed(Fl_Widget*, void* data)
{
    auto* window = static_cast<SetTableWindow*>(data);
    // While a restore runs the request is ignored and the window stays open.
    if (!window->restoring) {
        window->hide();
    }
}

} // namespace vetla::gui::sets
