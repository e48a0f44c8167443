// The CSV log's file; see CsvLogFile.hpp.
#include "gui/pages/CsvLogFile.hpp"

#include "gui/TextFile.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl_Widget.H>

namespace vetla::gui {

CsvLogFile::CsvLogFile(Fl_Widget& csvButton)
    : button(&csvButton)
{
}

bool CsvLogFile::create(const std::string& path, std::string_view header)
{
    clearFailureSign();
    if (!writeTextFile(path, "w", {header, "\n"})) {
        alertCouldNotWrite(path);
        return false;
    }
    return true;
}

bool CsvLogFile::append(const std::string& path, std::string_view row)
{
    const bool written = writeTextFile(path, "a", {row, "\n"});
    if (written) {
        clearFailureSign();
    } else if (!failing) {
        failing = true;
        tooltipText = "Could not write: " + literalLabel(path);
        normalColor = button->color();
        button->color(FL_RED);
        button->tooltip(tooltipText.c_str());
        button->redraw();
    }
    return written;
}

void CsvLogFile::clearFailureSign()
{
    if (!failing) {
        return;
    }
    failing = false;
    button->color(static_cast<Fl_Color>(normalColor));
    button->tooltip(nullptr);
    tooltipText.clear();
    button->redraw();
}

} // namespace vetla::gui
