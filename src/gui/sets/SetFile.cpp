// Parameter set files; see SetFile.hpp.
#include "SetFile.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace vetla::gui::sets {

namespace {

using Json = nlohmann::ordered_json;

// A tenth of a thousandth of a step: far below any step, far above the rounding of the
// shown decimals (a six-decimal text of a step of 0.062055 is off by at most 5e-7).
double gridTolerance(const ParameterDefinition& definition)
{
    // For a step of 0.1 this is 1e-5: values within that distance of a grid point count as on it.
    return definition.step * 1e-4;
}

std::string deviceTypeName(std::uint16_t type)
{
    // The three listed types get a name in parentheses, for example 5 gives "5 (Wind)"; any other
    // type is the bare number.
    switch (type) {
    case 82:
        return std::to_string(type) + " (Battery)";
    case 4:
        return std::to_string(type) + " (Solar)";
    case 5:
        return std::to_string(type) + " (Wind)";
    default:
        return std::to_string(type);
    }
}

std::string inQuotes(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string joined(const std::vector<std::string>& items, std::string_view separator)
{
    // The separator goes only between items, so an empty list gives an empty text and one item
    // gives the item alone.
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) {
            text += separator;
        }
        text += item;
    }
    return text;
}

// A text of the file as it may appear in a message: cut to what a line of a box shows, so a
// model name of a hundred kilobytes never reaches the toolkit whole.
std::string boxText(std::string_view fileText)
{
    // A text within longestShownText bytes is returned as it is.
    if (fileText.size() <= longestShownText) {
        return std::string(fileText);
    }
    std::size_t end = longestShownText;
    // Not inside a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(fileText[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(fileText.substr(0, end)) + "\u2026";
}

// Every refusal leaves the set, lists and warnings at their defaults, and every message ends with
// " Nothing is written.".
LoadedSet refused(Refusal refusal, std::string message)
{
    LoadedSet loaded;
    loaded.refusal = refusal;
    loaded.message = std::move(message) + " Nothing is written.";
    return loaded;
}

// The field as a whole number within [lowest, highest], if it is one.
std::optional<std::int64_t> wholeNumber(const Json& object, const char* key, std::int64_t lowest, std::int64_t highest)
{
    const auto found = object.find(key);
    // A missing key, a string, or a float such as 3.0 (which the parser keeps as a float) gives
    // nothing. So does an integer outside the bounds.
    if (found == object.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    const auto number = found->get<std::int64_t>();
    if (number < lowest || number > highest) {
        return std::nullopt;
    }
    return number;
}

// Only a JSON string counts; a number or null under the key gives nothing.
std::optional<std::string> text(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// How deep arrays and objects nest in the text, strings skipped. Counted before parsing, so a
// file of a hundred thousand brackets never reaches the parser (whose result nests as deep).
std::size_t deepestNesting(std::string_view fileText)
{
    // Counts opening brackets outside strings. For example, {"a":[1,"]"]} reaches depth 2, and the
    // bracket inside the string is not counted.
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t index = 0; index < fileText.size(); ++index) {
        const char character = fileText[index];
        if (inString) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (character == '\\') {
                ++index;
            } else if (character == '"') {
                inString = false;
            }
            continue;
        }
        switch (character) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            break;
        case ']':
        case '}':
            // A stray closing bracket cannot drive the depth below zero.
            depth = depth > 0 ? depth - 1 : 0;
            break;
        default:
            break;
        }
    }
    return deepest;
}

struct DuplicateKey {
    std::string key;
};

// Parses the text, refusing a key that appears twice in one object: JSON readers disagree on
// which of the two counts, so such a file means two things.
Json parseWithoutDuplicateKeys(std::string_view fileText)
{
    // Holds one key set per open object, innermost last. Arrays push nothing, so the same key in
    // two sibling or nested objects is allowed. Only a key repeated within one object throws.
    std::vector<std::set<std::string>> keysOfOpenObjects;
    const auto watch = [&](int /*depth*/, nlohmann::detail::parse_event_t event, Json& parsed) {
        using Event = nlohmann::detail::parse_event_t;
        if (event == Event::object_start) {
            keysOfOpenObjects.emplace_back();
        } else if (event == Event::object_end && !keysOfOpenObjects.empty()) {
            keysOfOpenObjects.pop_back();
        } else if (event == Event::key && !keysOfOpenObjects.empty()) {
            if (!keysOfOpenObjects.back().insert(parsed.get<std::string>()).second) {
                // The throw leaves the parser and is caught by loadSetText, which turns it into a
                // Contradictory refusal.
                throw DuplicateKey{parsed.get<std::string>()};
            }
        }
        // Returning true keeps every parsed value.
        return true;
    };
    return Json::parse(fileText, watch);
}

