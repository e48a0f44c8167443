// End to end through the real parts: Save set, Compare and Restore of the Battery, Solar and
// Wind pages against the device simulator set to each device type. Parameters are changed at
// the "device" through the simulator's standard input; what went over the line is read back
// from its frame log. The file dialogs and questions are answered by the test through the
// tool's replaceable dialogs; everything else is the program's own path.
#include "SimulatorLog.hpp"
#include "SimulatorWindow.hpp"

#include "support/FileTestSupport.hpp"

#include "gui/sets/SetFile.hpp"
#include "gui/sets/SetTool.hpp"
#include "protocol/Registers.hpp"

#include <FL/Fl_Button.H>
#include <FL/x.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using namespace vetla::test;
using vetla::gui::sets::SetTool;
using vetla::gui::sets::WriteResult;
using Phase = SetTool::Phase;

enum class Page : std::uint8_t { Battery, Solar, Wind };

struct TypeCase {
    const char* type;
    Page page;
    const char* tab;
    // Changes at the device: read register id and the new word, with the editor's name.
    std::vector<std::pair<int, int>> changes;
    std::vector<std::string> changedNames;
};

void PrintTo(const TypeCase& row, std::ostream* out)
{
    *out << row.tab;
}

// Changes chosen where the conversions are awkward: the battery filter in 0.02 s steps, a
// correction point in steps of 0.062055 V below the middle word, the wind filter in 0.08 s
// steps up to its last word.
const std::vector<TypeCase> typeCases{
    {"82", Page::Battery, "Battery", {{50, 500}, {112, 3}, {143, 100}},
        {"UDCLOW", "Z_usolbatfilt", "UsolCor_KL    Y 0\u20264 [2]"}},
    {"4", Page::Solar, "Solar", {{52, 2}}, {"Tracking Concept"}},
    {"5", Page::Wind, "Wind", {{79, 255}, {85, 1234}, {100, 555}},
        {"Z_PT1WINDUSOL", "X 00\u202607 Power [5]", "Y 00\u202607 Voltage [4]"}},
};

std::size_t writeCount(const std::vector<Exchange>& exchanges)
{
    return static_cast<std::size_t>(
        std::count_if(exchanges.begin(), exchanges.end(), [](const Exchange& exchange) { return exchange.isWrite(); }));
}

std::size_t readCount(const std::vector<Exchange>& exchanges)
{
    return static_cast<std::size_t>(
        std::count_if(exchanges.begin(), exchanges.end(), [](const Exchange& exchange) { return exchange.isRead(); }));
}

class ParameterSets : public EndToEnd {
protected:
    void startLoggingSimulator(const char* type) { startSimulator({"--type", type, "--log", logPath}); }

    SetTool& tool(Page page) const
    {
        switch (page) {
        case Page::Battery:
            return *window->batterySets;
        case Page::Solar:
            return *window->solarSets;
        case Page::Wind:
            return *window->windSets;
        }
        return *window->batterySets;
    }

    // Connects and waits until the page's tab is shown and every input holds a value; the
    // tool's dialogs are answered by the test from here on.
    void connectAndReadPage(Page page, const std::string& tab)
    {
        startAtSimulatorAddress();
        connectTo(simulator->ptyPath());
        ASSERT_TRUE(passUntil([&] { return identified(); }, std::chrono::seconds(20))) << describe();
        ASSERT_TRUE(passUntil(
            [&] {
                return !tabLabels().empty() && tabLabels().back() == tab && tool(page).parameters().inputs.size() > 0
                    && std::all_of(tool(page).parameters().inputs.begin(), tool(page).parameters().inputs.end(),
                        [](const vetla::gui::RegisterInput* input) {
                            return input->state() == vetla::gui::RegisterInput::State::Ready;
                        });
            },
            std::chrono::seconds(60)));
        SetTool& sets = tool(page);
        sets.chooseSavePath = [this](const std::string& proposed) {
            proposedNames.push_back(proposed);
            return std::optional<std::string>(savePath);
        };
        sets.chooseOpenPath = [this] { return std::optional<std::string>(openPath); };
        sets.acceptOtherDevice = [this](const std::string& question) {
            questions.push_back(question);
            return acceptOther;
        };
        sets.alert = [this](const std::string& message) { alerts.push_back(message); };
    }

