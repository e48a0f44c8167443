// Parameter set files, the compare rows and the restore plan, as tables of cases: a set of a
// small page written and read back, then files that each break one thing, each with the
// message it gets. No window needed.
#include "gui/sets/SetCompare.hpp"
#include "gui/sets/SetFile.hpp"

#include "support/FileTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vetla::gui::sets;

// A page with one parameter of each kind of conversion the parameter pages use.
std::vector<ParameterDefinition> testPage()
{
    // Each parameter turns its 16-bit word into the shown value; these two cover a tenth per word
    // and one per word.
    const auto deci = [](std::uint16_t word) { return word / 10.0; };
    const auto one = [](std::uint16_t word) { return static_cast<double>(word); };
    // The fields in order are the label, an optional point, the register id that loading compares
    // against readId, another number, the editor's lowest and highest value, the step, the unit
    // and the conversion; the point, where one is given, follows the label in brackets in the
    // missing list.
    return {
        {"UDCLOW", std::nullopt, 50, 120, 0.1, 6550.0, 0.1, "V", deci},
        {"MODUS", std::nullopt, 43, 43, 0, 255.0, 1.0, "", one},
        {"Z_usolbatfilt", std::nullopt, 112, 112, 0, 0.5, 0.02, "s", [](std::uint16_t word) { return word * 0.02; }},
        {"Ext10V_RED", 0, 151, 151, -100.0, 100.0, 1.0, "%", [](std::uint16_t word) { return word - 100.0; }},
        {"UsolCor_KL    Y 0\u20264", 3, 144, 144, -127.5 * 0.062055, 127.5 * 0.062055, 0.062055, "\u0394V",
            [](std::uint16_t word) { return (word - 127.5) * 0.062055; }},
        {"Z_PT1WINDUSOL", std::nullopt, 79, 79, 0.16, 20.4, 0.08, "s", [](std::uint16_t word) { return word * 0.08; }},
    };
}

DeviceIdentity device()
{
    // Loads compare against this identity; the type 82 is the one the messages name Battery.
    return {"Vetla Energy", "VX-5000", "SN0001234", "1.0.0", 82, 1};
}

// Words of the test page's parameters, with the awkward ends of each conversion.
constexpr std::uint16_t savedWords[] = {123, 255, 25, 80, 128, 255};

// The saved time is a plain text and is checked back unchanged; entryFor pairs each parameter with
// its word from savedWords.
ParameterSet savedSet()
{
    ParameterSet set{device(), "2026-12-16_00:30:00", {}};
    const auto page = testPage();
    for (std::size_t index = 0; index < page.size(); ++index) {
        set.entries.push_back(entryFor(page[index], savedWords[index]));
    }
    return set;
}

// Only the first occurrence is replaced, and a text without it fails the test, so a case never
// quietly checks the unchanged good file.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" in the saved text";
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(ParameterSetFile, SavedAndLoadedBackUnchanged)
{
    const auto page = testPage();
    const std::string text = setFileText(savedSet());
    // The same page and the same device are used for saving and loading, so no other-device note
    // and no unknown or missing parameters may appear.
    const LoadedSet loaded = loadSetText(text, page, device());
    ASSERT_TRUE(loaded.accepted()) << loaded.message;
    EXPECT_FALSE(loaded.otherDevice);
    EXPECT_TRUE(loaded.unknown.empty());
    EXPECT_TRUE(loaded.missing.empty());
    ASSERT_EQ(loaded.set.entries.size(), page.size());
    for (std::size_t index = 0; index < page.size(); ++index) {
        SCOPED_TRACE(page[index].label);
        EXPECT_EQ(loaded.set.entries[index].word, savedWords[index]);
        EXPECT_EQ(loaded.set.entries[index].registerId, page[index].readId);
        EXPECT_EQ(loaded.set.entries[index].point, page[index].point);
    }
    EXPECT_EQ(loaded.set.device.serialNumber, "SN0001234");
    EXPECT_EQ(loaded.set.savedAt, "2026-12-16_00:30:00");
}

