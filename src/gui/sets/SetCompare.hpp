// Comparing a loaded set with the device, and the plan and outcome of a restore, as plain
// rows and texts. The compare window shows these rows; the restore walks the plan one write
// at a time and records one result per parameter.
#pragma once

#include "SetFile.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vetla::gui::sets {

inline constexpr const char* outsideEditorText = "outside what this page can write";

struct CompareRow {
    std::size_t parameter = 0; // index into the page's parameters
    std::string name;
    std::optional<std::uint16_t> fileWord;   // nothing: the file lacks the parameter
    std::optional<std::uint16_t> deviceWord; // nothing: the device's value has not been read
    std::string fileText;                    // value and unit, or why there is none
    std::string deviceText;
    bool differs = false;       // both known and not the same word
    bool outsideEditor = false; // the file's value lies outside what the page's editor can write
    bool restorable = false;    // the file has it within the editor's range and the device's value is known
};

// One row per parameter of the page, in the page's order. deviceWords holds, per parameter,
// the word the device reported (nothing if not read).
std::vector<CompareRow> compareRows(const ParameterSet& set, std::span<const ParameterDefinition> parameters,
    std::span<const std::optional<std::uint16_t>> deviceWords);
std::size_t differenceCount(std::span<const CompareRow> rows);
// "12.3 V": the value a word shows, as its editor shows it, with the unit.
std::string shownWithUnit(const ParameterDefinition& definition, std::uint16_t word);

struct PlannedWrite {
    std::size_t parameter = 0;
    std::uint16_t word = 0;
    double value = 0.0; // the value the word shows, for the editor's spinner
};

// The ticked rows that can be restored, in the page's order. ticked has one flag per row.
std::vector<PlannedWrite> restorePlan(
    std::span<const CompareRow> rows, const std::vector<bool>& ticked, std::span<const ParameterDefinition> parameters);

enum class WriteResult : std::uint8_t {
    Waiting,            // not yet its turn
    Writing,            // written, waiting for the answer or the read-back
    Confirmed,          // acknowledged, and the read-back shows the word written
    Unchanged,          // the device already held the value: nothing written
    Refused,            // the device answered the write with an exception
    NotConfirmed,       // no answer to the write and no read-back: the device may or may not hold it
    AcknowledgedUnread, // acknowledged, but the connection ended before the read-back
    ReadBackDiffers,    // the read-back shows another value
    NotWritten,         // the restore stopped before its turn
};

std::string resultText(WriteResult result);

// What the device answered to one restore write so far.
enum class WriteAnswer : std::uint8_t { Pending, Acknowledged, Refused, NoAnswer };

// A write's result once its read-back has arrived: the device's value decides, whatever became
// of the write's answer, except that a refused write stays refused.
WriteResult resultWithReadBack(WriteAnswer answer, bool readBackIsWritten);
// A write's result when no read-back came (the connection ended, or the read-back took too
// long): only what the device answered is known, and the device's value is not.
WriteResult resultWithoutReadBack(WriteAnswer answer);
// Whether the device's value of a row is unknown after the restore, so the table offers to
// read it again.
bool offersReadAgain(WriteResult result);
// The device column of such a row: the value read before the restore is no longer known to be
// the device's.
inline constexpr const char* notReadBackText = "not read back";

// "3 confirmed, 1 refused by the device." and, when the restore stopped early, why and what
// was not written.
std::string restoreSummary(std::span<const WriteResult> results, const std::string& stopReason);

// The reminder shown when a restore ends, whatever it wrote.
inline constexpr const char* eepromReminder
    = "The restored values are not yet stored in the device's EEPROM: a restart of the device loses them. "
      "Store them with \"Write Eeprom (attention!)\" on the Commands page when they are right.";

} // namespace vetla::gui::sets
