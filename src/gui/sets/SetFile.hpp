// Parameter sets: every parameter a parameter page edits, saved to a text file a person can
// read and diff, and loaded back with every check a file from elsewhere needs before anything
// of it may be written to a device.
//
// The file is JSON with a format name and a schema version, the device's identity, the time it
// was saved and one entry per parameter: its label (and point of a curve), the register it is
// read from, the register word and the value as the page showed it, with its unit. The word is
// what a restore writes; the value must be the value that word shows, so a file whose values a
// person edited without their words (or the reverse) is refused rather than guessed at.
//
// No FLTK here: the page's parameters come in as plain descriptions with their conversions.
#pragma once

#include "protocol/Registers.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vetla::gui::sets {

inline constexpr std::string_view formatName = "korvant-parameter-set";
inline constexpr int schemaVersion = 1;
// A set of the largest page is some ten kilobytes; anything near a megabyte is something else.
inline constexpr std::size_t largestSetFile = 1024 * 1024;
// A set nests three deep (the file, its parameters, one parameter); room for a later schema.
inline constexpr std::size_t deepestSetNesting = 8;
// File texts quoted in a message are cut to this many bytes.
inline constexpr std::size_t longestShownText = 80;

// One parameter of a page as its editor sees it.
struct ParameterDefinition {
    std::string label;        // the editor's label (of the whole curve for a curve point)
    std::optional<int> point; // index of the point in its curve
    vetla::protocol::RegisterId readId = 0;
    vetla::protocol::RegisterId writeId = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 1.0;
    std::string unit;
    std::function<double(std::uint16_t)> fromWord; // the editor's From-converter
};

// "UDCLOW", or "Ext10V_CV ... [2]" for point 2 of a curve.
std::string parameterName(const ParameterDefinition& definition);

// The register word whose shown value lies nearest to `value`.
std::uint16_t nearestWord(const ParameterDefinition& definition, double value);
// The value is what some word shows (within a ten-thousandth of a step).
bool onStepGrid(const ParameterDefinition& definition, double value);
// The value lies within the editor's range (a ten-thousandth of a step of slack at each end).
bool inRange(const ParameterDefinition& definition, double value);
// The value with as many decimals as the step has, as the editor's spinner shows it.
std::string valueText(double value, double step);

struct DeviceIdentity {
    std::string manufacturer;
    std::string model;
    std::string serialNumber;
    std::string softwareVersion;
    std::uint16_t deviceType = 0;
    std::uint8_t busAddress = 0;
};

struct SetEntry {
    std::string label;
    std::optional<int> point;
    vetla::protocol::RegisterId registerId = 0; // the register the value is read from
    std::uint16_t word = 0;
    double value = 0.0;
    std::string unit;
};

struct ParameterSet {
    DeviceIdentity device;
    std::string savedAt; // local time, as in the program's other files
    std::vector<SetEntry> entries;
};

// The entry of a parameter whose value has been read as `word`.
SetEntry entryFor(const ParameterDefinition& definition, std::uint16_t word);

// How many of the entries hold a value outside what their editor can write.
std::size_t unrestorableCount(std::span<const SetEntry> entries, std::span<const ParameterDefinition> parameters);

// The file's text: pretty-printed JSON, keys in a fixed order, one parameter per entry.
std::string setFileText(const ParameterSet& set);

enum class Refusal : std::uint8_t {
    None,
    Empty,           // nothing in the file
    TooLarge,        // larger than largestSetFile
    NotJson,         // not JSON at all, or cut off
    NotASet,         // JSON, but not a parameter set
    UnknownSchema,   // a set of a schema version this program does not know
    Malformed,       // a set with a field missing or of the wrong kind
    OtherDeviceType, // a set of another device type
    BadValues,       // values off the step grid, or not matching their words
    Duplicates,      // a parameter twice
    Contradictory,   // a key twice, a label not of its register id, a unit not the parameter's
    Unreadable,      // the file could not be read
};

// The outcome of loading a set for a page: either refused (with the reason and a message that
// says which), or accepted with what the technician must know before using it.
struct LoadedSet {
    Refusal refusal = Refusal::None;
    std::string message;                    // why it is refused, in full sentences
    ParameterSet set;                       // as in the file (only when accepted)
    std::optional<std::string> otherDevice; // another model or serial number: a warning to accept
    std::vector<std::string> unknown;       // entries the page does not edit
    std::vector<std::string> missing;       // parameters of the page the file lacks
    // Sound values the page's editor cannot write (a device may hold them): shown, never written.
    std::vector<std::string> outsideEditor;

    bool accepted() const { return refusal == Refusal::None; }
};

// Checks the text of a file against the page's parameters and the connected device.
LoadedSet loadSetText(
    std::string_view text, std::span<const ParameterDefinition> parameters, const DeviceIdentity& device);
// The same for an open file (the caller opens it, so that the platform's path rules apply;
// it is closed here), refusing one larger than largestSetFile without reading all of it.
// `file` may be null: the file could not be opened.
LoadedSet loadSetFile(std::FILE* file, std::span<const ParameterDefinition> parameters, const DeviceIdentity& device);

} // namespace vetla::gui::sets
