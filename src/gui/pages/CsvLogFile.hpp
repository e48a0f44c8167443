// The file side of the Values page's CSV log: creating the file with its header line,
// appending rows, and the sign on the CSV button while rows cannot be written.
//
// A start that fails shows the alert and logging stays off. A row that fails while logging
// runs must not open a dialog (it would hold up the link while nobody is there to close it),
// yet a log that silently stops would lose a night's data: the button turns red and its
// tooltip names the file and counts the rows not written until a row is written again; then
// the count stays in the tooltip until the log starts anew. Rows go on being tried every period.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

class Fl_Widget;

namespace vetla::gui {

class Value;

// The header line and a row, read from the Values page's live values (csvColumnValues picks
// the seven columns): the labels, and the texts and units as the boxes show them now.
std::string csvHeaderOf(std::span<Value* const> liveValues);
std::string csvRowOf(std::span<Value* const> liveValues);

class CsvLogFile {
public:
    explicit CsvLogFile(Fl_Widget& button);

    CsvLogFile(const CsvLogFile&) = delete;
    CsvLogFile& operator=(const CsvLogFile&) = delete;

    // Replaces the file's content with the header line. On failure shows "Could not write:
    // <path>" and returns false. Either way the button loses any sign of failed rows.
    bool create(const std::string& path, std::string_view header);

    // Appends one row (recreating a deleted file, without a header). Returns whether it was
    // written; the button shows the outcome. A row cut short before (a full disk) is ended
    // first.
    bool append(const std::string& path, std::string_view row);

    // Back to the button's normal look, when logging stops.
    void clearFailureSign();

    bool rowsFailing() const { return failing; }
    // Rows the disk refused since the file was created; the tooltip says how many.
    std::size_t refusedRowCount() const { return refusedRows; }

private:
    Fl_Widget* button;
    std::string tooltipText;  // the button's tooltip points into it while rows fail
    unsigned normalColor = 0; // the button's colour before it turned red
    bool failing = false;
    std::size_t refusedRows = 0;
};

} // namespace vetla::gui