TEST(ParameterSetFile, TextReadsLikeThePage)
{
    // The expected pieces follow from the words: 123 with a step of 0.1 is 12.3, 80 - 100 is
    // -20.0, 255 * 0.08 is 20.4, and (128 - 127.5) * 0.062055 = 0.0310275 is written with six
    // decimals as 0.031027.
    const std::string text = setFileText(savedSet());
    // The values as the editors show them, not as doubles happen to print.
    for (const char* piece : {"\"format\": \"korvant-parameter-set\"", "\"schemaVersion\": 1", "\"model\": \"VX-5000\"",
             "\"deviceType\": 82", "\"label\": \"UDCLOW\"", "\"value\": 12.3", "\"word\": 123", "\"value\": 20.4",
             "\"value\": -20.0", "\"value\": 0.031027", "\"point\": 3", "\"unit\": \"\u0394V\""}) {
        // On failure the whole saved text is printed, so the missing piece can be looked for by
        // eye.
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " missing in\n" << text;
    }
}

TEST(ParameterSetFile, DeviceTextsThatAreNotUtf8StillSave)
{
    ParameterSet set = savedSet();
    // The byte 0xff is no UTF-8 and the quote must be escaped, so the saved model holds the
    // replacement character (EF BF BD) followed by \".
    set.device.model = "VX\xff\"5000";
    const std::string text = setFileText(set);
    EXPECT_NE(text.find("\"model\": \"VX\xef\xbf\xbd\\\"5000\""), std::string::npos) << text;
}

// The message field only needs to be contained in the load's message, not to equal it.
struct BadFileCase {
    const char* what;
    std::string text;
    Refusal refusal;
    const char* message; // a piece of the message
};