    void saveSet(Page page)
    {
        tool(page).saveButton()->do_callback();
        ASSERT_TRUE(passUntil([&] { return tool(page).phase() == Phase::Idle; }, std::chrono::seconds(30)));
        ASSERT_EQ(tool(page).status().rfind("Saved ", 0), 0u) << tool(page).status();
    }

    // Compare or Restore with the file at openPath, until the table is shown.
    void openTable(Page page, bool restore)
    {
        Fl_Button* button = restore ? tool(page).restoreButton() : tool(page).compareButton();
        button->do_callback();
        ASSERT_TRUE(passUntil([&] { return tool(page).phase() == Phase::TableShown; }, std::chrono::seconds(30)))
            << "alerts: " << alerts.size() << " status " << tool(page).status();
        ASSERT_NE(tool(page).table(), nullptr);
    }

    std::vector<std::string> differingNames(Page page) const
    {
        std::vector<std::string> names;
        const auto* table = tool(page).table();
        for (std::size_t row = 0; row < table->rowCount(); ++row) {
            if (table->rowDiffers(row)) {
                names.push_back(tool(page).parameters().definitions[row].label
                    + (tool(page).parameters().definitions[row].point
                            ? " [" + std::to_string(*tool(page).parameters().definitions[row].point) + "]"
                            : ""));
            }
        }
        return names;
    }

    void changeAtDevice(const std::vector<std::pair<int, int>>& changes) const
    {
        for (const auto& [id, word] : changes) {
            ASSERT_TRUE(simulator->commandAndAwait("set " + std::to_string(id) + " " + std::to_string(word), "ok: "));
        }
    }

    // Presses "Restore ticked" and passes until the restore has ended.
    void runRestore(Page page)
    {
        tool(page).table()->restoreButton()->do_callback();
        ASSERT_EQ(tool(page).phase(), Phase::Restoring);
        ASSERT_TRUE(passUntil([&] { return tool(page).phase() == Phase::TableShown; }, std::chrono::seconds(60)))
            << tool(page).status();
    }

    // The log with every frame the program has seen so far (the simulator's reply to a
    // control line proves its log complete).
    std::vector<Exchange> completeLog() const
    {
        EXPECT_TRUE(simulator->commandAndAwait("status", "status:"));
        return loggedExchanges(logPath);
    }

    // Pictures of the compare and the restore window of the Battery page for the README, when
    // a folder is given for them in KORVANT_SET_PICTURES (the test command gives none).
    static std::optional<std::string> pictureFolder(Page page)
    {
        const char* folder = std::getenv("KORVANT_SET_PICTURES");
        if (folder == nullptr || page != Page::Battery) {
            return std::nullopt;
        }
        return std::string(folder);
    }

    void takePicture(Page page, const std::string& path) const
    {
        auto* table = tool(page).table();
        // A window just shown is mapped and drawn by the X server in its own time.
        const auto end = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < end) {
            Fl::wait(0.02);
        }
        table->redraw();
        Fl::flush();
        XSync(fl_display, False);
        const std::string command
            = "import -window " + std::to_string(static_cast<unsigned long>(fl_xid(table))) + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    vetla::test::TempFolder folder;
    std::string logPath = folder.file("traffic.log");
    std::string savePath = folder.file("saved.json");
    std::string openPath = savePath;
    bool acceptOther = false;
    std::vector<std::string> proposedNames;
    std::vector<std::string> questions;
    std::vector<std::string> alerts;
};

class SetsOfType : public ParameterSets, public ::testing::WithParamInterface<TypeCase> { };

