// File names and time stamps; see FileNames.hpp.
#include "gui/FileNames.hpp"

#include "gui/LocalTime.hpp"

#include <algorithm>
#include <array>

namespace vetla::gui {

namespace {

// True for the control bytes below 0x20 and 0x7F, and for the nine characters listed below, which
// Windows refuses in names. Bytes from 0x80 up never reach it, because pathSafe handles them
// first.
bool forbiddenInName(unsigned char character)
{
    if (character < 0x20 || character == 0x7F) {
        return true;
    }
    switch (character) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

// Bytes of the well-formed UTF-8 sequence text starts with (no overlong forms, surrogates or
// code points beyond U+10FFFF), or 0.
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byteAt = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byteAt(0);
    std::size_t length = 0;
    unsigned char lowest = 0x80;
    unsigned char highest = 0xBF;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0x80 to 0xBF are continuation
    // bytes, so such a lead, like 0xF5 and above, gives 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 the second byte must be at least 0xA0, which rejects overlong forms. After
        // 0xED it must be at most 0x9F, which rejects the surrogates.
        lowest = lead == 0xE0 ? 0xA0 : 0x80;
        highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0 a second byte below 0x90 would be overlong. After 0xF4 a second byte above
        // 0x8F would pass U+10FFFF.
        lowest = lead == 0xF0 ? 0x90 : 0x80;
        highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Text must not be empty, because byte 0 is read unchecked. The size check comes before any
    // later byte is read, so a sequence cut off at the end of the text gives 0.
    if (text.size() < length || byteAt(1) < lowest || byteAt(1) > highest) {
        return 0;
    }
    // Bytes after the second only need the 10xxxxxx form; the range check on byte 1 has already
    // ruled out the bad sequences.
    for (std::size_t index = 2; index < length; ++index) {
        if ((byteAt(index) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// Example: prefix "Trend-", model "AB/1", serial "0042" and ".png" give
// "Trend-AB_1-0042-<stamp>.png". If the stamp is empty, the name still reads
// "Trend-AB_1-0042-.png".
std::string proposedName(std::string_view prefix, std::string_view model, std::string_view serialNumber,
    std::time_t wallClock, std::string_view extension)
{
    std::string name(prefix);
    name += pathSafe(model);
    name += '-';
    name += pathSafe(serialNumber);
    name += '-';
    name += fileNameStamp(wallClock);
    name += extension;
    return name;
}

} // namespace

std::time_t wallClockNow()
{
    return std::time(nullptr);
}

std::string fileNameStamp(std::time_t wallClock)
{
    // Letters stand between the hours, minutes and seconds because ':' is among the characters
    // forbiddenInName refuses.
    return localTimeText(wallClock, "%Y-%m-%d_%Hh_%Mm_%Ss");
}

std::string textStamp(std::time_t wallClock)
{
    return localTimeText(wallClock, "%Y-%m-%d_%H:%M:%S");
}

std::string pathSafe(std::string_view deviceText)
{
    std::string safe;
    safe.reserve(deviceText.size());
    for (std::size_t index = 0; index < deviceText.size(); ++index) {
        const char character = deviceText[index];
        const auto byte = static_cast<unsigned char>(character);
        // A pair of dots is replaced whole. "a..b" becomes "a__b", and "..." becomes "__." and
        // then "___" through the trailing-dot rule below.
        const bool startsDots = character == '.' && index + 1 < deviceText.size() && deviceText[index + 1] == '.';
        if (byte >= 0x80) {
            // A name must be UTF-8 (the file chooser and Windows read it so): a byte that does
            // not start a whole, shortest sequence becomes '_'.
            const std::size_t length = utf8SequenceLength(deviceText.substr(index));
            if (length == 0) {
                safe += '_';
            } else {
                safe.append(deviceText.substr(index, length));
                // One less than the length, because the loop's own increment steps past the last
                // byte of the sequence.
                index += length - 1;
            }
        } else if (startsDots) {
            safe += "__";
            ++index;
        } else if (forbiddenInName(byte) || (index == 0 && character == '.')) {
            // A leading dot hides the file on most systems.
            safe += '_';
        } else {
            safe += character;
        }
    }
    // Windows drops a trailing dot or space from a name.
    if (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) {
        // Only the last character changes: "X1 " becomes "X1_", but "X1  " becomes "X1 _".
        safe.back() = '_';
    }
    return safe;
}

std::string_view panelText(const vetla::protocol::Text& text)
{
    // The view ends at the first zero, or covers the whole of text when it holds none. It points
    // into text, so it must not outlive it.
    return {text.data(), static_cast<std::size_t>(std::find(text.begin(), text.end(), '\0') - text.begin())};
}

std::string csvFileName(std::string_view model, std::string_view serialNumber, std::time_t wallClock)
{
    // Differs from parameterSetFileName only by its extension, so the two can give the same name
    // for the same second.
    return proposedName("", model, serialNumber, wallClock, ".csv");
}

std::string errorLogFileName(std::string_view model, std::string_view serialNumber, std::time_t wallClock)
{
    return proposedName("Error-", model, serialNumber, wallClock, ".txt");
}

std::string trendFileName(
    std::string_view model, std::string_view serialNumber, std::time_t wallClock, std::string_view extension)
{
    return proposedName("Trend-", model, serialNumber, wallClock, extension);
}

std::string parameterSetFileName(std::string_view model, std::string_view serialNumber, std::time_t wallClock)
{
    return proposedName("", model, serialNumber, wallClock, ".json");
}

} // namespace vetla::gui