TEST(ParameterSetFile, BadFilesAreRefusedWithTheirReason)
{
    // Each case below breaks one thing in this good file, or gives text that is no set at all.
    const std::string good = setFileText(savedSet());
    // Some lines between refusals: a schema version of 2 is UnknownSchema but "1" as a text is
    // Malformed; 1e999 overflows the parser and is NotJson, while a huge integer parses and is
    // refused as Malformed; nesting deeper than 8 levels is refused even at 9, but brackets inside
    // a string do not count and that case must be accepted.
    const BadFileCase cases[] = {
        {"empty", "", Refusal::Empty, "The file is empty."},
        {"blank lines", "\n\n  \r\n", Refusal::Empty, "The file is empty."},
        {"cut off", good.substr(0, good.size() / 2), Refusal::NotJson, "cut off"},
        {"a CSV log", "Time;AC Power;W\n", Refusal::NotJson, "not JSON"},
        {"other JSON", "{\"name\": \"x\"}", Refusal::NotASet, "not a parameter set"},
        {"a JSON list", "[1, 2]", Refusal::NotASet, "not a parameter set"},
        {"other format", replaced(good, "korvant-parameter-set", "korvant-log"), Refusal::NotASet,
            "not a parameter set"},
        {"newer schema", replaced(good, "\"schemaVersion\": 1", "\"schemaVersion\": 2"), Refusal::UnknownSchema,
            "schema version 2; this program reads version 1"},
        {"schema as text", replaced(good, "\"schemaVersion\": 1", "\"schemaVersion\": \"1\""), Refusal::Malformed,
            "no schema version"},
        {"wind set", replaced(good, "\"deviceType\": 82", "\"deviceType\": 5"), Refusal::OtherDeviceType,
            "device type 5 (Wind); this device is of type 82 (Battery)"},
        {"no parameters", replaced(good, "\"parameters\"", "\"parameterz\""), Refusal::Malformed, "lacks"},
        {"word too large", replaced(good, "\"word\": 123", "\"word\": 65536"), Refusal::Malformed,
            "Parameter 1 of the set needs"},
        {"register id beyond the catalogue", replaced(good, "\"registerId\": 50", "\"registerId\": 185"),
            Refusal::Malformed, "Parameter 1"},
        {"off the step grid", replaced(good, "\"value\": 12.3", "\"value\": 12.34"), Refusal::BadValues,
            "UDCLOW: 12.3 V is not on the step grid of 0.1"},
        {"value edited, word not", replaced(good, "\"value\": 12.3", "\"value\": 12.5"), Refusal::BadValues,
            "12.5 V is the word 125, not the word 123"},
        {"twice the same", replaced(good, "\"registerId\": 43", "\"registerId\": 50"), Refusal::Duplicates,
            "MODUS (register id 50)"},
        // Files made to break the reader rather than to be sets.
        {"nested 100,000 deep", "{\"label\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}",
            Refusal::NotASet, "deeper than 8 levels"},
        {"nested 9 deep", std::string(9, '[') + std::string(9, ']'), Refusal::NotASet, "deeper than 8 levels"},
        {"brackets inside a text do not count", replaced(good, "VX-5000", std::string(50, '[')), Refusal::None, ""},
        {"a value beyond a double", replaced(good, "\"value\": 12.3", "\"value\": 1e999"), Refusal::NotJson,
            "number too large"},
        {"a word beyond a double", replaced(good, "\"word\": 123", "\"word\": 1e999"), Refusal::NotJson,
            "number too large"},
        {"a schema beyond a double", replaced(good, "\"schemaVersion\": 1", "\"schemaVersion\": -1e999"),
            Refusal::NotJson, "number too large"},
        {"a device type beyond a double", replaced(good, "\"deviceType\": 82", "\"deviceType\": 1e999"),
            Refusal::NotJson, "number too large"},
        {"a word as a huge integer", replaced(good, "\"word\": 123", "\"word\": 99999999999999999999999"),
            Refusal::Malformed, "Parameter 1"},
        {"a key twice", replaced(good, "\"word\": 123,", "\"word\": 123, \"word\": 124,"), Refusal::Contradictory,
            "the key \"word\" twice"},
        {"bytes after the set", good + "{}", Refusal::NotJson, "goes on after its set ends"},
        {"a letter after the set", good + "x", Refusal::NotJson, "goes on after its set ends"},
        {"a label not of its register id", replaced(good, "\"label\": \"MODUS\"", "\"label\": \"UDCLOW\""),
            Refusal::Contradictory, "UDCLOW is given the register id 43 of MODUS"},
        {"a unit not the parameter's", replaced(good, "\"unit\": \"V\"", "\"unit\": \"kV\""), Refusal::Contradictory,
            "UDCLOW is given the unit \"kV\", not \"V\""},
        {"a label that is not UTF-8", replaced(good, "\"label\": \"MODUS\"", "\"label\": \"MOD\xff\""),
            Refusal::NotJson, "not JSON"},
    };
    // The count guards the table, so a case lost from it fails the test.
    ASSERT_EQ(std::size(cases), 30U);
    for (const BadFileCase& row : cases) {
        SCOPED_TRACE(row.what);
        // Each case loads against a fresh test page and the same device, so only the text differs
        // between them.
        const LoadedSet loaded = loadSetText(row.text, testPage(), device());
        EXPECT_EQ(loaded.refusal, row.refusal) << loaded.message;
        // The case that must be accepted has no message to check.
        if (row.refusal == Refusal::None) {
            continue;
        }
        EXPECT_NE(loaded.message.find(row.message), std::string::npos) << loaded.message;
        // Every refusal's message also says that nothing is written.
        EXPECT_NE(loaded.message.find("Nothing is written."), std::string::npos) << loaded.message;
        // A refused load either carries no entries or is not accepted, so its entries cannot reach
        // a restore.
        EXPECT_TRUE(loaded.set.entries.empty() || !loaded.accepted());
    }
}