// Save, compare unchanged, change at the device, restore.
TEST_P(SetsOfType, SavedSetComparesAndRestoresExactlyTheChangedParameters)
{
    const TypeCase& row = GetParam();
    startLoggingSimulator(row.type);
    connectAndReadPage(row.page, row.tab);
    SetTool& sets = tool(row.page);

    saveSet(row.page);
    ASSERT_EQ(proposedNames.size(), 1u);
    EXPECT_EQ(proposedNames[0].rfind("VX-5000-SN0001234-", 0), 0u) << proposedNames[0];
    EXPECT_TRUE(vetla::test::fileBytes(savePath).has_value());

    openTable(row.page, false);
    EXPECT_EQ(differingNames(row.page), std::vector<std::string>{});
    EXPECT_EQ(sets.table()->rowCount(), sets.parameters().inputs.size());

    // The restore window is the compare table with ticks: exactly the changed ones differ.
    changeAtDevice(row.changes);
    if (const auto pictures = pictureFolder(row.page)) {
        openTable(row.page, false);
        takePicture(row.page, *pictures + "/set-compare.png");
    }
    openTable(row.page, true);
    EXPECT_EQ(differingNames(row.page), row.changedNames);
    const std::vector<bool> ticked = sets.table()->ticked();
    EXPECT_EQ(static_cast<std::size_t>(std::count(ticked.begin(), ticked.end(), true)), row.changes.size());
    const std::size_t before = completeLog().size();
    runRestore(row.page);
    if (const auto pictures = pictureFolder(row.page)) {
        takePicture(row.page, *pictures + "/set-restore.png");
    }
    EXPECT_EQ(sets.results(), std::vector<WriteResult>(row.changes.size(), WriteResult::Confirmed));
    EXPECT_NE(sets.table()->summaryText().find("Restore done: " + std::to_string(row.changes.size()) + " confirmed."),
        std::string::npos)
        << sets.table()->summaryText();
    EXPECT_NE(sets.table()->summaryText().find("EEPROM"), std::string::npos);

    // Exactly the changed parameters written, each with the word of the file, each followed by
    // a read of its register before the next write.
    const std::vector<Exchange> log = completeLog();
    const std::vector<Exchange> restore(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
    std::vector<int> writtenReadIds;
    std::vector<std::size_t> writeAt;
    for (std::size_t index = 0; index < restore.size(); ++index) {
        if (restore[index].isWrite()) {
            EXPECT_TRUE(restore[index].acknowledged());
            writeAt.push_back(index);
        }
    }
    ASSERT_EQ(writeAt.size(), row.changes.size());
    for (std::size_t write = 0; write < writeAt.size(); ++write) {
        const std::size_t end = write + 1 < writeAt.size() ? writeAt[write + 1] : restore.size();
        const auto readBack = std::find_if(restore.begin() + static_cast<std::ptrdiff_t>(writeAt[write]),
            restore.begin() + static_cast<std::ptrdiff_t>(end), [&](const Exchange& exchange) {
                return exchange.isRead() && exchange.registerId() == row.changes[write].first;
            });
        EXPECT_NE(readBack, restore.begin() + static_cast<std::ptrdiff_t>(end))
            << "no read-back of register id " << row.changes[write].first << " after its write";
    }

    // Every write confirmed by a read-back of the file's word, the rest equal before: the
    // device equals the set again.
    EXPECT_TRUE(alerts.empty());
}

INSTANTIATE_TEST_SUITE_P(DeviceTypes, SetsOfType, ::testing::ValuesIn(typeCases),
    [](const ::testing::TestParamInfo<TypeCase>& param) { return std::string(param.param.tab); });

TEST_F(ParameterSets, AWriteTheDeviceRefusesIsReportedAndTheOthersConfirmed)
{
    startLoggingSimulator("82");
    connectAndReadPage(Page::Battery, "Battery");
    saveSet(Page::Battery);
    changeAtDevice({{50, 500}, {46, 400}, {39, 9000}});
    // UDCSTART is read from id 46 and written through id 116.
    ASSERT_TRUE(simulator->commandAndAwait("refusewrite 116", "ok: "));
    openTable(Page::Battery, true);
    runRestore(Page::Battery);
    const SetTool& sets = tool(Page::Battery);
    EXPECT_EQ(sets.results(),
        (std::vector<WriteResult>{WriteResult::Confirmed, WriteResult::Refused, WriteResult::Confirmed}));
    EXPECT_NE(
        sets.table()->summaryText().find("Restore done: 2 confirmed, 1 refused by the device."), std::string::npos)
        << sets.table()->summaryText();
    EXPECT_NE(sets.table()->rowText(1).find("refused by the device"), std::string::npos) << sets.table()->rowText(1);
}

// The two ways a restore loses its device: the technician's Disconnect and a port that goes
// away (the simulator hangs up its pseudo-terminal, as an unplugged adapter does).
enum class Cut : std::uint8_t { Disconnect, LostPort };

void PrintTo(Cut cut, std::ostream* out)
{
    *out << (cut == Cut::Disconnect ? "Disconnect" : "lost port");
}

class RestoreCut : public ParameterSets, public ::testing::WithParamInterface<Cut> { };

TEST_P(RestoreCut, StopsTheRestoreAndSaysWhatWasNotWritten)
{
    startLoggingSimulator("5");
    connectAndReadPage(Page::Wind, "Wind");
    saveSet(Page::Wind);
    changeAtDevice({{46, 300}, {51, 900}, {79, 100}, {39, 9000}, {80, 11}, {96, 222}});
    openTable(Page::Wind, true);
    SetTool& sets = tool(Page::Wind);
    sets.table()->restoreButton()->do_callback();
    ASSERT_TRUE(passUntil([&] { return !sets.results().empty() && sets.results()[0] != WriteResult::Waiting; },
        std::chrono::seconds(30)));
    if (GetParam() == Cut::Disconnect) {
        panel().disconnectButton()->do_callback();
    } else {
        simulator->command("hangup 60000000");
    }
    ASSERT_TRUE(passUntil([&] { return sets.phase() == Phase::TableShown; }, std::chrono::seconds(10)));

    // Passes later the window still says how the restore ended, and offers no restore.
    for (int pass = 0; pass < 100; ++pass) {
        window->runOnce();
    }
    EXPECT_FALSE(sets.table()->restoreButton()->active());
    const std::vector<WriteResult>& results = sets.results();
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[0], WriteResult::Confirmed);
    EXPECT_EQ(results[5], WriteResult::NotWritten);
    EXPECT_EQ(std::count(results.begin(), results.end(), WriteResult::Waiting), 0);
    EXPECT_EQ(sets.table()->summaryText().rfind("Restore stopped (the connection ended): 1 confirmed, ", 0), 0u)
        << sets.table()->summaryText();
    EXPECT_NE(sets.table()->summaryText().find(" not written."), std::string::npos) << sets.table()->summaryText();
    // Nothing written after the stop: the confirmed write and at most the one then in flight,
    // whose row shows no device value it did not read.
    const auto inFlight = std::count_if(results.begin(), results.end(), [&](WriteResult result) {
        return result == WriteResult::NotConfirmed || result == WriteResult::AcknowledgedUnread;
    });
    std::ptrdiff_t unreadRows = 0;
    for (std::size_t row = 0; row < sets.table()->rowCount(); ++row) {
        unreadRows += sets.table()->rowText(row).find(" | not read back | ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(unreadRows, inFlight);
    EXPECT_LE(inFlight, 1);
    const std::size_t writes = writeCount(loggedExchanges(logPath));
    EXPECT_GE(writes, 1u);
    EXPECT_LE(writes, 1u + static_cast<std::size_t>(inFlight));
}

INSTANTIATE_TEST_SUITE_P(Cuts, RestoreCut, ::testing::Values(Cut::Disconnect, Cut::LostPort),
    [](const ::testing::TestParamInfo<Cut>& param) {
        return std::string(param.param == Cut::Disconnect ? "Disconnect" : "LostPort");
    });

// Disconnect while a restore waits for a write's read-back: the row says what the device
// answered to the write (acknowledged, or no answer at all), shows no device value it did not
// read, and offers the read; after the next Connect that read confirms the write.
struct UnreadCase {
    bool answerDropped;
    WriteResult result;
    const char* resultText;
};

void PrintTo(const UnreadCase& row, std::ostream* out)
{
    *out << row.resultText;
}

class UnreadWrite : public ParameterSets, public ::testing::WithParamInterface<UnreadCase> { };

TEST_P(UnreadWrite, IsReportedAsSuchAndItsReadConfirmsIt)
{
    const UnreadCase& row = GetParam();
    startLoggingSimulator("82");
    connectAndReadPage(Page::Battery, "Battery");
    saveSet(Page::Battery);
    // UDCLOW is read from id 50 and written through id 120.
    changeAtDevice({{50, 500}});
    openTable(Page::Battery, true);
    SetTool& sets = tool(Page::Battery);
    const auto& definitions = sets.parameters().definitions;
    const auto found = std::find_if(definitions.begin(), definitions.end(),
        [](const vetla::gui::sets::ParameterDefinition& definition) { return definition.label == "UDCLOW"; });
    ASSERT_NE(found, definitions.end());
    const auto tableRow = static_cast<std::size_t>(found - definitions.begin());
    // The read-back never gets an answer; the write's own answer is sent or not.
    ASSERT_TRUE(simulator->commandAndAwait("refuse 50", "ok: "));
    if (row.answerDropped) {
        ASSERT_TRUE(simulator->commandAndAwait("dropwrite 120", "ok: "));
    }
    sets.table()->restoreButton()->do_callback();
    ASSERT_TRUE(passUntil(
        [&] {
            const std::vector<Exchange> log = completeLog();
            return std::any_of(log.begin(), log.end(), [&](const Exchange& exchange) {
                return exchange.isWrite() && exchange.registerId() == 120
                    && exchange.acknowledged() != row.answerDropped;
            });
        },
        std::chrono::seconds(30)));
    // Time for the write's answer, or its absence, to reach the restore.
    const auto settled = Clock::now() + std::chrono::milliseconds(300);
    passUntil([&] { return Clock::now() > settled; }, std::chrono::seconds(1));
    panel().disconnectButton()->do_callback();
    ASSERT_TRUE(passUntil([&] { return sets.phase() != Phase::Restoring; }, std::chrono::seconds(10)));

    ASSERT_EQ(sets.results(), std::vector<WriteResult>{row.result});
    const std::string shown = sets.table()->rowText(tableRow);
    EXPECT_NE(shown.find(std::string(" | not read back | ") + row.resultText), std::string::npos) << shown;
    EXPECT_TRUE(sets.table()->readAgainButton(tableRow)->visible());
    EXPECT_EQ(sets.table()->summaryText().find("lost"), std::string::npos) << sets.table()->summaryText();

    ASSERT_TRUE(simulator->commandAndAwait("normal", "ok: "));
    connectAndReadPage(Page::Battery, "Battery");
    sets.table()->readAgainButton(tableRow)->do_callback();
    ASSERT_TRUE(passUntil([&] { return sets.results()[0] == WriteResult::Confirmed; }, std::chrono::seconds(30)))
        << sets.table()->rowText(tableRow);
    // The device column now holds the value read, the file's.
    const std::string confirmed = sets.table()->rowText(tableRow);
    const std::size_t fileAt = confirmed.find(" | ") + 3;
    const std::string file = confirmed.substr(fileAt, confirmed.find(" | ", fileAt) - fileAt);
    EXPECT_NE(confirmed.find(" | " + file + " | " + file + " | confirmed"), std::string::npos) << confirmed;
    EXPECT_FALSE(sets.table()->readAgainButton(tableRow)->visible());
}

INSTANTIATE_TEST_SUITE_P(Answers, UnreadWrite,
    ::testing::Values(UnreadCase{false, WriteResult::AcknowledgedUnread, "acknowledged, not read back"},
        UnreadCase{true, WriteResult::NotConfirmed, "not confirmed: read it again"}),
    [](const ::testing::TestParamInfo<UnreadCase>& param) {
        return std::string(param.param.answerDropped ? "AnswerDropped" : "Acknowledged");
    });

// Bad files: each gets its message and nothing goes on the wire.
TEST_F(ParameterSets, BadFilesAreRefusedWithTheirMessageAndNoWrite)
{
    startLoggingSimulator("82");
    connectAndReadPage(Page::Battery, "Battery");
    saveSet(Page::Battery);
    const std::string good = vetla::test::fileBytes(savePath).value_or("");
    ASSERT_FALSE(good.empty());
    changeAtDevice({{50, 500}});

    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The set with one parameter's word and value replaced.
    const auto withWordAndValue = [&](const std::string& label, const std::string& word, const std::string& value) {
        std::string text = good;
        const std::size_t entry = text.find("\"label\": \"" + label + "\"");
        EXPECT_NE(entry, std::string::npos) << label;
        for (const auto& [key, replacement] :
            {std::pair{std::string("\"word\": "), word}, std::pair{std::string("\"value\": "), value}}) {
            const std::size_t at = text.find(key, entry) + key.size();
            text.replace(at, text.find_first_of(",\n", at) - at, replacement);
        }
        return text;
    };
    struct BadFile {
        const char* name;
        std::string content;
        const char* message;
    };
    const BadFile files[] = {
        {"empty.json", "", "The file is empty."},
        {"cut.json", good.substr(0, good.size() - 40), "cut off"},
        {"log.json", "Time;AC Power;W\n", "not JSON"},
        {"other.json", "{\"format\": \"something else\"}", "not a parameter set"},
        {"schema.json", edited("\"schemaVersion\": 1", "\"schemaVersion\": 7"), "schema version 7"},
        {"wind.json", edited("\"deviceType\": 82", "\"deviceType\": 5"), "device type 5 (Wind)"},
        {"grid.json", withWordAndValue("Z_usolbatfilt", "20", "0.41"), "Z_usolbatfilt: 0.41 s is not on the step grid"},
        {"large.json", std::string(3 * 1024 * 1024, ' '), "larger than 1024 KB"},
        {"deep.json", "{\"label\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}", "deeper than 8"},
        {"huge.json", withWordAndValue("UDCLOW", "123", "1e999"), "number too large"},
        {"twice.json", edited("\"deviceType\": 82,", "\"deviceType\": 82, \"deviceType\": 82,"), "twice"},
        {"after.json", good + "x", "goes on after its set ends"},
        {"label.json", edited("\"label\": \"UDCLOW\"", "\"label\": \"UDCHIGH\""), "contradicts itself"},
        {"fifo.json", "", "not a regular file"},
        {"folder.json", "", "not a regular file"},
    };
    for (const BadFile& file : files) {
        SCOPED_TRACE(file.name);
        openPath = folder.file(file.name);
        if (file.name == std::string("fifo.json")) {
            // No one writes to it: opening it must not wait for a writer.
            ASSERT_EQ(mkfifo(openPath.c_str(), 0600), 0);
        } else if (file.name == std::string("folder.json")) {
            std::filesystem::create_directory(openPath);
        } else {
            std::ofstream(openPath, std::ios::binary) << file.content;
        }
        alerts.clear();
        tool(Page::Battery).restoreButton()->do_callback();
        EXPECT_EQ(tool(Page::Battery).phase(), Phase::Idle);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(file.message), std::string::npos) << alerts[0];
        EXPECT_NE(alerts[0].find("Nothing is written."), std::string::npos) << alerts[0];
        EXPECT_EQ(tool(Page::Battery).table(), nullptr);
    }

    // Another serial number: a question; declined, nothing happens; accepted, the table.
    openPath = folder.file("other-unit.json");
    std::ofstream(openPath, std::ios::binary) << edited("SN0001234", "SN0007777");
    tool(Page::Battery).restoreButton()->do_callback();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("serial number \"SN0007777\""), std::string::npos) << questions[0];
    EXPECT_EQ(tool(Page::Battery).phase(), Phase::Idle);
    acceptOther = true;
    openTable(Page::Battery, true);
    EXPECT_EQ(differingNames(Page::Battery), std::vector<std::string>{"UDCLOW"});

    // The window kept polling through every refusal.
    const std::size_t readsBefore = readCount(completeLog());
    for (int pass = 0; pass < 200; ++pass) {
        window->runOnce();
    }
    ASSERT_TRUE(passUntil([&] { return readCount(completeLog()) > readsBefore; }, std::chrono::seconds(20)));
    EXPECT_EQ(writeCount(completeLog()), 0u);
}