std::string entryName(const SetEntry& entry)
{
    // A curve point is named with its index, for example "X [3]"; a single parameter by its label
    // alone.
    return entry.point ? entry.label + " [" + std::to_string(*entry.point) + "]" : entry.label;
}

// One entry of "parameters", or a message saying what is wrong with it.
std::optional<SetEntry> parseEntry(const Json& item, std::string& problem)
{
    // The problem text continues the sentence "Parameter N of the set ...", so it starts with a
    // verb.
    if (!item.is_object()) {
        problem = "is not an object";
        return std::nullopt;
    }
    const auto label = text(item, "label");
    const auto registerId = wholeNumber(item, "registerId", 0, vetla::protocol::registerCatalogueSize - 1);
    const auto word = wholeNumber(item, "word", 0, 0xFFFF);
    const auto unit = text(item, "unit");
    const auto value = item.find("value");
    // All five fields are required; the value may be any JSON number, whole or not.
    if (!label || !registerId || !word || !unit || value == item.end() || !value->is_number()) {
        problem = "needs a label, a registerId (0 to " + std::to_string(vetla::protocol::registerCatalogueSize - 1)
            + "), a word (0 to 65535), a value and a unit";
        return std::nullopt;
    }
    SetEntry entry{*label, std::nullopt, static_cast<vetla::protocol::RegisterId>(*registerId),
        static_cast<std::uint16_t>(*word), value->get<double>(), *unit};
    // The point is optional, but if the key is present it must be a whole number from 0 to 63.
    if (item.contains("point")) {
        const auto point = wholeNumber(item, "point", 0, 63);
        if (!point) {
            problem = "has a point that is not a whole number from 0 to 63";
            return std::nullopt;
        }
        entry.point = static_cast<int>(*point);
    }
    return entry;
}

// What is wrong with the value of a known parameter, or nothing.
std::optional<std::string> valueProblem(const ParameterDefinition& definition, const SetEntry& entry)
{
    // The checks run in order: finiteness, then the step grid, then agreement of value and word.
    // The first failing check gives the message.
    const std::string shown
        = valueText(entry.value, definition.step) + (definition.unit.empty() ? "" : " " + definition.unit);
    if (!std::isfinite(entry.value)) {
        return "is not a number";
    }
    if (!onStepGrid(definition, entry.value)) {
        return shown + " is not on the step grid of " + valueText(definition.step, definition.step);
    }
    // With a tenths conversion, a value of 12.3 gives word 123. A file pairing 12.3 with word 124
    // gets "12.3 V is the word 123, not the word 124 given beside it".
    const std::uint16_t word = nearestWord(definition, entry.value);
    if (word != entry.word) {
        return shown + " is the word " + std::to_string(word) + ", not the word " + std::to_string(entry.word)
            + " given beside it";
    }
    return std::nullopt;
}

} // namespace

std::string parameterName(const ParameterDefinition& definition)
{
    return definition.point ? definition.label + " [" + std::to_string(*definition.point) + "]" : definition.label;
}

std::uint16_t nearestWord(const ParameterDefinition& definition, double value)
{
    // Every conversion is affine in the word; estimate from two words, then look at the
    // neighbours so the rounding of the estimate cannot pick the wrong one.
    const double origin = definition.fromWord(0);
    const double slope = definition.fromWord(1) - origin;
    // A conversion that gives the same value for words 0 and 1, or a value that is not finite,
    // gives word 0.
    if (slope == 0.0 || !std::isfinite(value)) {
        return 0;
    }
    // Values beyond either end of the word range are clamped to 0 or 65535 before the neighbours
    // are checked.
    const double estimate = std::clamp(std::round((value - origin) / slope), 0.0, 65535.0);
    const auto centre = static_cast<std::int64_t>(estimate);
    std::uint16_t best = static_cast<std::uint16_t>(centre);
    double bestDistance = std::fabs(definition.fromWord(best) - value);
    // With a tenths conversion and a value of 12.3, the estimate is 123, and words 122 and 124 are
    // tried. Only a strictly closer neighbour replaces the centre, so on a tie the estimate wins.
    for (const std::int64_t candidate : {centre - 1, centre + 1}) {
        if (candidate < 0 || candidate > 0xFFFF) {
            continue;
        }
        const auto word = static_cast<std::uint16_t>(candidate);
        const double distance = std::fabs(definition.fromWord(word) - value);
        if (distance < bestDistance) {
            best = word;
            bestDistance = distance;
        }
    }
    return best;
}