TEST(ParameterSetFile, AnotherUnitOrMissingAndUnknownParametersAreListedNotRefused)
{
    const std::string good = setFileText(savedSet());
    struct Case {
        const char* what;
        std::string text;
        bool otherDevice;
        std::vector<std::string> unknown;
        std::vector<std::string> missing;
    };
    // Another model or serial number sets the other-device note, another software version alone
    // does not; changing MODUS's register id to 60 lists it as unknown under its label and the new
    // id, and leaves MODUS itself missing.
    const Case cases[] = {
        {"another model", replaced(good, "VX-5000", "VX-3000"), true, {}, {}},
        {"another serial number", replaced(good, "SN0001234", "SN0009999"), true, {}, {}},
        {"another software version only", replaced(good, "\"1.0.0\"", "\"1.1.0\""), false, {}, {}},
        {"an unknown parameter", replaced(good, "\"registerId\": 43", "\"registerId\": 60"), false,
            {"MODUS (register id 60)"}, {"MODUS"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const LoadedSet loaded = loadSetText(row.text, testPage(), device());
        ASSERT_TRUE(loaded.accepted()) << loaded.message;
        EXPECT_EQ(loaded.otherDevice.has_value(), row.otherDevice);
        EXPECT_EQ(loaded.unknown, row.unknown);
        EXPECT_EQ(loaded.missing, row.missing);
    }
    const LoadedSet other = loadSetText(replaced(good, "SN0001234", "SN0009999"), testPage(), device());
    // The note quotes both the saved and the present model and serial number.
    EXPECT_EQ(*other.otherDevice,
        "The set was saved from model \"VX-5000\", serial number \"SN0009999\"; this device is model \"VX-5000\", "
        "serial number \"SN0001234\".");

    // Removing entry 4 leaves UsolCor_KL missing; because that parameter has a point, the point
    // follows its label in brackets, unlike "MODUS" above.
    ParameterSet partial = savedSet();
    partial.entries.erase(partial.entries.begin() + 4);
    const LoadedSet lacking = loadSetText(setFileText(partial), testPage(), device());
    ASSERT_TRUE(lacking.accepted()) << lacking.message;
    EXPECT_EQ(lacking.missing, std::vector<std::string>{"UsolCor_KL    Y 0\u20264 [3]"});
}

// A device may hold values its editors cannot write (a setting made at the factory): its own
// backup must still restore everything else.
TEST(ParameterSetFile, ValuesOutsideTheEditorsRangeAreListedUntickedAndNotWritten)
{
    const auto page = testPage();
    ParameterSet set = savedSet();
    // Word 0 is 0.0 V, below the editor's 0.1, and word 212 is 212 * 0.02 = 4.24 s, above 0.5;
    // both still load, and are only listed.
    set.entries[0] = entryFor(page[0], 0);   // UDCLOW 0.0 V, below 0.1
    set.entries[2] = entryFor(page[2], 212); // Z_usolbatfilt 4.24 s, above 0.50
    const LoadedSet loaded = loadSetText(setFileText(set), page, device());
    ASSERT_TRUE(loaded.accepted()) << loaded.message;
    EXPECT_EQ(loaded.outsideEditor, (std::vector<std::string>{"UDCLOW", "Z_usolbatfilt"}));

    // Every device word is 1 here and every row is ticked below, so only the range decides which
    // rows are left out.
    std::vector<std::optional<std::uint16_t>> deviceWords(page.size(), std::uint16_t{1});
    const auto rows = compareRows(loaded.set, page, deviceWords);
    ASSERT_EQ(rows.size(), page.size());
    // A row outside the editor's range is not restorable, and its file text says why after the
    // value.
    EXPECT_FALSE(rows[0].restorable);
    EXPECT_EQ(rows[2].fileText, "4.24 s (outside what this page can write)");
    EXPECT_FALSE(rows[2].restorable);
    EXPECT_TRUE(rows[1].restorable);
    // With all six rows ticked, the plan leaves out exactly parameters 0 and 2, so four writes
    // remain.
    const auto plan = restorePlan(rows, std::vector<bool>(rows.size(), true), page);
    ASSERT_EQ(plan.size(), page.size() - 2);
    for (const PlannedWrite& write : plan) {
        EXPECT_NE(write.parameter, 0U);
        EXPECT_NE(write.parameter, 2U);
    }
}

TEST(ParameterSetFile, HugeDeviceTextsAreCutInMessages)
{
    ParameterSet set = savedSet();
    // The model of 300,000 characters makes the other-device note, which must stay under 400
    // bytes.
    set.device.model = std::string(300'000, 'M');
    const LoadedSet loaded = loadSetText(setFileText(set), testPage(), device());
    ASSERT_TRUE(loaded.accepted()) << loaded.message;
    ASSERT_TRUE(loaded.otherDevice);
    EXPECT_LT(loaded.otherDevice->size(), 400U);
    // The shown model is cut to longestShownText characters and ends in an ellipsis.
    EXPECT_NE(loaded.otherDevice->find(std::string(longestShownText, 'M') + "\u2026"), std::string::npos);
}

TEST(ParameterSetFile, FilesTooLargeOrUnopenedAreRefusedWithoutReadingThemWhole)
{
    const vetla::test::TempFolder folder;
    const std::string large = folder.file("large.json");
    {
        std::ofstream out(large, std::ios::binary);
        // 3 * 1024 lines of 1023 spaces and a newline make 3 MiB, three times the 1024 KB limit.
        const std::string line(1023, ' ');
        for (int index = 0; index < 3 * 1024; ++index) {
            out << line << '\n';
        }
    }
    const LoadedSet tooLarge = loadSetFile(std::fopen(large.c_str(), "rb"), testPage(), device());
    EXPECT_EQ(tooLarge.refusal, Refusal::TooLarge);
    EXPECT_NE(tooLarge.message.find("larger than 1024 KB"), std::string::npos) << tooLarge.message;

    // A null file stands for a file that could not be opened and is refused as Unreadable.
    const LoadedSet unopened = loadSetFile(nullptr, testPage(), device());
    EXPECT_EQ(unopened.refusal, Refusal::Unreadable);

    const std::string good = folder.file("good.json");
    {
        std::ofstream out(good, std::ios::binary);
        out << setFileText(savedSet());
    }
    // The same way of loading accepts a good file, so the refusals above come from size and
    // opening alone.
    EXPECT_TRUE(loadSetFile(std::fopen(good.c_str(), "rb"), testPage(), device()).accepted());
}

struct GridCase {
    std::size_t parameter;
    double value;
    bool onGrid;
    std::uint16_t nearest;
    const char* shown;
};

TEST(ParameterSetFile, StepGridAndShownValues)
{
    const auto page = testPage();
    // Worked cases: for MODUS, 2.5 is halfway and nearestWord takes the word above, 3, while its
    // text rounds to even, "2"; for UsolCor_KL, (word - 127.5) * 0.062055 is never 0, so 0.0 is
    // off the grid with 128 nearest; for Z_PT1WINDUSOL, 1.0 / 0.08 = 12.5 gives 13.
    const GridCase cases[] = {
        {0, 12.3, true, 123, "12.3"}, {0, 12.34, false, 123, "12.3"}, {0, 0.1, true, 1, "0.1"},
        {1, 255.0, true, 255, "255"}, {1, 2.5, false, 3, "2"}, // halfway: the word above; the text rounds to even
        {2, 0.14, true, 7, "0.14"}, {3, -100.0, true, 0, "-100"},
        {4, 0.031027, true, 128, "0.031027"}, // the six shown decimals of word 128
        {4, -0.0310275, true, 127, "-0.031027"}, {4, 7.9120125, true, 255, "7.912013"},
        {4, 0.0, false, 128, "0.000000"}, // no word shows exactly 0
        {5, 20.4, true, 255, "20.40"}, {5, 20.32, true, 254, "20.32"},
        {5, 1.0, false, 13, "1.00"}, // halfway between 12 and 13
    };
    for (const GridCase& row : cases) {
        SCOPED_TRACE(page[row.parameter].label + " " + std::to_string(row.value));
        EXPECT_EQ(onStepGrid(page[row.parameter], row.value), row.onGrid);
        EXPECT_EQ(nearestWord(page[row.parameter], row.value), row.nearest);
        // The decimals follow the step: none for 1, one for 0.1, two for 0.02 and 0.08, six for
        // 0.062055.
        EXPECT_EQ(valueText(row.value, page[row.parameter].step), row.shown);
    }
}

TEST(ParameterSetCompare, RowsShowExactlyTheDifferencesAndTheTickedOnesArePlanned)
{
    const auto page = testPage();
    ParameterSet set = savedSet();
    // With MODUS gone from the file its row shows "not in the file" and cannot be restored.
    set.entries.erase(set.entries.begin() + 1); // MODUS not in the file
    // Row 4 has no device word, which shows as "not read"; the other words make rows 0, 3 and 5
    // differ (124 is 12.4 V, 90 is -10 %, 254 is 20.32 s) and row 2 equal.
    std::vector<std::optional<std::uint16_t>> deviceWords{124, 7, 25, 90, std::nullopt, 254};
    const auto rows = compareRows(set, page, deviceWords);
    ASSERT_EQ(rows.size(), page.size());

    struct Expected {
        const char* file;
        const char* shownOnDevice;
        bool differs;
        bool restorable;
    };
    // A row that lacks either the file value or the device value never differs and is never
    // restorable, while an equal row with both values is still restorable.
    const Expected expected[] = {
        {"12.3 V", "12.4 V", true, true},
        {"not in the file", "7", false, false},
        {"0.50 s", "0.50 s", false, true},
        {"-20 %", "-10 %", true, true},
        {"0.031027 \u0394V", "not read", false, false},
        {"20.40 s", "20.32 s", true, true},
    };
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(rows[index].name);
        EXPECT_EQ(rows[index].fileText, expected[index].file);
        EXPECT_EQ(rows[index].deviceText, expected[index].shownOnDevice);
        EXPECT_EQ(rows[index].differs, expected[index].differs);
        EXPECT_EQ(rows[index].restorable, expected[index].restorable);
    }
    // Only rows 0, 3 and 5 differ.
    EXPECT_EQ(differenceCount(rows), 3u);

    // The differing ones ticked, plus rows that cannot be restored (ignored) and one equal row.
    const std::vector<bool> ticked{true, true, true, true, true, false};
    // Rows 1 and 4 are ticked but dropped as not restorable, and row 5 is not ticked; the equal
    // row 2 is ticked and is planned, so the plan holds parameters 0, 2 and 3 in page order, with
    // the file's word and value.
    const auto plan = restorePlan(rows, ticked, page);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].parameter, 0u);
    EXPECT_EQ(plan[0].word, 123);
    EXPECT_DOUBLE_EQ(plan[0].value, 12.3);
    EXPECT_EQ(plan[1].parameter, 2u);
    EXPECT_EQ(plan[2].parameter, 3u);
    EXPECT_EQ(plan[2].word, 80);
    EXPECT_DOUBLE_EQ(plan[2].value, -20.0);
}