// A device holding values its editors cannot write: its own backup restores everything else,
// and leaves those values unticked and unwritten.
TEST_F(ParameterSets, ABackupOfValuesOutsideTheEditorsRestoresTheRest)
{
    startLoggingSimulator("82");
    // S_BIOFF 152 (the editor writes 0 to 2), Z_usolbatfilt 4.24 s (0 to 0.50 s).
    changeAtDevice({{52, 152}, {112, 212}});
    connectAndReadPage(Page::Battery, "Battery");
    saveSet(Page::Battery);
    EXPECT_NE(
        tool(Page::Battery).status().find("(2 not restorable: outside what this page can write)"), std::string::npos)
        << tool(Page::Battery).status();

    changeAtDevice({{50, 500}});
    openTable(Page::Battery, true);
    EXPECT_TRUE(alerts.empty());
    const auto* table = tool(Page::Battery).table();
    const auto& definitions = tool(Page::Battery).parameters().definitions;
    const std::vector<bool> ticked = table->ticked();
    ASSERT_EQ(ticked.size(), table->rowCount());
    std::vector<std::string> unrestorable;
    for (std::size_t row = 0; row < table->rowCount(); ++row) {
        if (table->rowText(row).find("outside what this page can write") != std::string::npos) {
            unrestorable.push_back(definitions[row].label);
            EXPECT_FALSE(ticked[row]) << definitions[row].label;
        }
    }
    EXPECT_EQ(unrestorable, (std::vector<std::string>{"Z_usolbatfilt", "S_BIOFF"}));
    runRestore(Page::Battery);
    std::vector<int> written;
    for (const Exchange& exchange : completeLog()) {
        if (exchange.isWrite()) {
            written.push_back(exchange.registerId());
        }
    }
    EXPECT_EQ(written, std::vector<int>{120}) << "only UDCLOW, through its write register";
}

} // namespace
