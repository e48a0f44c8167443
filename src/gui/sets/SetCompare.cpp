// Compare rows, restore plan and results; see SetCompare.hpp.
#include "SetCompare.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vetla::gui::sets {

// The value is formatted to the decimals of the step, so a word showing 12.3 with step 0.1 and
// unit "V" reads "12.3 V". An empty unit adds no trailing space.
std::string shownWithUnit(const ParameterDefinition& definition, std::uint16_t word)
{
    const std::string value = valueText(definition.fromWord(word), definition.step);
    return definition.unit.empty() ? value : value + " " + definition.unit;
}

// Each parameter is matched to the set's first entry with the same register id as its readId. Its
// device word is taken by position.
std::vector<CompareRow> compareRows(const ParameterSet& set, std::span<const ParameterDefinition> parameters,
    std::span<const std::optional<std::uint16_t>> deviceWords)
{
    std::vector<CompareRow> rows;
    rows.reserve(parameters.size());
    for (std::size_t index = 0; index < parameters.size(); ++index) {
        const ParameterDefinition& definition = parameters[index];
        CompareRow row;
        row.parameter = index;
        row.name = parameterName(definition);
        const auto entry = std::find_if(set.entries.begin(), set.entries.end(),
            [&](const SetEntry& candidate) { return candidate.registerId == definition.readId; });
        if (entry != set.entries.end()) {
            row.fileWord = entry->word;
        }
        // deviceWords may be shorter than the parameter list; rows beyond its end keep no device
        // word and read "not read".
        if (index < deviceWords.size()) {
            row.deviceWord = deviceWords[index];
        }
        row.fileText = row.fileWord ? shownWithUnit(definition, *row.fileWord) : "not in the file";
        row.deviceText = row.deviceWord ? shownWithUnit(definition, *row.deviceWord) : "not read";
        // A row differs only when both words are known; a missing side never counts as a
        // difference.
        row.differs = row.fileWord && row.deviceWord && *row.fileWord != *row.deviceWord;
        // A device may hold a value its editor cannot write; such a value is shown, never written.
        row.outsideEditor = row.fileWord && !inRange(definition, definition.fromWord(*row.fileWord));
        if (row.outsideEditor) {
            row.fileText += " (" + std::string(outsideEditorText) + ")";
        }
        // Only a row with a known device word and an in-range file word can be restored, whether
        // or not the two differ.
        row.restorable = row.fileWord && row.deviceWord && !row.outsideEditor;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::size_t differenceCount(std::span<const CompareRow> rows)
{
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const CompareRow& row) { return row.differs; }));
}

// Walks only as far as both rows and ticked reach. A row whose parameter index lies beyond
// parameters is skipped, so a stale row list cannot index out of range.
std::vector<PlannedWrite> restorePlan(
    std::span<const CompareRow> rows, const std::vector<bool>& ticked, std::span<const ParameterDefinition> parameters)
{
    std::vector<PlannedWrite> plan;
    for (std::size_t index = 0; index < rows.size() && index < ticked.size(); ++index) {
        const CompareRow& row = rows[index];
        if (!ticked[index] || !row.restorable || row.parameter >= parameters.size()) {
            continue;
        }
        // The value is the file word converted by the parameter's own conversion, for the spinner
        // to show.
        plan.push_back(PlannedWrite{row.parameter, *row.fileWord, parameters[row.parameter].fromWord(*row.fileWord)});
    }
    return plan;
}

std::string resultText(WriteResult result)
{
    switch (result) {
    case WriteResult::Waiting:
        return "waiting";
    case WriteResult::Writing:
        return "writing";
    case WriteResult::Confirmed:
        return "confirmed";
    case WriteResult::Unchanged:
        return "already equal";
    case WriteResult::Refused:
        return "refused by the device";
    case WriteResult::NotConfirmed:
        return "not confirmed: read it again";
    case WriteResult::AcknowledgedUnread:
        return "acknowledged, not read back";
    case WriteResult::ReadBackDiffers:
        return "read back differs";
    case WriteResult::NotWritten:
        return "not written";
    }
    // Reached only for a value outside the enumerators; the text is then empty.
    return {};
}

WriteResult resultWithReadBack(WriteAnswer answer, bool readBackIsWritten)
{
    // A refusal is kept even though a read-back arrived; otherwise the read-back alone decides
    // between Confirmed and ReadBackDiffers.
    if (answer == WriteAnswer::Refused) {
        return WriteResult::Refused;
    }
    return readBackIsWritten ? WriteResult::Confirmed : WriteResult::ReadBackDiffers;
}

WriteResult resultWithoutReadBack(WriteAnswer answer)
{
    switch (answer) {
    case WriteAnswer::Acknowledged:
        return WriteResult::AcknowledgedUnread;
    case WriteAnswer::Refused:
        return WriteResult::Refused;
    // A write still pending and a write never answered give the same result: the device's value is
    // unknown.
    case WriteAnswer::Pending:
    case WriteAnswer::NoAnswer:
        return WriteResult::NotConfirmed;
    }
    return WriteResult::NotConfirmed;
}

bool offersReadAgain(WriteResult result)
{
    // Refused, ReadBackDiffers and Confirmed rows have a known device value, so they offer no new
    // read.
    return result == WriteResult::NotConfirmed || result == WriteResult::AcknowledgedUnread;
}

std::string restoreSummary(std::span<const WriteResult> results, const std::string& stopReason)
{
    // Counts appear in this fixed order, not in the order of the results, and kinds with a count
    // of zero are left out.
    constexpr std::array order{WriteResult::Confirmed, WriteResult::Unchanged, WriteResult::Refused,
        WriteResult::AcknowledgedUnread, WriteResult::NotConfirmed, WriteResult::ReadBackDiffers,
        WriteResult::NotWritten, WriteResult::Writing, WriteResult::Waiting};
    std::string counts;
    for (const WriteResult kind : order) {
        const auto count = std::count(results.begin(), results.end(), kind);
        if (count == 0) {
            continue;
        }
        counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + resultText(kind);
    }
    if (counts.empty()) {
        counts = "nothing to write";
    }
    // For example, results Confirmed, Refused, Confirmed, Confirmed with an empty stop reason give
    // "Restore done: 3 confirmed, 1 refused by the device." An empty result list gives "Restore
    // done: nothing to write."
    std::string summary = stopReason.empty() ? "Restore done: " : "Restore stopped (" + stopReason + "): ";
    return summary + counts + ".";
}

} // namespace vetla::gui::sets
