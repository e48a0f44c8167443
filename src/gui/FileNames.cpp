// File names and time stamps; see FileNames.hpp.
#include "gui/FileNames.hpp"

#include "gui/LocalTime.hpp"

#include <algorithm>
#include <array>

namespace vetla::gui {

namespace {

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
        const bool startsDots = character == '.' && index + 1 < deviceText.size() && deviceText[index + 1] == '.';
        if (startsDots) {
            safe += "__";
            ++index;
        } else if (forbiddenInName(static_cast<unsigned char>(character))) {
            safe += '_';
        } else {
            safe += character;
        }
    }
    return safe;
}

std::string_view panelText(const vetla::protocol::Text& text)
{
    return {text.data(), static_cast<std::size_t>(std::find(text.begin(), text.end(), '\0') - text.begin())};
}

std::string csvFileName(std::string_view model, std::string_view serialNumber, std::time_t wallClock)
{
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