bool onStepGrid(const ParameterDefinition& definition, double value)
{
    // For example, 12.34 with a tenths conversion lies 0.04 from the nearest grid value 12.3,
    // which exceeds 1e-5, so it is off the grid.
    return std::fabs(definition.fromWord(nearestWord(definition, value)) - value) <= gridTolerance(definition);
}

bool inRange(const ParameterDefinition& definition, double value)
{
    // The tolerance widens both ends, so with a minimum of 0.1 and a step of 0.1, a value of
    // 0.099995 still counts as in range.
    return value >= definition.minimum - gridTolerance(definition)
        && value <= definition.maximum + gridTolerance(definition);
}

std::string valueText(double value, double step)
{
    int decimals = 0;
    double scaled = step;
    // Decimals are the number of times the step must be multiplied by ten to become whole, at most
    // 9. For example, step 1 gives 0, step 0.1 gives 1, step 0.08 gives 2 and step 0.062055 gives
    // 6.
    while (decimals < 9 && std::fabs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, std::fabs(scaled))) {
        scaled *= 10.0;
        ++decimals;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string shown(buffer);
    // "-0.0" reads as a sign that is not there.
    if (shown.find_first_not_of("-0.") == std::string::npos && shown.front() == '-') {
        shown.erase(0, 1);
    }
    return shown;
}

SetEntry entryFor(const ParameterDefinition& definition, std::uint16_t word)
{
    // The value as the editor shows it, so the file reads like the page.
    const double value = std::stod(valueText(definition.fromWord(word), definition.step));
    return SetEntry{definition.label, definition.point, definition.readId, word, value, definition.unit};
}

std::size_t unrestorableCount(std::span<const SetEntry> entries, std::span<const ParameterDefinition> parameters)
{
    std::size_t count = 0;
    for (const SetEntry& entry : entries) {
        const auto definition = std::find_if(parameters.begin(), parameters.end(),
            [&](const ParameterDefinition& candidate) { return candidate.readId == entry.registerId; });
        // Only entries that match a parameter of the page are counted, and only when their word's
        // value is out of range. Entries of unknown registers are not counted.
        if (definition != parameters.end() && !inRange(*definition, definition->fromWord(entry.word))) {
            ++count;
        }
    }
    return count;
}

