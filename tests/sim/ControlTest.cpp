// korvant-sim's command line and its stdin control lines.
#include "Control.hpp"
#include "SimTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vetla::sim::test {
namespace {

// One row of the control-line table. The reply must start with "ok: " when accepted is true and
// "error: " otherwise. The effect predicate, if present, is checked on the model after the line is
// handled. The action is the reply's expected action.
struct ControlCase {
    const char* line;
    bool accepted;
    // An empty function means the row only checks the reply text and action, because the test
    // skips the predicate when it is empty.
    std::function<bool(const DeviceModel&)> effect{};
    ControlAction action = ControlAction::None;
};

// Each row runs against a fresh model, so no line sees the faults set by an earlier one. On a
// refused row, the predicate checks a field that should still hold the value a fresh model gives.
TEST(SimControl, ControlLinesChangeFaultsOrAreRefused)
{
    // A refused line is expected to leave its field unchanged. For example, "refuse 96 5", "refuse
    // 114" and "refuse off" all expect refusedRead at 185, so a line that was applied only in part
    // would fail here.
    const std::vector<ControlCase> cases{
        {"silent on", true, [](const DeviceModel& m) { return m.faults.silent; }},
        {"silent maybe", false, [](const DeviceModel& m) { return !m.faults.silent; }},
        {"delay 20000", true, [](const DeviceModel& m) { return m.faults.turnaroundDelay == 20'000; }},
        {"delay -1", false, [](const DeviceModel& m) { return m.faults.turnaroundDelay == 0; }},
        {"delay 20ms", false},
        {"pace on", true, [](const DeviceModel& m) { return m.faults.paced; }},
        {"split 18 16000", true,
            [](const DeviceModel& m) { return m.faults.splitAt == 18 && m.faults.splitPause == 16'000; }},
        {"split random 45000", true, [](const DeviceModel& m) { return m.faults.randomSplit; }},
        {"split 0 16000", false},
        {"split 18", false},
        {"spacing 2000", true, [](const DeviceModel& m) { return m.faults.byteSpacing == 2'000; }},
        {"spacing", false},
        {"badcrc 5", true, [](const DeviceModel& m) { return m.faults.badCrcEvery == 5; }},
        {"badcrc", false},
        {"wrongaddress on", true, [](const DeviceModel& m) { return m.faults.wrongAddress; }},
        {"corrupt 0.01 42", true, [](const DeviceModel& m) { return m.faults.corruptionRate == 0.01; }},
        {"corrupt 1.5", false, [](const DeviceModel& m) { return m.faults.corruptionRate == 0.0; }},
        {"exception 4", true, [](const DeviceModel& m) { return m.faults.forcedException == 4; }},
        {"exception 5", false, [](const DeviceModel& m) { return m.faults.forcedException == 0; }},
        {"refuse 96", true,
            [](const DeviceModel& m) { return m.faults.refusedRead == 96 && m.faults.refusedReadCode == 4; }},
        {"refuse 96 2", true,
            [](const DeviceModel& m) { return m.faults.refusedRead == 96 && m.faults.refusedReadCode == 2; }},
        {"refuse 96 5", false, [](const DeviceModel& m) { return m.faults.refusedRead == 185; }},
        {"refuse 114", false, [](const DeviceModel& m) { return m.faults.refusedRead == 185; }}, // write-only
        {"refuse", false},
        {"refuse off", true, [](const DeviceModel& m) { return m.faults.refusedRead == 185; }},
        {"  address   3 ", true, [](const DeviceModel& m) { return m.device().busAddress() == 3; }},
        {"address 0", false, [](const DeviceModel& m) { return m.device().busAddress() == 1; }},
        {"address 248", false},
        {"type 82", true, [](const DeviceModel& m) { return m.device().deviceType() == 82; }},
        {"set 50 480", true,
            [](const DeviceModel& m) {
                // The register is read back through the device itself, one word wide, to show that
                // "set 50 480" stored the value.
                std::array<std::uint16_t, 1> word{};
                m.device().read(50, word);
                return word[0] == 480;
            }},
        {"set 24 1", false}, // a two-register value
        {"set 50", false},
        {"set 50 65536", false},
        {"refusewrite 120", true, [](const DeviceModel& m) { return m.faults.refusedWrite == 120; }},
        {"refusewrite off", true,
            [](const DeviceModel& m) { return m.faults.refusedWrite == protocol::invalidRegisterId; }},
        {"refusewrite 185", false},
        {"dropwrite 120", true, [](const DeviceModel& m) { return m.faults.unansweredWrite == 120; }},
        {"dropwrite off", true,
            [](const DeviceModel& m) { return m.faults.unansweredWrite == protocol::invalidRegisterId; }},
        {"dropwrite 185", false},
        {"hangup", true, {}, ControlAction::Hangup},
        {"hangup 500000", true, {}, ControlAction::Hangup},
        {"hangup soon", false},
        {"cut 3", true,
            [](const DeviceModel& m) {
                // A cut given only a count is expected to carry a zero pause and no quit flag.
                return m.cutNextAnswer == AnswerCut{3, 0, false};
            }},
        {"cut 5 200000", true,
            [](const DeviceModel& m) {
                // A second number becomes the cut's pause, here 200'000, and the quit flag stays
                // false.
                return m.cutNextAnswer == AnswerCut{5, 200'000, false};
            }},
        {"cut 2 quit", true,
            [](const DeviceModel& m) {
                // The word "quit" sets the third field, and the pause stays 0.
                return m.cutNextAnswer == AnswerCut{2, 0, true};
            }},
        {"cut 0", false, [](const DeviceModel& m) { return !m.cutNextAnswer; }},
        {"cut", false},
        {"cut 3 later", false},
        {"quit", true, {}, ControlAction::Quit},
        {"reboot", false},
    };
    for (const ControlCase& row : cases) {
        SCOPED_TRACE(row.line);
        // Every row starts from default settings at the shared start time, so the model is built
        // inside the loop.
        DeviceModel model(DeviceSettings{}, start);
        const ControlReply reply = handleControlLine(model, row.line);
        // rfind with position 0 only matches at the front, so this acts as a starts-with test on
        // the reply.
        EXPECT_EQ(reply.text.rfind(row.accepted ? "ok: " : "error: ", 0), 0u) << reply.text;
        // The action is compared on every row, so rows that leave it out must get
        // ControlAction::None back.
        EXPECT_EQ(reply.action, row.action);
        if (row.effect) {
            EXPECT_TRUE(row.effect(model));
        }
    }
}

// Normal must undo every fault the control lines can set, including the pending cut.
TEST(SimControl, NormalClearsEveryFaultAndHelpListsTheCommands)
{
    DeviceModel model(DeviceSettings{}, start);
    // One line per kind of fault. Their replies are ignored here because the previous test checks
    // them.
    for (const char* line : {"silent on", "delay 5", "pace on", "badcrc 2", "wrongaddress on", "corrupt 0.5",
             "exception 2", "refuse 96 3", "refusewrite 120", "dropwrite 120", "cut 4", "split 3 1000", "spacing 10"}) {
        handleControlLine(model, line);
    }
    // This confirms that the faults really moved away from the defaults, so the equality after
    // "normal" is not passing by chance.
    EXPECT_NE(model.faults, FaultSettings{});
    EXPECT_EQ(handleControlLine(model, "normal").text, "ok: all faults off");
    EXPECT_EQ(model.faults, FaultSettings{});
    // cutNextAnswer sits outside FaultSettings, so it needs its own check that "normal" cleared
    // it.
    EXPECT_FALSE(model.cutNextAnswer);
    const std::string help = handleControlLine(model, "help").text;
    // Help is only searched for each name as a substring. Names left out of this list, such as
    // split, spacing or type, are not required.
    for (const char* command : {"silent", "delay", "pace", "badcrc", "wrongaddress", "corrupt", "exception", "refuse",
             "refusewrite", "dropwrite", "hangup", "cut", "address", "set", "normal"}) {
        EXPECT_NE(help.find(command), std::string::npos) << command;
    }
}

// With a refused write, the device still answers, but the register keeps its old value.
TEST(SimControl, ARefusedRegisterAnswersWritesWithAnExceptionAndKeepsItsValue)
{
    DeviceModel model(DeviceSettings{}, start);
    // Register 50 starts at 480, so a kept value can be told apart from the 500 being written.
    handleControlLine(model, "set 50 480");
    handleControlLine(model, "refusewrite 120");
    // Write 500 to register id 120 (40407), which stores into id 50 (40297).
    const Bytes write = writeRequest(40407, 500);
    // With the refusal on, the answer must be this exact frame, not an echo of the write.
    EXPECT_EQ(exchange(model, write, start), frameOf({0x90, 0x01, 0x03})); // this device counts the code
    std::array<std::uint16_t, 1> word{};
    model.device().read(50, word);
    EXPECT_EQ(word[0], 480);
    // Once the refusal is lifted, the same request is sent again at a later time.
    handleControlLine(model, "refusewrite off");
    // The answer now echoes the write, and the stored word changes to 500.
    EXPECT_EQ(exchange(model, write, start + 10), frameOf({0x10, 0x9D, 0xD7, 0x00, 0x01}));
    model.device().read(50, word);
    EXPECT_EQ(word[0], 500);
}

// dropwrite still applies the write but sends nothing back.
TEST(SimControl, AnUnansweredWriteIsCarriedOutWithoutAnAnswer)
{
    DeviceModel model(DeviceSettings{}, start);
    handleControlLine(model, "set 50 480");
    handleControlLine(model, "dropwrite 120");
    // The exchange returns no bytes, yet the read below shows the value went from 480 to 500.
    EXPECT_TRUE(exchange(model, writeRequest(40407, 500), start).empty());
    std::array<std::uint16_t, 1> word{};
    model.device().read(50, word);
    EXPECT_EQ(word[0], 500);
}

// After "address 3", the device answers only at address 3 and no longer at the default address 1.
TEST(SimControl, AddressChangeMovesTheDeviceOnTheBus)
{
    DeviceModel model(DeviceSettings{}, start);
    handleControlLine(model, "address 3");
    // This request goes to address 1, which no longer matches, so it gets no answer.
    EXPECT_TRUE(exchange(model, readRequest(40072, 1, 1), start).empty());
    // This request goes to address 3, and the answer frame is built for address 3 as well.
    EXPECT_EQ(exchange(model, readRequest(40068, 1, 3), start + 10), frameOf({0x03, 2, 0x00, 0x03}, 3));
}

// One command-line case, with the arguments after the program name and whether parsing must
// succeed.
struct OptionsCase {
    std::vector<std::string_view> args;
    bool valid;
};

TEST(SimOptions, CommandLineIsParsedStrictly)
{
    // These cases test the limits one at a time. A 16-character version is accepted and a
    // 17-character one refused, and a 33-character manufacturer is refused. A pin must give
    // exactly as many decimal words as its register is wide.
    const std::vector<OptionsCase> cases{
        {{}, true},
        {{"--address", "7", "--type", "82", "--serial", "SN42"}, true},
        {{"--address", "0"}, false},
        {{"--address", "248"}, false},
        {{"--address"}, false},
        {{"--type", "65536"}, false},
        {{"--version", "12345678901234567"}, false},
        {{"--version", "1234567890123456"}, true},
        {{"--manufacturer", std::string_view("123456789012345678901234567890123")}, false},
        {{"--delay", "20000", "--pace", "--badcrc", "5", "--wrong-address", "--corrupt", "0.01", "--seed", "42",
             "--exception", "4", "--silent"},
            true},
        {{"--exception", "0"}, false},
        {{"--corrupt", "2"}, false},
        {{"--refuse", "96"}, true},
        {{"--refuse", "96=2"}, true},
        {{"--refuse", "96=0"}, false},
        {{"--refuse", "114"}, false},
        {{"--refuse"}, false},
        {{"--link", "/tmp/port", "--log", "/tmp/log", "--exit-on-eof"}, true},
        {{"--link", ""}, false},
        {{"--bogus"}, false},
        {{"-x"}, false},
        {{"address", "3"}, false},
        {{"--pin", "14=65535", "--pin", "24=1,0"}, true},
        {{"--pin", "14"}, false},       // no words
        {{"--pin", "14=1,2"}, false},   // one register, two words
        {{"--pin", "24=1"}, false},     // two registers, one word
        {{"--pin", "24=1,2,3"}, false}, // two registers, three words
        {{"--pin", "14=65536"}, false}, // not a word
        {{"--pin", "0=1"}, false},      // a text of sixteen registers
        {{"--pin", "185=1"}, false},    // no register
        {{"--pin", "114=1"}, false},    // write-only
        {{"--pin", "14=0x10"}, false},  // decimal only
        {{"--split", "18,16000", "--byte-spacing", "2000"}, true},
        {{"--split", "random,45000"}, true},
        {{"--split", "0,16000"}, false},
        {{"--split", "256,16000"}, false},
        {{"--split", "18"}, false},
        {{"--split", "18,"}, false},
        {{"--split", "any,1"}, false},
        {{"--byte-spacing", "1000001"}, false},
    };
    // Each case is parsed on its own, and the arguments are printed in the trace so a failing row
    // can be identified.
    for (const OptionsCase& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        const ParsedOptions parsed = parseOptions(row.args);
        // On success, options must be set and the error text empty. On failure, the reverse must
        // hold, so a refusal always comes with a message.
        EXPECT_EQ(parsed.options.has_value(), row.valid) << parsed.error;
        EXPECT_EQ(parsed.error.empty(), row.valid);
    }
}

// Values parsed from the command line must land in the right fields of the device and fault
// settings.
TEST(SimOptions, ValuesReachTheSettings)
{
    const std::vector<std::string_view> args{"--address", "7", "--type", "5", "--model", "VX-3000", "--delay", "1500",
        "--pace", "--day-length", "60", "--exit-on-eof", "--pin", "30=200", "--pin", "60=1,2", "--refuse", "99=2"};
    const ParsedOptions parsed = parseOptions(args);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->device.busAddress, 7);
    // "--type 5" is expected to equal windDeviceType.
    EXPECT_EQ(parsed.options->device.deviceType, windDeviceType);
    EXPECT_EQ(parsed.options->device.identification.model, "VX-3000");
    // No manufacturer was given, so the default text stays in place.
    EXPECT_EQ(parsed.options->device.identification.manufacturer, "Vetla Energy");
    EXPECT_EQ(parsed.options->faults.turnaroundDelay, 1500);
    EXPECT_TRUE(parsed.options->faults.paced);
    // The day length is multiplied by 1'000'000, so 60 becomes 60'000'000.
    EXPECT_EQ(parsed.options->device.dayLength, 60'000'000);
    EXPECT_TRUE(parsed.options->exitOnEof);
    EXPECT_EQ(parsed.options->faults.refusedRead, 99);
    EXPECT_EQ(parsed.options->faults.refusedReadCode, 2);
    // A one-register pin is stored with a zero second word, giving {200, 0}, while a two-register
    // pin keeps both words, giving {1, 2}.
    EXPECT_EQ(parsed.options->device.pinned, (std::vector<PinnedRegister>{{30, {200, 0}}, {60, {1, 2}}}));
}

// Both forms of --split are parsed: a fixed byte position, and "random" with its pause.
TEST(SimOptions, SplitsAndByteSpacingReachTheFaults)
{
    const std::vector<std::string_view> fixed{"--split", "18,16000", "--byte-spacing", "2000"};
    const ParsedOptions parsed = parseOptions(fixed);
    ASSERT_TRUE(parsed.options);
    // "18,16000" puts 18 into splitAt, puts 16000 into splitPause, and leaves randomSplit off.
    EXPECT_EQ(parsed.options->faults.splitAt, 18u);
    EXPECT_FALSE(parsed.options->faults.randomSplit);
    EXPECT_EQ(parsed.options->faults.splitPause, 16'000);
    EXPECT_EQ(parsed.options->faults.byteSpacing, 2'000);

    const std::vector<std::string_view> random{"--split", "random,45000"};
    const ParsedOptions drawn = parseOptions(random);
    ASSERT_TRUE(drawn.options);
    // "random" turns randomSplit on and still takes the number after the comma as the pause.
    EXPECT_TRUE(drawn.options->faults.randomSplit);
    EXPECT_EQ(drawn.options->faults.splitPause, 45'000);
}

} // namespace
} // namespace vetla::sim::test
