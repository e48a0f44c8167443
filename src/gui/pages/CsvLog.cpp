// The CSV log's texts and timing; see CsvLog.hpp.
#include "gui/pages/CsvLog.hpp"

namespace vetla::gui {

// The ";;" keeps the header at two fields per column, like the rows. Seven labels give fourteen
// fields.
std::string csvHeader(const std::array<std::string_view, csvColumnCount>& labels)
{
    std::string header;
    for (const std::string_view label : labels) {
        header += label;
        header += ";;";
    }
    return header;
}

std::string csvRow(const std::array<CsvField, csvColumnCount>& fields)
{
    std::string row;
    for (const CsvField& field : fields) {
        row += field.text;
        row += ';';
        // Without a unit the field stays empty, so each column still gives two fields. Text "230"
        // with unit "V" gives "230;V;".
        if (field.unit != nullptr) {
            row += field.unit;
        }
        row += ';';
    }
    return row;
}

vetla::protocol::Microseconds csvPeriodOf(int choiceIndex)
{
    constexpr std::array<vetla::protocol::Microseconds, 4> periods{3'000'000, 10'000'000, 60'000'000, 600'000'000};
    // -1 (no selection) or any index past 3 falls back to the longest period.
    if (choiceIndex < 0 || choiceIndex > 3) {
        return periods[3];
    }
    return periods[static_cast<std::size_t>(choiceIndex)];
}

bool csvRowDue(
    vetla::protocol::Microseconds now, vetla::protocol::Microseconds lastWrite, vetla::protocol::Microseconds period)
{
    // Logging is off when lastWrite is 0 or when the period is never.
    const bool logging = lastWrite != 0 && period != vetla::protocol::never;
    if (!logging) {
        return false;
    }
    // now - lastWrite cannot overflow for the clock's non-negative times; lastWrite + period
    // could, for a period close to never.
    return lastWrite == csvJustStarted || now - lastWrite > period;
}

// The answer is lastWrite + period + 1. That is the first time at which now - lastWrite > period
// holds. Example: lastWrite 5'000'000 with period 3'000'000 is due at 8'000'001.
vetla::protocol::Microseconds csvRowDueAt(vetla::protocol::Microseconds lastWrite, vetla::protocol::Microseconds period)
{
    const bool logging = lastWrite != 0 && period != vetla::protocol::never;
    if (!logging) {
        return vetla::protocol::never;
    }
    // A log that has just started is due at once (0). A sum that would pass never gives never
    // instead of overflowing.
    if (lastWrite == csvJustStarted || lastWrite > vetla::protocol::never - period - 1) {
        return lastWrite == csvJustStarted ? 0 : vetla::protocol::never;
    }
    return lastWrite + period + 1;
}

} // namespace vetla::gui
