// The CSV log's file; see CsvLogFile.hpp.
#include "gui/pages/CsvLogFile.hpp"

#include "gui/LabelText.hpp"
#include "gui/TextFile.hpp"
#include "gui/pages/CsvLog.hpp"
#include "gui/widgets/Value.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl_Widget.H>

namespace vetla::gui {

std::string csvHeaderOf(std::span<Value* const> liveValues)
{
    std::array<std::string_view, csvColumnCount> labels{};
    for (std::size_t column = 0; column < csvColumnCount; ++column) {
        labels[column] = liveValues[csvColumnValues[column]]->labelText();
    }
    return csvHeader(labels);
}

std::string csvRowOf(std::span<Value* const> liveValues)
{
    std::array<CsvField, csvColumnCount> fields{};
    for (std::size_t column = 0; column < csvColumnCount; ++column) {
        const Value* value = liveValues[csvColumnValues[column]];
        fields[column] = {value->shownText(), value->shownUnit()};
    }
    return csvRow(fields);
}

namespace {

std::string rowCountText(std::size_t rows)
{
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

} // namespace

CsvLogFile::CsvLogFile(Fl_Widget& csvButton)
    : button(&csvButton)
{
}

bool CsvLogFile::create(const std::string& path, std::string_view header)
{
    clearFailureSign();
    refusedRows = 0;
    if (!writeTextFile(path, "w", {header, "\n"})) {
        alertCouldNotWrite(path);
        return false;
    }
    return true;
}

bool CsvLogFile::append(const std::string& path, std::string_view row)
{
    // After a failed row the file may end in the part of it that reached the disk: that line
    // is ended first, so no line ever holds two records.
    const bool cutShort = failing && endsInsideALine(path);
    const bool written = cutShort ? writeTextFile(path, "a", {"\n", row, "\n"}) : writeTextFile(path, "a", {row, "\n"});
    if (written) {
        clearFailureSign();
        if (refusedRows > 0) {
            // The gap in the file stays visible until logging starts again.
            tooltipText = rowCountText(refusedRows) + " not written to " + labelText(path);
            button->tooltip(tooltipText.c_str());
        }
        return true;
    }
    ++refusedRows;
    if (!failing) {
        failing = true;
        normalColor = button->color();
        button->color(FL_RED);
        button->redraw();
    }
    tooltipText = "Could not write: " + labelText(path) + " (" + rowCountText(refusedRows) + " not written)";
    button->tooltip(tooltipText.c_str());
    return false;
}

void CsvLogFile::clearFailureSign()
{
    button->tooltip(nullptr);
    tooltipText.clear();
    if (!failing) {
        return;
    }
    failing = false;
    button->color(static_cast<Fl_Color>(normalColor));
    button->redraw();
}

} // namespace vetla::gui
