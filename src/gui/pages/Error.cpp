// The Error page; see Error.hpp.
#include "gui/pages/Error.hpp"

#include "gui/FileNames.hpp"
#include "gui/SaveDialog.hpp"
#include "gui/TextFile.hpp"
#include "gui/pages/PageGrid.hpp"

#include <FL/Fl_Button.H>

#include <optional>
#include <utility>

namespace vetla::gui {

namespace {

// The counters fill columns of five, top to bottom: index 7 ("OT2") lands in column 1, row 2, and
// the twenty counters take columns 0 to 3.
constexpr int rowsPerColumn = 5;

} // namespace

Error::Error(int x, int y, int width, int height, std::function<void()> callback)
    : Fl_Group(x, y, width, height)
    , readCallback(std::move(callback))
{
    // The counters start one row below the page's top, under the read button.
    const PageGrid grid(x, y + PageGrid::rowHeight, width);
    const int cellWidth = grid.columnWidth;
    // Both buttons stand in the last column: "Read" in the row above the grid, "Save" at y + 455,
    // below the grid's fifth row, which ends at y + 65 + 5 * 65 = y + 390.
    const int buttonX = grid.columnX(3);

    saveButton = new Fl_Button(buttonX, y + 455, cellWidth, 45, "Save Error Log");
    saveButton->callback(onSave, this);
    // Both buttons stay hidden until showErrorLog gets an answer of kind ErrorLog.
    saveButton->hide();

    readButton = new Fl_Button(buttonX, y, cellWidth, 45, "Read Error Log");
    readButton->callback(onRead, this);
    readButton->hide();

    // Column by column, in the order of the log's words.
    for (std::size_t index = 0; index < errorCount; ++index) {
        // Column-major placement: index 12 ("Grid-OFF") gives column 12 / 5 = 2 and row 12 % 5 =
        // 2.
        const int column = static_cast<int>(index) / rowsPerColumn;
        const int row = static_cast<int>(index) % rowsPerColumn;
        entries[index]
            = new Value(grid.columnX(column), grid.rowY(row), cellWidth, PageGrid::rowHeight, errorNames[index], 1);
    }

    // Closes the group, so widgets created after the constructor are not added to this page.
    end();
    show();
}

void Error::showErrorLog(const vetla::protocol::Response& response)
{
    // For any other kind of answer errorLogOf returns all entries absent, so the loop below
    // empties every box.
    errorLog = errorLogOf(response);
    const bool present = response.kind == vetla::protocol::ResponseKind::ErrorLog;
    if (present) {
        saveButton->show();
        readButton->show();
    } else {
        saveButton->hide();
        readButton->hide();
    }
    for (std::size_t index = 0; index < errorCount; ++index) {
        // An absent entry shows an empty text, and 0xFFFF shows "----".
        entries[index]->set(errorValueText(errorLog[index]));
    }
}

void Error::saveErrorLog()
{
    // One reading of the clock names the file and stamps its text alike.
    const std::time_t wallClock = wallClockNow();
    const std::string proposed = errorLogFileName(panelText(model), panelText(serialNumber), wallClock);
    // The text is taken from errorLog here, before chooseSaveFile runs, so showErrorLog calls made
    // while the dialog is open do not change what is written.
    const std::string text = errorLogTextAt(wallClock);
    // A cancelled dialog gives no path, and nothing is written.
    if (const std::optional<std::string> path = chooseSaveFile("Save error log", errorLogFileFilter, proposed)) {
        writeErrorLog(*path, text);
    }
}

bool Error::saveErrorLogTo(const std::string& path, std::time_t wallClock)
{
    // This uses the same text and writer as the button, but the caller supplies the path and the
    // clock, and no dialog opens.
    return writeErrorLog(path, errorLogTextAt(wallClock));
}

std::string Error::errorLogTextAt(std::time_t wallClock) const
{
    return errorLogText(panelText(model), panelText(serialNumber), textStamp(wallClock), errorLog);
}

bool Error::writeErrorLog(const std::string& path, const std::string& text)
{
    // savePath keeps the last path tried, even when the write fails.
    savePath = path;
    // The "w" mode replaces an existing file, and the trailing "\n" adds the final line feed that
    // errorLogText leaves out.
    if (!writeTextFile(savePath, "w", {text, "\n"})) {
        alertCouldNotWrite(savePath);
        return false;
    }
    return true;
}

void Error::onRead(Fl_Widget*, void* page)
{
    // page is the this pointer given to callback() in the constructor.
    auto* error = static_cast<Error*>(page);
    // With no readCallback set, the button does nothing.
    if (error->readCallback) {
        error->readCallback();
    }
}

void Error::onSave(Fl_Widget*, void* page)
{
    static_cast<Error*>(page)->saveErrorLog();
}

} // namespace vetla::gui
