// The texts and the timing of the CSV log that the Values page writes: which live values it
// logs, its header line, its rows and when the next row is due. Free of FLTK.
//
// A row holds the texts as the page shows them, two fields per column (value, unit), each field
// followed by ';'. Nothing is quoted or escaped.
#pragma once

#include "protocol/Time.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vetla::gui {

inline constexpr std::size_t csvColumnCount = 7;

// The logged columns, in file order, as indices into the Values page's live values:
// Time, AC Power, DC Voltage, Op.State, Temp, AC Voltage, Energy.
inline constexpr std::array<std::size_t, csvColumnCount> csvColumnValues{11, 0, 6, 9, 8, 2, 7};

// One column of a row: the shown text and its unit (nullptr when there is none).
struct CsvField {
    std::string_view text;
    const char* unit = nullptr;
};

// The header line without its line end: each label followed by ";;".
std::string csvHeader(const std::array<std::string_view, csvColumnCount>& labels);
// One row without its line end: each column as "text;unit;".
std::string csvRow(const std::array<CsvField, csvColumnCount>& fields);

// The period of an item of the interval choice ("3 s", "10 s", "60 s", "600 s"); an index
// outside 0 to 3, or no selection (-1), counts as "600 s".
vetla::protocol::Microseconds csvPeriodOf(int choiceIndex);

// The lastWrite of a log that has just started: its first row is due at the next pass.
inline constexpr vetla::protocol::Microseconds csvJustStarted = 1;

// While logging runs, lastWrite is csvJustStarted and then the time of the last row attempt;
// 0 means off, and a period of never means off too. After the first row, a row is due once
// more than a whole period has passed. The first row does not wait for the clock: a clock
// counting from the machine's start may not yet be a period past 1.
bool csvRowDue(
    vetla::protocol::Microseconds now, vetla::protocol::Microseconds lastWrite, vetla::protocol::Microseconds period);
// The first time at which csvRowDue holds; never while logging is off.
vetla::protocol::Microseconds csvRowDueAt(
    vetla::protocol::Microseconds lastWrite, vetla::protocol::Microseconds period);

} // namespace vetla::gui
