// The error log's texts; see ErrorLogText.hpp.
#include "gui/pages/ErrorLogText.hpp"

namespace vetla::gui {

namespace {

constexpr std::uint16_t notAvailable = 0xFFFF;
constexpr std::size_t rowCount = 5;
constexpr std::size_t columnCount = 4;
constexpr std::size_t nameWidth = 15;
// Five spaces go between items on a line, and also after the last item of the last line.
constexpr std::string_view gap = "     ";

// Exactly five characters, right-aligned: "    0", "   12", " ----".
void appendPaddedValue(std::string& text, std::uint16_t value)
{
    if (value == notAvailable) {
        text += " ----";
        return;
    }
    // Example: for 12, places 10000, 1000 and 100 exceed the value and give spaces, place 10 gives
    // '1', and the units digit is appended after the loop, giving "   12"; for 0 it gives four
    // spaces and '0'.
    for (unsigned place = 10000; place > 1; place /= 10) {
        text += value < place ? ' ' : static_cast<char>('0' + value / place % 10);
    }
    text += static_cast<char>('0' + value % 10);
}

void appendPaddedName(std::string& text, std::string_view name)
{
    // Names longer than 15 are cut to 15; "OT5_CURENSENS" (13 characters) gets two spaces of
    // padding.
    const std::string_view cut = name.substr(0, nameWidth);
    text += cut;
    text.append(nameWidth - cut.size(), ' ');
}

} // namespace

ErrorLog errorLogOf(const vetla::protocol::Response& response)
{
    ErrorLog log{};
    if (response.kind == vetla::protocol::ResponseKind::ErrorLog) {
        for (std::size_t index = 0; index < errorCount; ++index) {
            // Word i becomes entry i, marked present.
            log[index] = {response.word[index], false};
        }
    }
    return log;
}

std::string errorValueText(ErrorLogEntry entry)
{
    if (entry.absent) {
        return {};
    }
    if (entry.value == notAvailable) {
        return "----";
    }
    return std::to_string(entry.value);
}

std::string errorLogText(
    std::string_view model, std::string_view serialNumber, std::string_view timeStamp, const ErrorLog& log)
{
    std::string text;
    text += model;
    text += '-';
    text += serialNumber;
    text += "\n\n";
    text += timeStamp;
    text += "\n\n";
    for (std::size_t row = 0; row < rowCount; ++row) {
        for (std::size_t column = 0; column < columnCount; ++column) {
            const std::size_t index = column * rowCount + row;
            appendPaddedName(text, errorNames[index]);
            text += ": ";
            appendPaddedValue(text, log[index].value);
            const bool lastOfLine = column + 1 == columnCount;
            const bool lastLine = row + 1 == rowCount;
            // Every line but the last ends its fourth item with a line feed; the last line ends
            // with the gap.
            text += lastOfLine && !lastLine ? std::string_view("\n") : gap;
        }
    }
    return text;
}

} // namespace vetla::gui
