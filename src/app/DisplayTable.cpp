// The display table; see DisplayTable.hpp.
#include "DisplayTable.hpp"

namespace vetla::gui {

// Gives a row's shown text: a row without a scale factor uses its own text function, or shows
// nothing if it has none; a row with a scale factor scales its raw answer by the exponent held in
// the scale factor's table entry.
ShownValue entryText(const DisplayRow& row, PollEntries& table, const vetla::protocol::Response& answer)
{
    if (row.scaleFactor == noScaleFactor) {
        return row.text != nullptr ? row.text(answer) : ShownValue{};
    }
    const vetla::protocol::Response scaleFactor = table[row.scaleFactor].response;
    switch (checkScaleFactor(scaleFactor)) {
    case ScaleFactorCheck::Usable:
        return scaledValueText(row.raw, row.unit, answer, scaleFactorExponent(scaleFactor));
    case ScaleFactorCheck::ReadAgain:
        // The scale factor's table entry is reset, and this row shows nothing for now.
        resetEntry(table, row.scaleFactor);
        return {};
    case ScaleFactorCheck::Missing:
        return {};
    }
    // Reached only for a check result outside the three cases above.
    return {};
}

} // namespace vetla::gui