std::string setFileText(const ParameterSet& set)
{
    // ordered_json keeps keys in insertion order, so each entry is written as label, point,
    // registerId, word, value and unit. The point key appears only for curve points.
    Json parameters = Json::array();
    for (const SetEntry& entry : set.entries) {
        Json item;
        item["label"] = entry.label;
        if (entry.point) {
            item["point"] = *entry.point;
        }
        item["registerId"] = entry.registerId;
        item["word"] = entry.word;
        item["value"] = entry.value;
        item["unit"] = entry.unit;
        parameters.push_back(std::move(item));
    }
    Json file;
    file["format"] = formatName;
    file["schemaVersion"] = schemaVersion;
    file["device"] = Json{
        {"manufacturer", set.device.manufacturer},
        {"model", set.device.model},
        {"serialNumber", set.device.serialNumber},
        {"softwareVersion", set.device.softwareVersion},
        {"deviceType", set.device.deviceType},
        {"busAddress", set.device.busAddress},
    };
    file["savedAt"] = set.savedAt;
    file["parameters"] = std::move(parameters);
    // Device texts are data: bytes that are not UTF-8 become U+FFFD instead of failing the save.
    return file.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The checks run from the cheapest to the costliest, and the first one that fails returns its
// refusal. When several problems apply, this order decides which message is shown.
LoadedSet loadSetText(
    std::string_view fileText, std::span<const ParameterDefinition> parameters, const DeviceIdentity& device)
{
    // A text of only spaces, tabs and line breaks counts as empty.
    if (fileText.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return refused(Refusal::Empty, "The file is empty.");
    }
    if (fileText.size() > largestSetFile) {
        return refused(Refusal::TooLarge,
            "The file is " + std::to_string(fileText.size() / 1024) + " KB, far larger than a parameter set.");
    }
    if (deepestNesting(fileText) > deepestSetNesting) {
        return refused(Refusal::NotASet,
            "The file nests lists and objects deeper than " + std::to_string(deepestSetNesting)
                + " levels: it is not a parameter set.");
    }
    Json file;
    try {
        file = parseWithoutDuplicateKeys(fileText);
    } catch (const DuplicateKey& duplicate) {
        return refused(Refusal::Contradictory,
            "The file names the key " + inQuotes(boxText(duplicate.key)) + " twice in one place.");
    } catch (const Json::parse_error& error) {
        // A parse error saying end of input was expected means a complete value was followed by
        // more text.
        if (std::string_view(error.what()).find("; expected end of input") != std::string_view::npos) {
            return refused(Refusal::NotJson,
                "The file goes on after its set ends (at byte " + std::to_string(error.byte) + "): it was changed.");
        }
        // An error at the very end: the text stopped where more had to come.
        if (error.byte >= fileText.size()) {
            return refused(Refusal::NotJson, "The file ends too early: it was cut off.");
        }
        return refused(Refusal::NotJson, "The file is not a parameter set: it is not JSON.");
    } catch (const Json::out_of_range&) {
        return refused(Refusal::NotJson, "The file holds a number too large for any parameter.");
    } catch (const Json::exception&) {
        return refused(Refusal::NotJson, "The file is not a parameter set: it is not JSON.");
    }
    // An absent or non-string format compares as nothing and so differs from formatName.
    if (!file.is_object() || text(file, "format") != std::optional<std::string>(std::string(formatName))) {
        return refused(Refusal::NotASet, "The file is not a parameter set of this program.");
    }
    // A version outside 0 to 1,000,000, or one that is not a whole number, is treated as no
    // version.
    const auto version = wholeNumber(file, "schemaVersion", 0, 1'000'000);
    if (!version) {
        return refused(Refusal::Malformed, "The set has no schema version.");
    }
    if (*version != schemaVersion) {
        return refused(Refusal::UnknownSchema,
            "The set has schema version " + std::to_string(*version) + "; this program reads version "
                + std::to_string(schemaVersion) + ".");
    }

    LoadedSet loaded;
    const auto deviceField = file.find("device");
    const auto savedAt = text(file, "savedAt");
    const auto parametersField = file.find("parameters");
    if (deviceField == file.end() || !deviceField->is_object() || !savedAt || parametersField == file.end()
        || !parametersField->is_array()) {
        return refused(Refusal::Malformed, "The set lacks its device, its time stamp or its parameters.");
    }
    const Json& deviceJson = *deviceField;
    const auto deviceType = wholeNumber(deviceJson, "deviceType", 0, 0xFFFF);
    const auto busAddress = wholeNumber(deviceJson, "busAddress", 0, 255);
    const auto manufacturer = text(deviceJson, "manufacturer");
    const auto model = text(deviceJson, "model");
    const auto serialNumber = text(deviceJson, "serialNumber");
    const auto softwareVersion = text(deviceJson, "softwareVersion");
    if (!deviceType || !busAddress || !manufacturer || !model || !serialNumber || !softwareVersion) {
        return refused(Refusal::Malformed, "The set's device identity is incomplete.");
    }
    // Cut here, so no text of the file reaches a window longer than a box can show.
    loaded.set.device = DeviceIdentity{boxText(*manufacturer), boxText(*model), boxText(*serialNumber),
        boxText(*softwareVersion), static_cast<std::uint16_t>(*deviceType), static_cast<std::uint8_t>(*busAddress)};
    loaded.set.savedAt = boxText(*savedAt);
    // A different device type refuses the set; a different model or serial number below only adds
    // a warning.
    if (loaded.set.device.deviceType != device.deviceType) {
        return refused(Refusal::OtherDeviceType,
            "The set is of device type " + deviceTypeName(loaded.set.device.deviceType) + "; this device is of type "
                + deviceTypeName(device.deviceType) + ".");
    }

    std::size_t index = 0;
    // The first malformed entry refuses the whole set. Entries are numbered from 1 in the message.
    for (const Json& item : *parametersField) {
        std::string problem;
        auto entry = parseEntry(item, problem);
        if (!entry) {
            return refused(
                Refusal::Malformed, "Parameter " + std::to_string(index + 1) + " of the set " + problem + ".");
        }
        loaded.set.entries.push_back(std::move(*entry));
        ++index;
    }

    std::set<vetla::protocol::RegisterId> seen;
    std::vector<std::string> duplicates;
    std::vector<std::string> badValues;
    std::vector<std::string> contradictions;
    // Each entry lands in at most one list. A repeated register id is caught first, so only its
    // second and later occurrences go to duplicates, and the first occurrence is checked as usual.
    // An unknown register id is listed but does not refuse the set.
    for (const SetEntry& entry : loaded.set.entries) {
        if (!seen.insert(entry.registerId).second) {
            duplicates.push_back(boxText(entryName(entry)) + " (register id " + std::to_string(entry.registerId) + ")");
            continue;
        }
        const auto definition = std::find_if(parameters.begin(), parameters.end(),
            [&](const ParameterDefinition& candidate) { return candidate.readId == entry.registerId; });
        if (definition == parameters.end()) {
            loaded.unknown.push_back(
                boxText(entryName(entry)) + " (register id " + std::to_string(entry.registerId) + ")");
            continue;
        }
        // Both the label and the point must match the definition that owns the register id.
        if (entry.label != definition->label || entry.point != definition->point) {
            contradictions.push_back(boxText(entryName(entry)) + " is given the register id "
                + std::to_string(entry.registerId) + " of " + parameterName(*definition));
            continue;
        }
        if (entry.unit != definition->unit) {
            contradictions.push_back(parameterName(*definition) + " is given the unit " + inQuotes(boxText(entry.unit))
                + ", not " + inQuotes(definition->unit));
            continue;
        }
        // A value that is on the grid and agrees with its word, but lies outside the editor's
        // range, only adds a warning.
        if (const auto problem = valueProblem(*definition, entry)) {
            badValues.push_back(parameterName(*definition) + ": " + *problem);
        } else if (!inRange(*definition, entry.value)) {
            loaded.outsideEditor.push_back(parameterName(*definition));
        }
    }
    // Refusals take this priority: duplicates, then contradictions, then bad values. Each message
    // lists every case of its kind.
    if (!duplicates.empty()) {
        return refused(
            Refusal::Duplicates, "The set holds these parameters more than once: " + joined(duplicates, ", ") + ".");
    }
    if (!contradictions.empty()) {
        return refused(Refusal::Contradictory, "The set contradicts itself: " + joined(contradictions, "; ") + ".");
    }
    if (!badValues.empty()) {
        return refused(
            Refusal::BadValues, "The set holds values this page cannot write: " + joined(badValues, "; ") + ".");
    }
    for (const ParameterDefinition& definition : parameters) {
        // seen holds every register id of the file, including unknown ones, so a parameter is
        // missing only when no entry names its readId.
        if (seen.count(definition.readId) == 0) {
            loaded.missing.push_back(parameterName(definition));
        }
    }
    // Only model and serial number are compared. Both sides are compared as stored, and the file's
    // texts were already cut by boxText.
    if (loaded.set.device.model != device.model || loaded.set.device.serialNumber != device.serialNumber) {
        loaded.otherDevice = "The set was saved from model " + inQuotes(loaded.set.device.model) + ", serial number "
            + inQuotes(loaded.set.device.serialNumber) + "; this device is model " + inQuotes(device.model)
            + ", serial number " + inQuotes(device.serialNumber) + ".";
    }
    return loaded;
}

LoadedSet loadSetFile(std::FILE* file, std::span<const ParameterDefinition> parameters, const DeviceIdentity& device)
{
    // A null file is reported as unreadable. On every other path the file is closed here, so the
    // caller must not close it.
    if (file == nullptr) {
        return refused(Refusal::Unreadable, "The file cannot be opened, or it is not a regular file.");
    }
    // Read one byte more than a set may have, so a larger file is known without reading it all.
    std::string content(largestSetFile + 1, '\0');
    const std::size_t length = std::fread(content.data(), 1, content.size(), file);
    const bool failed = std::ferror(file) != 0;
    // Closed before the error is acted on, so the refusal paths below also close it.
    std::fclose(file);
    if (failed) {
        return refused(Refusal::Unreadable, "The file cannot be read.");
    }
    // Reading more than largestSetFile bytes means the file has at least one byte beyond the
    // limit.
    if (length > largestSetFile) {
        return refused(Refusal::TooLarge,
            "The file is larger than " + std::to_string(largestSetFile / 1024)
                + " KB, far larger than a parameter set.");
    }
    // Trims the zero padding, so the text has the file's exact length.
    content.resize(length);
    return loadSetText(content, parameters, device);
}

} // namespace vetla::gui::sets
