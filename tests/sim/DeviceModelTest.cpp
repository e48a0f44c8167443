// The simulated converter in-process, with a fake clock: the frames it answers and how, the
// register catalogue as the device sees it, commands, live values and faults.
#include "SimTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace vetla::sim::test {
namespace {

// One row of the table the answer test walks; when check is set it decides the row and expected
// stays empty, otherwise the answer must equal expected byte for byte.
struct AnswerCase {
    const char* name;
    Bytes request;
    Bytes expected;                            // exact answer frame, or empty: see check
    std::function<bool(const Bytes&)> check{}; // property of the answer when not exact
};

// A vendor answer: function, count byte, then the count's bytes, within the decoder's ranges.
bool vendorShape(const Bytes& answer, std::uint8_t function, std::uint8_t count)
{
    // A vendor answer is address, function, count byte, the count's data bytes and two CRC bytes,
    // so count 19 means a 24-byte frame; the size is checked first, so the later index checks on a
    // stay in range.
    return answer.size() == std::size_t{count} + 5 && answer[1] == function && answer[2] == count && crcMatches(answer);
}

// Inclusive at both ends: between(3, 1, 3) holds.
bool between(std::uint8_t value, std::uint8_t lowest, std::uint8_t highest)
{
    return value >= lowest && value <= highest;
}

// Lays the text into 2 * registers bytes and pads with zeros, so "1.0.0" over 8 registers gives
// its 5 characters followed by 11 zero bytes.
Bytes textWords(const std::string& text, std::size_t registers)
{
    Bytes bytes(2 * registers, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

// The exact answer the model gives device 1 for a register read: function 0x03, a byte count equal
// to the data's size narrowed to 8 bits, the data, then the CRC.
Bytes readAnswer(const Bytes& data)
{
    Bytes bytes{1, 0x03, static_cast<std::uint8_t>(data.size())};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return withCrc(bytes);
}

// Built once on first call and shared by every run; each row still gets a fresh model in the test,
// so writes and commands in one row never reach another.
const std::vector<AnswerCase>& answerCases()
{
    // Refusals come back as the function code with its high bit set, a count byte of 1 and the
    // exception code. In these rows, reads that start off an entry or stop inside one get 2, and
    // reads of more than an entry holds, or of zero registers, get 3. Unknown addresses get 2 on
    // writes, while bad counts or values get 3. A missing function gets 1. Commands answer data
    // byte 1 when carried out and 0 when refused.
    static const std::vector<AnswerCase> cases{
        // Register reads: the whole entry, nothing more and nothing less.
        {"manufacturer text", readRequest(40004, 16), readAnswer(textWords("Vetla Energy", 16))},
        {"version text", readRequest(40044, 8), readAnswer(textWords("1.0.0", 8))},
        {"serial number text", readRequest(40052, 16), readAnswer(textWords("SN0001234", 16))},
        {"device type", readRequest(40124, 1), readAnswer({0x00, 0x04})},
        {"current scale factor", readRequest(40076, 1), readAnswer({0xFF, 0xFE})},
        {"text read one register short", readRequest(40004, 15), frameOf({0x83, 1, 2})},
        {"text read one register long", readRequest(40004, 17), frameOf({0x83, 1, 3})},
        {"energy low half", readRequest(40095, 1), frameOf({0x83, 1, 2})},
        {"energy counter half only", readRequest(40094, 1), frameOf({0x83, 1, 2})},
        {"one-register value read as two", readRequest(40072, 2), frameOf({0x83, 1, 3})},
        {"address in a catalogue gap", readRequest(40077, 1), frameOf({0x83, 1, 2})},
        {"address before the catalogue", readRequest(40000, 1), frameOf({0x83, 1, 2})},
        {"write-only id read", readRequest(40407, 1), frameOf({0x83, 1, 2})},
        {"quantity zero", readRequest(40072, 0), frameOf({0x83, 1, 3})},
        // Register writes: one register, echoed without the count byte.
        {"write UDCLOW through its write id", writeRequest(40407, 123), frameOf({0x10, 0x9D, 0xD7, 0x00, 0x01})},
        {"write to a read-only id", writeRequest(40297, 123), frameOf({0x90, 1, 2})},
        {"write to an unknown address", writeRequest(40001, 1), frameOf({0x90, 1, 2})},
        {"write two registers", frameOf({0x10, 0x9D, 0xD7, 0x00, 0x02, 0x04, 0, 1, 0, 2}), frameOf({0x90, 1, 3})},
        {"write with a count byte of 3", frameOf({0x10, 0x9D, 0xD7, 0x00, 0x01, 0x03, 0, 1, 0}), frameOf({0x90, 1, 3})},
        {"tracking concept 2", writeRequest(40331, 2), frameOf({0x10, 0x9D, 0x8B, 0x00, 0x01})},
        {"tracking concept 3 is out of range", writeRequest(40331, 3), frameOf({0x90, 1, 3})},
        // Vendor reads.
        {"factory values", frameOf({0x31, 1, 1}), frameOf({0x31, 12, 0x01, 0x02, 15, 3, 24, 7, 2, 0, 0, 0, 0, 0})},
        {"factory values with two arguments", frameOf({0x31, 2, 1, 1}), frameOf({0xB1, 1, 3})},
        {"data 33", frameOf({0x33, 1, 1}),
            frameOf({0x33, 21, 0x02, 0x03, 0, 5, 0, 0x04, 0xD2, 0x16, 0x2E, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"operating data", frameOf({0x3E, 1, 1}), {},
            [](const Bytes& a) {
                // Live operating data varies with the clock, so instead of exact bytes five data
                // bytes are held to the inclusive ranges the decoder accepts.
                return vendorShape(a, 0x3E, 19) && between(a[5], 1, 3) && between(a[6], 1, 10) && between(a[7], 1, 32)
                    && between(a[19], 0, 3) && between(a[20], 0, 15);
            }},
        {"error log", frameOf({0x40, 1, 1}), {},
            [](const Bytes& a) {
                // Counts the two-byte entries that read 0xFFFF over the first 20 entries of the
                // data.
                int notAvailable = 0;
                // The size guard keeps each pair inside the frame before vendorShape has confirmed
                // the length, so a short answer cannot be read past its end.
                for (std::size_t i = 0; i < 20 && a.size() > 4 + 2 * i; ++i) {
                    notAvailable += a[3 + 2 * i] == 0xFF && a[4 + 2 * i] == 0xFF ? 1 : 0;
                }
                // Exactly one entry of the log must be the not-available marker; zero or several
                // fail the row.
                return vendorShape(a, 0x40, 46) && notAvailable == 1;
            }},
        // Commands: count 1 and 0 or 1.
        {"inverter on", frameOf({0x35, 1, 1}), frameOf({0x35, 1, 1})},
        {"command 36", frameOf({0x36, 1, 1}), frameOf({0x36, 1, 1})},
        {"command 37", frameOf({0x37, 1, 1}), frameOf({0x37, 1, 1})},
        {"constant voltage on at 50.0 V", frameOf({0x38, 2, 0x01, 0xF4}), frameOf({0x38, 1, 1})},
        {"constant voltage on at 0 V is refused", frameOf({0x38, 2, 0x00, 0x00}), frameOf({0x38, 1, 0})},
        {"constant voltage off", frameOf({0x39, 1, 1}), frameOf({0x39, 1, 1})},
        {"command 3b", frameOf({0x3B, 1, 1}), frameOf({0x3B, 1, 1})},
        {"command 3f at 3200", frameOf({0x3F, 0x0D, 0x8C, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            frameOf({0x3F, 1, 1})},
        {"command 3f at 3201 is refused", frameOf({0x3F, 0x0D, 0x0C, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            frameOf({0x3F, 1, 0})},
        {"command 44 at 100", frameOf({0x44, 1, 100}), frameOf({0x44, 1, 1})},
        {"command 44 at 101 is refused", frameOf({0x44, 1, 101}), frameOf({0x44, 1, 0})},
        {"inverter off with a count of 2", frameOf({0x34, 2, 1, 1}), frameOf({0xB4, 1, 3})},
        // Functions the device does not have.
        {"write single register", frameOf({0x06, 0x9D, 0xD7, 0x00, 0x01}), frameOf({0x86, 1, 1})},
    };
    return cases;
}

// One fresh model per row, each asked one millisecond after the clock's start, with the answer
// taken at that same moment.
TEST(SimDeviceModel, AnswersEachRequestWithItsFrame)
{
    for (const AnswerCase& row : answerCases()) {
        SCOPED_TRACE(row.name);
        DeviceModel model(DeviceSettings{}, start);
        const Bytes answer = exchange(model, row.request, start + 1000);
        if (row.check) {
            // PrintToString puts the whole answer into the failure message, since a property check
            // alone says nothing about which byte was off.
            EXPECT_TRUE(row.check(answer)) << ::testing::PrintToString(answer);
        } else {
            EXPECT_EQ(answer, row.expected);
        }
    }
}

// A function the model does not know gets no answer at the moment of receipt and none at exactly
// frameGap of silence; it is due only one microsecond later, as nextEvent reports in advance.
TEST(SimDeviceModel, UnknownFunctionIsAnsweredAfterTheSilence)
{
    DeviceModel model(DeviceSettings{}, start);
    const Bytes request = frameOf({0x07});
    EXPECT_TRUE(exchange(model, request, start).empty());
    EXPECT_EQ(model.nextEvent(), start + model.frameGap + 1);
    Bytes answer;
    model.poll(start + model.frameGap);
    model.takeDue(start + model.frameGap, answer);
    EXPECT_TRUE(answer.empty());
    model.poll(start + model.frameGap + 1);
    model.takeDue(start + model.frameGap + 1, answer);
    EXPECT_EQ(answer, frameOf({0x87, 1, 1}));
}

// countedAsGap is whether the model's gapsRefused counter moved, which tells a broken request
// apart from one merely never answered.
struct LineRuleRow {
    const char* name;
    bool lenient;
    Microseconds gap; // silence after the third byte of a register read
    bool answered;
    bool countedAsGap;
};

// A silence inside a request: under the line rules, over 750 us breaks it and over 1750 us
// ends it, either way without an answer and counted; the lenient mode forgives up to 20 ms.
TEST(SimDeviceModel, SilenceInsideARequestFollowsTheLineRules)
{
    // The strict limits are 750 and 1750 µs. Exactly 750 µs is still one frame, and 751 µs already
    // breaks it. The last row shows the lenient mode neither answers nor counts past its own 20 ms
    // frame gap.
    const std::vector<LineRuleRow> rows{
        {"just under 1.5 characters", false, 750, true, false},
        {"just over 1.5 characters", false, 751, false, true},
        {"just under 3.5 characters", false, 1'750, false, true},
        {"just over 3.5 characters: split", false, 1'751, false, true},
        {"lenient, far over 3.5 characters", true, 19'000, true, false},
        {"lenient, over its frame gap", true, 20'001, false, false},
    };
    for (const LineRuleRow& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceModel model(DeviceSettings{}, start);
        model.setLenient(row.lenient);
        const Bytes request = readRequest(40124, 1);
        // The request is cut after address, function and the high byte of the register address, so
        // both pieces are needed for a valid frame.
        const auto split = request.begin() + 3;
        model.receive(Bytes(request.begin(), split), start);
        // Polling at the end of the silence lets the model judge the gap at its full length before
        // the remaining bytes arrive.
        model.poll(start + row.gap);
        model.receive(Bytes(split, request.end()), start + row.gap);
        Bytes answer;
        // Polls for 100 ms in 100 µs steps after the second piece, long enough for any answer the
        // model would still send to come out.
        for (Microseconds now = start + row.gap; now < start + row.gap + 100'000; now += 100) {
            model.poll(now);
            model.takeDue(now, answer);
        }
        EXPECT_EQ(!answer.empty(), row.answered);
        EXPECT_EQ(model.gapsRefused() > 0, row.countedAsGap);
    }
}

// All ids go through one model in catalogue order. Every readable entry must answer its whole
// register count as 5 + 2 * count bytes with a byte count of 2 * count, and every non-readable one
// must refuse with code 2.
TEST(SimDeviceModel, EveryCatalogueIdReadsAsItsCatalogueSays)
{
    DeviceModel model(DeviceSettings{}, start);
    for (int id = 0; id < protocol::registerCatalogueSize; ++id) {
        const auto registerId = static_cast<RegisterId>(id);
        SCOPED_TRACE(id);
        const std::uint8_t count = protocol::registerCount(registerId);
        const Bytes answer = exchange(model, readRequest(protocol::registerAddress(registerId), count), start);
        if (protocol::isReadable(registerId)) {
            ASSERT_EQ(answer.size(), 5u + 2u * count);
            EXPECT_EQ(answer[1], 0x03);
            EXPECT_EQ(answer[2], 2 * count);
        } else {
            EXPECT_EQ(answer, frameOf({0x83, 1, 2}));
        }
        if (protocol::isWritable(registerId)) {
            // A writable id is checked through readIdOfWrite, which may name a different id; that
            // id must be readable so a written value can be read back.
            EXPECT_TRUE(protocol::isReadable(readIdOfWrite(registerId))) << "a written value must read back";
        }
    }
}

struct WritePair {
    RegisterId writeId;
    RegisterId readId;
    std::uint16_t value;
};

TEST(SimDeviceModel, ParameterWrittenThroughItsWriteIdReadsBackThroughItsReadId)
{
    // Each pair names the id written and the id it reads back through; some write ids read back
    // through themselves. Each value must differ from the read id's default, which is asserted
    // first, and must be one the device accepts.
    const std::vector<WritePair> pairs{
        {120, 50, 123},
        {116, 46, 123},
        {43, 43, 123},
        {39, 39, 123},
        {115, 44, 123},
        {112, 112, 20},
        {118, 48, 123},
        {117, 47, 123},
        {114, 45, 123},
        {52, 52, 2},
        {113, 113, 123},
        {42, 42, 123},
        {121, 51, 123},
        {151, 151, 123},
        {153, 153, 123},
        {138, 154, 123},
        {140, 156, 123},
        {157, 157, 123},
        {166, 166, 123},
        {141, 141, 123},
        {150, 150, 123},
        {79, 79, 123},
        {167, 80, 123},
        {174, 87, 123},
        {122, 96, 123},
        {125, 99, 485},
        {129, 103, 123},
        {175, 88, 123},
        {182, 95, 123},
        {130, 104, 123},
        {137, 111, 123},
    };
    for (const WritePair& pair : pairs) {
        SCOPED_TRACE(::testing::Message() << "write id " << int{pair.writeId} << ", read id " << int{pair.readId});
        DeviceModel model(DeviceSettings{}, start);
        // Only one register is read, so each read id here is taken as a single-word entry.
        const Bytes before = exchange(model, readRequest(protocol::registerAddress(pair.readId), 1), start);
        ASSERT_NE(wordsOf(before), std::vector<std::uint16_t>{pair.value}) << "the default must differ";
        const std::uint16_t writeAddress = protocol::registerAddress(pair.writeId);
        // A write is acknowledged by echoing function 0x10, the register address high byte then
        // low byte, and a quantity of 1.
        EXPECT_EQ(exchange(model, writeRequest(writeAddress, pair.value), start + 10),
            frameOf({0x10, static_cast<std::uint8_t>(writeAddress >> 8), static_cast<std::uint8_t>(writeAddress & 0xFF),
                0x00, 0x01}));
        const Bytes after = exchange(model, readRequest(protocol::registerAddress(pair.readId), 1), start + 20);
        EXPECT_EQ(wordsOf(after), std::vector<std::uint16_t>{pair.value});
    }
}

// Members start in declaration order, so settings, with its 5 s start delay and 1 s reboot, is
// complete before model is built from it. Every request and every passTime step moves now forward,
// so the fake clock never runs backwards within a test.
class SimDeviceFixture : public ::testing::Test {
protected:
    DeviceSettings settings = [] {
        DeviceSettings chosen;
        chosen.startDelay = 5'000'000;
        chosen.rebootTime = 1'000'000;
        return chosen;
    }();
    DeviceModel model{settings, start};
    Microseconds now = start;

    Bytes ask(const Bytes& request)
    {
        // Each request goes one millisecond after the previous one, so consecutive frames are
        // separated by silence.
        now += 1000;
        return exchange(model, request, now);
    }
    std::vector<std::uint16_t> read(RegisterId id)
    {
        // Reads the id's whole catalogue entry, because partial reads are refused.
        return wordsOf(ask(readRequest(protocol::registerAddress(id), protocol::registerCount(id))));
    }
    // at() throws when the answer holds too few words, for example an exception or no answer, and
    // gtest reports the throw as a failure.
    std::uint16_t word(RegisterId id) { return read(id).at(0); }
    std::uint16_t lowWord(RegisterId id) { return read(id).at(1); }
    // Polls every 100 ms and rounds the duration up to whole steps: 250 ms gives three polls and
    // moves now by 300 ms.
    void passTime(Microseconds duration)
    {
        for (Microseconds step = 0; step < duration; step += 100'000) {
            now += 100'000;
            model.poll(now);
        }
    }
};

TEST_F(SimDeviceFixture, OtherBusAddressesGetNoAnswerAndFramingStaysInStep)
{
    // Device address 2 is not this model, so neither request is answered.
    EXPECT_TRUE(ask(readRequest(40072, 1, 2)).empty());
    EXPECT_TRUE(ask(writeRequest(40407, 999, 2)).empty());
    // The write to 40407 above goes to write id 120, which reads back through id 50 with a default
    // of 3400, so an unchanged 3400 shows the other device's write was not carried out.
    EXPECT_EQ(word(50), 3400) << "a write for another device changes nothing";
    // The model still finds the start of the next frame after ignoring two foreign ones.
    EXPECT_FALSE(ask(readRequest(40072, 1)).empty());
}

TEST_F(SimDeviceFixture, BroadcastWriteIsCarriedOutWithoutAnswer)
{
    // Device address 0 is a broadcast: the write takes effect, yet no answer may go out.
    EXPECT_TRUE(ask(writeRequest(40407, 999, 0)).empty());
    EXPECT_EQ(word(50), 999);
}

TEST_F(SimDeviceFixture, BadRequestCrcIsDroppedAndCounted)
{
    // Reads the counter afresh on each call, so before and after can be compared.
    const auto communicationErrors = [&] { return model.device().errorCounters()[11]; };
    const std::uint16_t before = communicationErrors();
    Bytes request = readRequest(40072, 1);
    // Flipping the lowest bit of the last CRC byte breaks the check while leaving the frame's
    // length unchanged.
    request.back() ^= 0x01;
    EXPECT_TRUE(ask(request).empty());
    EXPECT_EQ(communicationErrors(), before + 1);
    // A good request right after is answered, so the dropped frame left no bytes behind.
    EXPECT_FALSE(ask(readRequest(40072, 1)).empty());
}

TEST_F(SimDeviceFixture, PartialFrameIsDroppedAfterSilence)
{
    const Bytes request = readRequest(40072, 1);
    // Three bytes of the request arrive, and then more than a frame gap of silence.
    model.receive(std::span(request).first(3), now);
    now += model.frameGap + 1;
    model.poll(now);
    // Answered normally, which shows the stale three bytes were discarded rather than kept in
    // front of the new frame.
    EXPECT_FALSE(ask(request).empty());
}

TEST_F(SimDeviceFixture, RequestArrivingByteByByteIsAnswered)
{
    const Bytes request = readRequest(40004, 16);
    Bytes answer;
    for (const std::uint8_t byte : request) {
        // Each byte arrives after the longest silence the strict rules allow, and takeDue runs
        // after every byte so the answer is collected as soon as the last byte completes the
        // frame.
        now += strictCharacterGap; // the longest silence the line rules allow inside a frame
        model.receive(std::span(&byte, 1), now);
        model.takeDue(now, answer);
    }
    EXPECT_EQ(answer, readAnswer(textWords("Vetla Energy", 16)));
}

TEST_F(SimDeviceFixture, InverterOffOpensTheRelayAndOnClosesItAfterTheStartDelay)
{
    // Preconditions: the relay starts closed and the default solar device is feeding in at the
    // fake start time.
    ASSERT_EQ(lowWord(reg::event1) & relayOpenBit, 0u);
    ASSERT_GT(static_cast<std::int16_t>(word(reg::acPower)), 0) << "a solar device at 10:00 feeds in";
    // Command 0x34 turns the inverter off and is answered with data byte 1.
    EXPECT_EQ(ask(frameOf({0x34, 1, 1})), frameOf({0x34, 1, 1}));
    EXPECT_NE(lowWord(reg::event1) & relayOpenBit, 0u);
    EXPECT_EQ(word(reg::acPower), 0);
    EXPECT_EQ(word(reg::operatingState), static_cast<std::uint16_t>(OperatingState::TrapStateOne));
    EXPECT_EQ(lowWord(reg::event3) & inverterWorkingBit, 0u);

    EXPECT_EQ(ask(frameOf({0x35, 1, 1})), frameOf({0x35, 1, 1}));
    EXPECT_EQ(word(reg::operatingState), static_cast<std::uint16_t>(OperatingState::StartingUp));
    // Five is the fixture's 5'000'000 µs start delay counted in whole seconds.
    EXPECT_EQ(word(reg::startCountdown), 5);
    // Fifty polls of 100 ms, after which the relay is closed again and the device is back to
    // feeding in and tracking.
    passTime(settings.startDelay);
    EXPECT_EQ(lowWord(reg::event1) & relayOpenBit, 0u);
    EXPECT_GT(static_cast<std::int16_t>(word(reg::acPower)), 0);
    EXPECT_EQ(word(reg::operatingState), static_cast<std::uint16_t>(OperatingState::MppTrack));
}

TEST_F(SimDeviceFixture, ConstantVoltageModeSetsItsFlagAndHoldsTheSetPoint)
{
    // The set point is in tenths of a volt: 0x0FA0 is 4000, so the DC voltage must read 4000
    // within 3 tenths.
    EXPECT_EQ(ask(frameOf({0x38, 2, 0x0F, 0xA0})), frameOf({0x38, 1, 1})); // 400.0 V
    EXPECT_NE(lowWord(reg::event3) & constantVoltageBit, 0u);
    EXPECT_NEAR(word(reg::dcVoltage), 4000, 3);
    EXPECT_EQ(word(reg::operatingState), static_cast<std::uint16_t>(OperatingState::ConstantVoltage));
    EXPECT_EQ(ask(frameOf({0x39, 1, 1})), frameOf({0x39, 1, 1}));
    EXPECT_EQ(lowWord(reg::event3) & constantVoltageBit, 0u);
}

TEST_F(SimDeviceFixture, EepromStoreIsCountedAndResetRestartsTheDevice)
{
    // Writing 1 to 40327 stores the settings, and each store is counted.
    EXPECT_FALSE(ask(writeRequest(40327, 1)).empty());
    EXPECT_FALSE(ask(writeRequest(40327, 1)).empty());
    EXPECT_EQ(model.device().eepromStores(), 2u);
    EXPECT_EQ(word(reg::eepromStore), 2);
    // Only 1 starts a store; 2 is refused with code 3 and is not counted.
    EXPECT_EQ(ask(writeRequest(40327, 2)), frameOf({0x90, 1, 3}));

    // Five seconds of fake time so the uptime's low word is clearly above zero before the reset.
    passTime(5'000'000);
    ASSERT_GE(lowWord(reg::uptime), 5);
    EXPECT_EQ(ask(writeRequest(40328, 1)), frameOf({0x10, 0x9D, 0x88, 0x00, 0x01}))
        << "the reset is acknowledged before the restart";
    // During the 1 s reboot the model sends nothing back, so the read gets an empty answer.
    EXPECT_TRUE(ask(readRequest(40072, 1)).empty()) << "no answers while restarting";
    passTime(settings.rebootTime);
    // Uptime back at zero and the start sequence running again show the model really restarted
    // rather than only acknowledging.
    EXPECT_EQ(lowWord(reg::uptime), 0);
    EXPECT_EQ(word(reg::operatingState), static_cast<std::uint16_t>(OperatingState::StartingUp));
    EXPECT_EQ(model.device().resets(), 1u);
}

TEST_F(SimDeviceFixture, LiveValuesStayPlausibleOverASimulatedDay)
{
    std::uint32_t lastEnergy = 0;
    bool sawNight = false;
    bool sawFullSun = false;
    // 120 samples, each followed by five seconds of fake time plus a millisecond per read.
    for (int sample = 0; sample < 120; ++sample) {
        SCOPED_TRACE(sample);
        const auto energy = read(reg::energy);
        // The energy counter is two words, high word first, joined into one watt-hour count that
        // must never fall.
        const std::uint32_t wattHours = static_cast<std::uint32_t>(energy.at(0) << 16 | energy.at(1));
        EXPECT_GE(wattHours, lastEnergy);
        lastEnergy = wattHours;
        const auto power = static_cast<std::int16_t>(word(reg::acPower));
        EXPECT_GE(power, 0);
        EXPECT_LE(power, 5000);
        const double phaseVolts = word(10) / 10.0;
        EXPECT_NEAR(phaseVolts, 230.0, 5.0);
        EXPECT_NEAR(word(16) / 100.0, 50.0, 0.1);
        // Current in hundredths of an ampere times phase voltage must match the power within 3 %
        // plus 5 W; at 2000 W the tolerance is 65 W.
        EXPECT_NEAR(word(reg::acCurrent) / 100.0 * phaseVolts, power, 0.03 * power + 5.0);
        // The temperature word counts down in half degrees from 248: a raw 188 gives (248 - 188) /
        // 2 = 30 °C.
        const double celsius = (248 - static_cast<std::int16_t>(word(reg::temperature))) / 2.0;
        EXPECT_GT(celsius, 15.0);
        EXPECT_LT(celsius, 60.0);
        const auto state = static_cast<OperatingState>(word(reg::operatingState));
        // A sample counts as night only when power is zero and the state is GoingToUmin together.
        sawNight = sawNight || (power == 0 && state == OperatingState::GoingToUmin);
        sawFullSun = sawFullSun || power > 4000;
        passTime(5'000'000);
    }
    EXPECT_TRUE(sawNight);
    EXPECT_TRUE(sawFullSun);
    EXPECT_GT(lastEnergy, 4'812'345u + 20'000u) << "a simulated day yields a day's energy";
}

TEST(SimDeviceModelTypes, DeviceTypeRegisterAnswersTheChosenType)
{
    // Type 7 is not one of the named types, yet the register still answers it, so the model
    // reports whatever type it was given.
    for (const std::uint16_t type : {batteryDeviceType, solarDeviceType, windDeviceType, std::uint16_t{7}}) {
        DeviceSettings settings;
        settings.deviceType = type;
        DeviceModel model(settings, start);
        EXPECT_EQ(wordsOf(exchange(model, readRequest(40124, 1), start)), std::vector<std::uint16_t>{type});
    }
}

TEST(SimDeviceModelTypes, PinnedRegistersReadTheirWordsWhateverTheTime)
{
    DeviceSettings settings;
    // acPower at 40084 is pinned to 0xFF38, -200 as a signed word, and the two-word uptime at
    // 40338 to 1 and 2.
    settings.pinned = {{reg::acPower, {0xFF38, 0}}, {reg::uptime, {0x0001, 0x0002}}};
    DeviceModel model(settings, start);
    // Reads at the start, 100 s later and 400 s later must give the same words, so the clock never
    // reaches pinned values.
    for (const Microseconds later : {start, start + 100'000'000, start + 400'000'000}) {
        EXPECT_EQ(wordsOf(exchange(model, readRequest(40084, 1), later)), std::vector<std::uint16_t>{0xFF38});
        EXPECT_EQ(wordsOf(exchange(model, readRequest(40338, 2), later)), (std::vector<std::uint16_t>{1, 2}));
    }
    // The registers around them are not pinned.
    EXPECT_EQ(wordsOf(exchange(model, readRequest(40124, 1), start)), std::vector<std::uint16_t>{solarDeviceType});
}

struct TypeBehaviour {
    std::uint16_t type;
    OperatingState state;
    bool feedsInAtTenInTheMorning; // a battery charges by day, so its AC power is negative then
};

TEST(SimDeviceModelTypes, EachTypeRunsInItsOwnOperatingState)
{
    const std::vector<TypeBehaviour> rows{
        {solarDeviceType, OperatingState::MppTrack, true},
        {windDeviceType, OperatingState::WindCurve, true},
        {batteryDeviceType, OperatingState::BatteryMode, false},
    };
    for (const TypeBehaviour& row : rows) {
        // Each type gets its own model, and every read happens at the start time, so the rows
        // differ only by type.
        SCOPED_TRACE(row.type);
        DeviceSettings settings;
        settings.deviceType = row.type;
        DeviceModel model(settings, start);
        const auto wordAt
            = [&](std::uint16_t address) { return wordsOf(exchange(model, readRequest(address, 1), start)).at(0); };
        EXPECT_EQ(wordAt(40109), static_cast<std::uint16_t>(row.state));
        const auto power = static_cast<std::int16_t>(wordAt(40084));
        EXPECT_EQ(power > 0, row.feedsInAtTenInTheMorning) << power;
        // Nonzero either way: a battery's negative power must not be mistaken for a device
        // standing idle.
        EXPECT_NE(power, 0);
    }
}

// Faults, with a fake clock.

TEST_F(SimDeviceFixture, TurnaroundDelayHoldsTheWholeAnswer)
{
    // The delay holds back the whole answer: at 19'999 µs nothing has gone, at 20'000 µs all 7
    // bytes of a one-register answer have.
    model.faults.turnaroundDelay = 20'000;
    const Bytes request = readRequest(40072, 1);
    model.receive(request, now);
    Bytes answer;
    model.takeDue(now + 19'999, answer);
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(model.nextEvent(), now + 20'000);
    model.takeDue(now + 20'000, answer);
    EXPECT_EQ(answer.size(), 7u);
}

TEST_F(SimDeviceFixture, PacedBytesLeaveOnAbsoluteDeadlines)
{
    model.faults.paced = true;
    // A 16-register read answers 5 + 32 = 37 bytes, each with its own deadline.
    model.receive(readRequest(40004, 16), now);
    const Microseconds answerStart = now;
    Bytes answer;
    for (std::size_t index = 0; index < 37; ++index) {
        // 10 bits at 57600 baud: byte i at start + floor(i * 173.61 µs), never a summed rounding.
        const Microseconds due = answerStart + static_cast<Microseconds>(index) * 10'000'000 / 57'600;
        ASSERT_EQ(model.nextEvent(), due) << index;
        // One microsecond before each deadline the count is unchanged, and at the deadline exactly
        // one more byte has gone.
        model.takeDue(due - 1, answer);
        ASSERT_EQ(answer.size(), index) << index;
        model.takeDue(due, answer);
        ASSERT_EQ(answer.size(), index + 1) << index;
    }
    // The division is done once per byte on the full product, so byte 36 lands at 360'000'000 /
    // 57'600 = 6250 µs; adding a rounded 173 µs per byte would drift to 6228.
    EXPECT_EQ(answerStart + 36 * 10'000'000 / 57'600, answerStart + 6250);
    EXPECT_EQ(answer, readAnswer(textWords("Vetla Energy", 16)));
    // Once the last byte is sent no event is pending.
    EXPECT_EQ(model.nextEvent(), protocol::never);
}

// As an adapter hands an answer on: the bytes before the split at once, the rest after the
// pause, each byte spaced from the one before.
TEST_F(SimDeviceFixture, SplitAnswerLeavesInTwoPiecesWithItsBytesSpaced)
{
    model.faults.splitAt = 18;
    model.faults.splitPause = 16'000;
    model.faults.byteSpacing = 100;
    model.receive(readRequest(40004, 16), now);
    const Bytes whole = readAnswer(textWords("Vetla Energy", 16));
    ASSERT_EQ(whole.size(), 37u);
    for (std::size_t index = 0; index < whole.size(); ++index) {
        // Bytes before index 18 leave 100 µs apart from the start; from index 18 on each also
        // waits the 16 ms pause, so byte 18 is due at 1800 + 16'000 = 17'800 µs.
        const Microseconds due = now + static_cast<Microseconds>(index) * 100 + (index >= 18 ? 16'000 : 0);
        ASSERT_EQ(model.nextEvent(), due) << index;
        Bytes answer;
        model.takeDue(due, answer);
        ASSERT_EQ(answer, Bytes{whole[index]}) << index;
    }
    EXPECT_EQ(model.nextEvent(), protocol::never);
}

TEST_F(SimDeviceFixture, RandomSplitsFallInsideEachAnswerAndVary)
{
    model.faults.randomSplit = true;
    model.faults.splitPause = 10'000;
    const Bytes whole = readAnswer(textWords("Vetla Energy", 16));
    std::set<std::size_t> firstPieces;
    for (int answerNumber = 0; answerNumber < 40; ++answerNumber) {
        model.receive(readRequest(40004, 16), now);
        Bytes first;
        // Whatever leaves at the moment of receipt is the first piece; it must hold at least one
        // byte and leave at least one behind.
        model.takeDue(now, first);
        ASSERT_GE(first.size(), 1u);
        ASSERT_LT(first.size(), whole.size());
        firstPieces.insert(first.size());
        // takeDue appends to the buffer it is given, so seeding rest with the first piece and
        // taking the remainder must rebuild the whole answer.
        Bytes rest = first;
        model.takeDue(now + 10'000, rest);
        ASSERT_EQ(rest, whole);
        now += 100'000;
    }
    // More than ten different first-piece sizes over 40 answers shows the split point varies.
    EXPECT_GT(firstPieces.size(), 10u);
}

TEST_F(SimDeviceFixture, ACutAnswerStopsAfterItsBytesAndTheLineGoesAwayOnce)
{
    model.faults.paced = true;
    // The cut is a one-shot request: receive consumes it, so it is already empty afterwards.
    model.cutNextAnswer = AnswerCut{3, 200'000, false};
    model.receive(readRequest(40004, 16), now);
    EXPECT_FALSE(model.cutNextAnswer);
    // pacedByteDue(now, 2) is when the third and last of the three bytes leaves.
    const Microseconds lastByte = pacedByteDue(now, 2);
    Bytes answer;
    model.takeDue(lastByte, answer);
    const Bytes whole = readAnswer(textWords("Vetla Energy", 16));
    EXPECT_EQ(answer, Bytes(whole.begin(), whole.begin() + 3));
    EXPECT_EQ(model.nextEvent(), lastByte + cutSilence);
    // The hang-up is reported exactly at cutSilence after the last byte, not a microsecond
    // earlier, and only once, after which no event remains.
    EXPECT_FALSE(model.takeHangUp(lastByte + cutSilence - 1));
    EXPECT_EQ(model.takeHangUp(lastByte + cutSilence), (AnswerCut{3, 200'000, false}));
    EXPECT_FALSE(model.takeHangUp(lastByte + cutSilence + 1));
    EXPECT_EQ(model.nextEvent(), protocol::never);

    // The next answer is whole again.
    now = lastByte + 100'000;
    // The clock has moved well past the cut, and without pacing the next answer arrives whole and
    // at once.
    model.faults.paced = false;
    EXPECT_EQ(ask(readRequest(40004, 16)), readAnswer(textWords("Vetla Energy", 16)));
}

TEST_F(SimDeviceFixture, BadCrcOnEveryNthAnswer)
{
    model.faults.badCrcEvery = 3;
    std::vector<bool> good;
    for (int i = 0; i < 7; ++i) {
        good.push_back(crcMatches(ask(readRequest(40072, 1))));
    }
    // With badCrcEvery 3 the third and sixth answers carry a wrong CRC and the rest stay valid.
    EXPECT_EQ(good, (std::vector<bool>{true, true, false, true, true, false, true}));
}

TEST_F(SimDeviceFixture, WrongAddressAnswersAsAnotherDeviceWithAValidFrame)
{
    model.faults.wrongAddress = true;
    const Bytes answer = ask(readRequest(40124, 1));
    // A one-register answer keeps its normal 7 bytes; only the address byte says device 2, and the
    // CRC matches that changed address.
    ASSERT_EQ(answer.size(), 7u);
    EXPECT_EQ(answer[0], 2);
    EXPECT_TRUE(crcMatches(answer));
}

TEST_F(SimDeviceFixture, ForcedExceptionReplacesEveryAnswerAndCarriesNothingOut)
{
    model.faults.forcedException = 4;
    EXPECT_EQ(ask(readRequest(40004, 16)), frameOf({0x83, 1, 4}));
    EXPECT_EQ(ask(writeRequest(40407, 999)), frameOf({0x90, 1, 4}));
    // The forced code replaces answers of every kind, reads, writes and vendor commands alike,
    // each with its function's high bit set.
    EXPECT_EQ(ask(frameOf({0x35, 1, 1})), frameOf({0xB5, 1, 4}));
    model.faults = FaultSettings{};
    // After the faults are cleared the read id behind 40407 still holds its default 3400, so the
    // refused write was not carried out.
    EXPECT_EQ(word(50), 3400);
}

TEST_F(SimDeviceFixture, ARefusedRegisterIsAnsweredWithItsExceptionAndTheOthersAsEver)
{
    model.faults.refusedRead = 99; // point 3 of the first Y row of the wind curve, at 40380
    model.faults.refusedReadCode = 4;
    EXPECT_EQ(ask(readRequest(40380, 1)), frameOf({0x83, 1, 4}));
    // The neighbouring register is answered as usual with 7 bytes, so only the chosen one is
    // refused.
    EXPECT_EQ(ask(readRequest(40379, 1)).size(), 7u);
    EXPECT_EQ(word(50), 3400);
}

TEST_F(SimDeviceFixture, SilentDeviceNeitherAnswersNorActs)
{
    model.faults.silent = true;
    EXPECT_TRUE(ask(writeRequest(40407, 999)).empty());
    // Nothing is scheduled, so the silent model sends nothing later either.
    EXPECT_EQ(model.nextEvent(), protocol::never);
    model.faults.silent = false;
    // With silence off the write's target still holds its default, so the silent model did not act
    // on the write.
    EXPECT_EQ(word(50), 3400);
}

TEST(SimDeviceModelFaults, CorruptionFollowsRateAndSeed)
{
    // Each call builds its own model from the seed, so equal rate and seed must give equal
    // answers.
    const auto answersWith = [](double rate, std::uint64_t seed) {
        DeviceModel model(DeviceSettings{}, start, seed);
        model.faults.corruptionRate = rate;
        return exchange(model, readRequest(40004, 16), start);
    };
    const Bytes clean = answersWith(0.0, 1);
    const Bytes everyByte = answersWith(1.0, 1);
    ASSERT_EQ(everyByte.size(), clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        // A rate of 1.0 changes every byte, CRC bytes included, while the answer keeps its length.
        EXPECT_NE(everyByte[i], clean[i]) << i;
    }
    EXPECT_EQ(answersWith(0.2, 42), answersWith(0.2, 42));
    EXPECT_NE(answersWith(0.2, 42), clean);
    // Seeds 42 and 43 at the same rate must corrupt differently.
    EXPECT_NE(answersWith(0.2, 42), answersWith(0.2, 43));
}

} // namespace
} // namespace vetla::sim::test