// The summary counts each kind of result with its own phrase in a fixed order, names a stop reason
// in brackets when one is given, and says "nothing to write" for an empty list.
TEST(ParameterSetCompare, RestoreSummaries)
{
    using enum WriteResult;
    struct Case {
        std::vector<WriteResult> results;
        std::string stopReason;
        const char* summary;
    };
    const Case cases[] = {
        {{Confirmed, Confirmed, Confirmed}, "", "Restore done: 3 confirmed."},
        {{Confirmed, Refused, Confirmed}, "", "Restore done: 2 confirmed, 1 refused by the device."},
        {{Confirmed, NotConfirmed, NotWritten, NotWritten}, "the connection ended",
            "Restore stopped (the connection ended): 1 confirmed, 1 not confirmed: read it again, 2 not written."},
        {{AcknowledgedUnread, NotWritten}, "the connection ended",
            "Restore stopped (the connection ended): 1 acknowledged, not read back, 1 not written."},
        {{Unchanged, ReadBackDiffers}, "", "Restore done: 1 already equal, 1 read back differs."},
        {{}, "", "Restore done: nothing to write."},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(restoreSummary(row.results, row.stopReason), row.summary);
    }
}

// What a restore write's result rests on: the read-back when it came, otherwise only the
// device's answer, and never the value read before the write.
TEST(ParameterSetCompare, WriteResultsFollowWhatTheDeviceAnsweredAndWhatWasReadBack)
{
    using enum WriteAnswer;
    struct Case {
        WriteAnswer answer;
        // An empty optional means no read-back came; otherwise it tells whether the read-back
        // equals the word written.
        std::optional<bool> readBackIsWritten; // nothing: no read-back came
        WriteResult result;
        bool offersRead;
    };
    // A read-back, when it came, decides between Confirmed and ReadBackDiffers, even after no
    // answer or a pending one; without it, Acknowledged gives AcknowledgedUnread and NoAnswer or
    // Pending gives NotConfirmed, the two results that offer reading again here; Refused stays
    // Refused either way.
    const Case cases[] = {
        {Acknowledged, true, WriteResult::Confirmed, false},
        {Acknowledged, false, WriteResult::ReadBackDiffers, false},
        {Acknowledged, std::nullopt, WriteResult::AcknowledgedUnread, true},
        {NoAnswer, true, WriteResult::Confirmed, false}, // the answer was lost, the write was not
        {NoAnswer, false, WriteResult::ReadBackDiffers, false},
        {NoAnswer, std::nullopt, WriteResult::NotConfirmed, true},
        {Pending, std::nullopt, WriteResult::NotConfirmed, true},
        {Pending, true, WriteResult::Confirmed, false}, // a row's "Read" after the restore
        {Refused, true, WriteResult::Refused, false},
        {Refused, std::nullopt, WriteResult::Refused, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.answer));
        // Which of the two functions is called follows only from whether a read-back came.
        const WriteResult result = row.readBackIsWritten ? resultWithReadBack(row.answer, *row.readBackIsWritten)
                                                         : resultWithoutReadBack(row.answer);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(offersReadAgain(result), row.offersRead);
    }
}

} // namespace
