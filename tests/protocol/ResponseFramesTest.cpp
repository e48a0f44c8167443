// Response frames from the wire to a Response: after a request has gone out, each frame is
// fed to the frame codec and its tokens to the parser, as the link moves them. Every valid
// frame has near-miss rows beside it that break one field. Each frame is fed in a burst,
// paced at the edge of the time-outs, and with a stray byte after it.
#include "Exchange.hpp"

#include "support/Frames.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>

namespace vetla::protocol::testing {
namespace {

using testing::PrintTo;
using vetla::test::withCrc;

// Flips bit 0 of the byte counted back from the end: 0 is the CRC high byte, 1 the CRC low byte
// and 2 the last data byte.
Bytes withBrokenByte(Bytes frame, std::size_t fromEnd)
{
    frame[frame.size() - 1 - fromEnd] ^= 0x01;
    return frame;
}

Bytes concatenated(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes repeated(std::uint8_t byte, std::size_t count)
{
    return Bytes(count, byte);
}

// 32-byte text field from a string, NUL-padded.
Bytes text(const std::string& characters, std::size_t size)
{
    // The resize pads with NUL up to size, or cuts a longer string down to it.
    Bytes bytes(characters.begin(), characters.end());
    bytes.resize(size, 0);
    return bytes;
}

// Error log answer: twenty counters 1..20, then six unused bytes.
Bytes errorLogFrame(std::uint8_t count)
{
    Bytes frame{0x01, 0x40, count};
    for (std::uint8_t counter = 1; counter <= 20; ++counter) {
        frame.push_back(0x00);
        frame.push_back(counter);
    }
    const Bytes unused = repeated(0xFF, 6);
    frame.insert(frame.end(), unused.begin(), unused.end());
    return withCrc(frame);
}

Bytes factoryValuesFrame(std::uint8_t day, std::uint8_t month, std::uint8_t year)
{
    // Count 12: the value 0x1234, day, month and year, three bytes, then four unused 0xFF bytes.
    return withCrc({0x01, 0x31, 0x0C, 0x12, 0x34, day, month, year, 0xAA, 0xBB, 0xCC, 0xFF, 0xFF, 0xFF, 0xFF});
}

Bytes data33Frame(std::uint8_t byte11)
{
    // The eleven bytes shown plus ten 0xEE bytes make the count of 0x15 (21), with byte11 as the
    // last of the eleven.
    return withCrc(concatenated(
        {{0x01, 0x33, 0x15, 0x01, 0x02, 0xFF, 0x07, 0xFF, 0x03, 0x04, 0x05, 0x06, 0xFF, byte11}, repeated(0xEE, 10)}));
}

Bytes operatingDataFrame(std::uint8_t byte3, std::uint8_t byte5, std::uint8_t byte17, std::uint8_t byte18)
{
    // Count 0x13 (19). Byte 3 is stored one lower, so 3 decodes to 2 in the OperatingData row.
    return withCrc({0x01, 0x3E, 0x13, 0x12, 0x34, byte3, 0x0A, byte5, 0x55, 0x00, 0x01, 0x86, 0xA0, 0x07, 0xD0, 0x00,
        0x0F, 0x42, 0x40, byte17, byte18, 0xEE});
}

// The request sent first, the frame answering it, and the outcome the exchange must report.
struct ResponseFrameCase {
    std::string name;
    Request request;
    Bytes frame;
    Outcome expected;
};

// A count of 0xFD is refused by the codec at once, while 0xFC is the largest it takes; that frame
// then reaches the parser, which fails it. The answer kind follows the count, so a count of 8
// decodes as Value64 even for a one-register read. A write acknowledgement for address 0 or for
// 0x9C9F (40095, the low half of a counter) has no register id and decodes to None.
const ResponseFrameCase responseFrameCases[] = {
    // Register reads.
    {"Value16", readRegisterRequest(5), withCrc({0x01, 0x03, 0x02, 0x12, 0x34}),
        answer(ResponseKind::Value16, {0x1234})},
    {"Value16BadCrcHigh", readRegisterRequest(5), withBrokenByte(withCrc({0x01, 0x03, 0x02, 0x12, 0x34}), 0),
        codecError(CodecStatus::CrcMismatch)},
    {"Value16BadCrcLow", readRegisterRequest(5), withBrokenByte(withCrc({0x01, 0x03, 0x02, 0x12, 0x34}), 1),
        codecError(CodecStatus::CrcMismatch)},
    {"Value16BadDataByte", readRegisterRequest(5), withBrokenByte(withCrc({0x01, 0x03, 0x02, 0x12, 0x34}), 2),
        codecError(CodecStatus::CrcMismatch)},
    {"Value16WrongAddress", readRegisterRequest(5), withCrc({0x02, 0x03, 0x02, 0x12, 0x34}),
        codecError(CodecStatus::WrongAddress)},
    {"CountTooLarge", readRegisterRequest(5), {0x01, 0x03, 0xFD}, codecError(CodecStatus::CountTooLarge)},
    {"CountLargestFrame", readRegisterRequest(5), withCrc(concatenated({{0x01, 0x03, 0xFC}, repeated(0, 252)})),
        parserFailed()},
    {"CountNotAllowed", readRegisterRequest(5), withCrc({0x01, 0x03, 0x06, 0, 1, 0, 2, 0, 3}), parserFailed()},
    {"CountZero", readRegisterRequest(5), withCrc({0x01, 0x03, 0x00}), parserFailed()},
    {"Value32", readRegisterRequest(24), withCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0xE2, 0x40}),
        answer(ResponseKind::Value32, {0x0001, 0xE240})},
    {"Value64", readRegisterRequest(5), withCrc({0x01, 0x03, 0x08, 1, 2, 3, 4, 5, 6, 7, 8}),
        answer(ResponseKind::Value64, {0x0102, 0x0304, 0x0506, 0x0708})},
    {"Text32", readRegisterRequest(0), withCrc(concatenated({{0x01, 0x03, 0x20}, text("AB", 32)})),
        answer(ResponseKind::Text32, {0x4142})},
    {"Text32CutAtNul", readRegisterRequest(0),
        withCrc(concatenated({{0x01, 0x03, 0x20}, text(std::string("ABC\0XYZ", 7), 32)})),
        answer(ResponseKind::Text32, {0x4142, 0x4300})},
    {"Text32Full", readRegisterRequest(0),
        withCrc(concatenated({{0x01, 0x03, 0x20}, text("0123456789abcdefghijklmnopqrstuv", 32)})),
        answer(ResponseKind::Text32,
            {0x3031, 0x3233, 0x3435, 0x3637, 0x3839, 0x6162, 0x6364, 0x6566, 0x6768, 0x696A, 0x6B6C, 0x6D6E, 0x6F70,
                0x7172, 0x7374, 0x7576})},
    {"Text32Empty", readRegisterRequest(0),
        withCrc(concatenated({{0x01, 0x03, 0x20}, text(std::string("\0AB", 3), 32)})), answer(ResponseKind::None)},
    {"Text16", readRegisterRequest(2), withCrc(concatenated({{0x01, 0x03, 0x10}, text("V1.2", 16)})),
        answer(ResponseKind::Text16, {0x5631, 0x2E32})},
    // Write acknowledgements.
    {"WriteAck", writeRegisterRequest(55, 1), withCrc({0x01, 0x10, 0x9D, 0x88, 0x00, 0x01}),
        answer(ResponseKind::WriteAck, {55})},
    {"WriteAckAddressZero", writeRegisterRequest(55, 1), withCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x01}),
        answer(ResponseKind::None)},
    {"WriteAckLowHalfOfCounter", writeRegisterRequest(55, 1), withCrc({0x01, 0x10, 0x9C, 0x9F, 0x00, 0x01}),
        answer(ResponseKind::None)},
    {"WriteAckTwoRegisters", writeRegisterRequest(55, 1), withCrc({0x01, 0x10, 0x9D, 0x88, 0x00, 0x02}),
        parserFailed()},
    // Exceptions.
    {"Exception", readRegisterRequest(5), withCrc({0x01, 0x83, 0x01, 0x02}), answer(ResponseKind::Exception, {1, 0})},
    {"ExceptionErrorLogCode4", plainRequest(RequestKind::ReadErrorLog), withCrc({0x01, 0xC0, 0x01, 0x04}),
        answer(ResponseKind::Exception, {3, 14})},
    {"ExceptionCode5", readRegisterRequest(5), withCrc({0x01, 0x83, 0x01, 0x05}), parserFailed()},
    {"ExceptionCode0", readRegisterRequest(5), withCrc({0x01, 0x83, 0x01, 0x00}), parserFailed()},
    {"ExceptionCount2", readRegisterRequest(5), withCrc({0x01, 0x83, 0x02, 0x02, 0x00}), parserFailed()},
    {"ExceptionUnknownFunction", readRegisterRequest(5), withCrc({0x01, 0x82, 0x01, 0x01}), answer(ResponseKind::None)},
    // Command acknowledgements.
    {"InverterOnAck", plainRequest(RequestKind::InverterOn), withCrc({0x01, 0x35, 0x01, 0x01}),
        answer(ResponseKind::InverterOnAck, {1})},
    {"InverterOnAckValue2", plainRequest(RequestKind::InverterOn), withCrc({0x01, 0x35, 0x01, 0x02}), parserFailed()},
    {"InverterOnAckCount2", plainRequest(RequestKind::InverterOn), withCrc({0x01, 0x35, 0x02, 0x01, 0x01}),
        parserFailed()},
    {"Command44AckZero", command44Request(5), withCrc({0x01, 0x44, 0x01, 0x00}),
        answer(ResponseKind::Command44Ack, {0})},
    {"UnknownFunction", readRegisterRequest(5), withCrc({0x01, 0x05, 0x02, 0x00, 0x00}), parserFailed()},
    // Factory values (0x31).
    {"FactoryValues", plainRequest(RequestKind::ReadFactoryValues), factoryValuesFrame(31, 12, 99),
        answer(ResponseKind::FactoryValues, {0x1234, 31, 12, 99, 0xAA, 0xBB, 0xCC})},
    {"FactoryValuesMonth13", plainRequest(RequestKind::ReadFactoryValues), factoryValuesFrame(1, 13, 24),
        parserFailed()},
    {"FactoryValuesDay0", plainRequest(RequestKind::ReadFactoryValues), factoryValuesFrame(0, 1, 24), parserFailed()},
    {"FactoryValuesYear100", plainRequest(RequestKind::ReadFactoryValues), factoryValuesFrame(1, 1, 100),
        parserFailed()},
    {"FactoryValuesCount11", plainRequest(RequestKind::ReadFactoryValues),
        withCrc({0x01, 0x31, 0x0B, 0x12, 0x34, 1, 1, 24, 0xAA, 0xBB, 0xCC, 0xFF, 0xFF, 0xFF}), parserFailed()},
    // Data 0x33.
    {"Data33", plainRequest(RequestKind::ReadData33), data33Frame(10),
        answer(ResponseKind::Data33, {0x0102, 0x07, 0x0304, 0x0506, 10})},
    {"Data33Byte11Is11", plainRequest(RequestKind::ReadData33), data33Frame(11), parserFailed()},
    // Operating data 0x3E.
    {"OperatingData", plainRequest(RequestKind::ReadOperatingData3e), operatingDataFrame(3, 32, 3, 15),
        answer(
            ResponseKind::OperatingData3e, {0x1234, 2, 10, 32, 0x55, 0x0001, 0x86A0, 0x07D0, 0x000F, 0x4240, 3, 15})},
    {"OperatingDataByte3Is0", plainRequest(RequestKind::ReadOperatingData3e), operatingDataFrame(0, 32, 3, 15),
        parserFailed()},
    {"OperatingDataByte5Is33", plainRequest(RequestKind::ReadOperatingData3e), operatingDataFrame(1, 33, 3, 15),
        parserFailed()},
    {"OperatingDataByte17Is4", plainRequest(RequestKind::ReadOperatingData3e), operatingDataFrame(1, 1, 4, 15),
        parserFailed()},
    {"OperatingDataByte18Is16", plainRequest(RequestKind::ReadOperatingData3e), operatingDataFrame(1, 1, 0, 16),
        parserFailed()},
    // Error log 0x40.
    {"ErrorLog", plainRequest(RequestKind::ReadErrorLog), errorLogFrame(46),
        answer(ResponseKind::ErrorLog, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})},
    {"ErrorLogCount40", plainRequest(RequestKind::ReadErrorLog), errorLogFrame(40), parserFailed()},
};

enum class Feed {
    Burst,      // every byte in the step after the previous one, the clock standing still
    AtTheEdge,  // each byte exactly when its time-out would otherwise strike
    StrayAfter, // a burst, then one more byte during the quiet time
};

// Each frame row is run once per feed.
class ResponseFrames : public ::testing::TestWithParam<std::tuple<ResponseFrameCase, Feed>> { };

TEST_P(ResponseFrames, DecodeOrFail)
{
    const auto& [row, feed] = GetParam();
    Exchange exchange;
    // The answer can only be judged against a request that has already gone out, so the request is
    // sent first.
    exchange.send(row.request);
    ASSERT_EQ(exchange.codec.state, FrameCodec::State::AwaitAddress);

    std::optional<Outcome> outcome;
    for (std::size_t index = 0; index < row.frame.size() && !outcome; ++index) {
        // Feeding stops at the first outcome, so a row such as CountTooLarge needs no CRC after
        // its failing byte.
        if (feed == Feed::AtTheEdge) {
            // An empty step first, then the byte at the last moment the codec still waits.
            exchange.now += index == 0 ? 50'000 : 25'000;
            ASSERT_EQ(exchange.receive(std::nullopt), std::nullopt);
            exchange.now += index == 0 ? 50'000 : 25'000;
        }
        outcome = exchange.receive(row.frame[index]);
    }
    ASSERT_TRUE(outcome.has_value()) << "no outcome after the whole frame";
    EXPECT_EQ(*outcome, row.expected);

    // Only an accepted answer leaves the codec in its quiet time; after an error the codec is held
    // instead.
    if (outcome->kind != Outcome::Kind::Answer) {
        return;
    }
    // After a complete frame the codec stays quiet for the gap time-out, dropping bytes.
    const Microseconds endOfFrame = exchange.now;
    // A byte at exactly 50,000 µs after the frame falls inside the quiet time and is dropped: no
    // outcome, status Receiving and the parser at its defaults.
    if (feed == Feed::StrayAfter) {
        exchange.now += 50'000;
        EXPECT_EQ(exchange.receive(deviceAddress), std::nullopt);
        EXPECT_EQ(exchange.lastStatus, CodecStatus::Receiving);
        EXPECT_EQ(exchange.parser, ResponseParser{});
    }
    // The quiet time is counted from the end of the frame even when a stray byte came in between,
    // so that byte does not lengthen it.
    exchange.now = endOfFrame + 50'001;
    EXPECT_EQ(exchange.receive(std::nullopt), std::nullopt);
    EXPECT_EQ(exchange.lastStatus, CodecStatus::Idle);
    EXPECT_EQ(exchange.codec, FrameCodec{});
}

// Indexed by the Feed value, so the names must keep the order of the enum.
constexpr std::array<const char*, 3> feedNames{"Burst", "AtTheEdge", "StrayAfter"};

// Lets test output print a Feed by name instead of as a number.
void PrintTo(Feed feed, std::ostream* out)
{
    *out << feedNames[static_cast<std::size_t>(feed)];
}

std::string responseCaseName(const ::testing::TestParamInfo<std::tuple<ResponseFrameCase, Feed>>& row)
{
    // Names each instance as the row and feed, e.g. Value16_Burst.
    return std::get<0>(row.param).name + "_" + feedNames[static_cast<std::size_t>(std::get<1>(row.param))];
}

INSTANTIATE_TEST_SUITE_P(AllFunctions, ResponseFrames,
    ::testing::Combine(
        ::testing::ValuesIn(responseFrameCases), ::testing::Values(Feed::Burst, Feed::AtTheEdge, Feed::StrayAfter)),
    responseCaseName);

// Token streams the codec cannot produce, straight into the parser.
struct ParserCase {
    std::string name;
    std::vector<Token> tokens;
    bool complete;
};

// For every row the parser ends exactly one of complete or failed, and a failed parser decodes to
// noResponse. Empty tokens and types past End are skipped without a step, while End with a nonzero
// value, End before the counted data, or any token after completion fail the parse.
TEST(ResponseParserTokens, StructureChecks)
{
    const ParserCase cases[] = {
        {"Value16", {start, function(0x03), data(2), data(0x12), data(0x34), end}, true},
        {"EmptyTokensAreNoSteps",
            {start, emptyToken, function(0x03), data(2), data(0x12), Token{TokenType(9), 1}, data(0x34), end}, true},
        {"EndWithValue", {start, function(0x03), data(2), data(0x12), data(0x34), Token{TokenType::End, 1}}, false},
        {"EndTooEarly", {start, function(0x03), data(2), data(0x12), end}, false},
        {"TokenAfterComplete", {start, function(0x03), data(2), data(0x12), data(0x34), end, start}, false},
        {"NoStart", {function(0x03), data(2), data(0x12), data(0x34), end}, false},
        {"StartTwice", {start, start}, false},
        {"FunctionAsData", {start, function(0x03), function(2)}, false},
        {"ExceptionWithoutBit7", {start, Token{TokenType::ExceptionFunction, 0x03}, data(1), data(1), end}, false},
        {"FunctionWithBit7", {start, function(0x83), data(1), data(1), end}, false},
        {"VendorEndWithValue",
            {start, function(0x40), data(46), data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0),
                data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0),
                data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0),
                data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0), data(0),
                data(0), data(0), data(0), data(0), data(0), Token{TokenType::End, 2}},
            false},
        {"VendorStartInData", {start, function(0x31), data(12), start}, false},
    };
    for (const ParserCase& row : cases) {
        SCOPED_TRACE(row.name);
        ResponseParser parser;
        for (const Token& token : row.tokens) {
            parseStep(parser, token);
        }
        EXPECT_EQ(isComplete(parser), row.complete);
        EXPECT_EQ(isFailed(parser), !row.complete);
        if (!row.complete) {
            EXPECT_EQ(decode(parser), noResponse());
        }
    }
}

Response responseWith(ResponseKind kind, std::vector<std::uint16_t> words)
{
    // Builds a Response with given words, as the decoder would produce it, so textOf and
    // checkFactoryValues can be tried without a frame.
    return answer(kind, std::move(words)).response;
}

TEST(ResponseText, CutAtFirstNul)
{
    // Each word gives two characters, high byte first, so 0x4142 reads "AB" and the text stops at
    // the first NUL byte.
    const auto textString = [](const Response& response) { return std::string(textOf(response).data()); };
    EXPECT_EQ(textString(responseWith(ResponseKind::Text32, {0x4142, 0x4300, 0x4445})), "ABC");
    EXPECT_EQ(textString(responseWith(ResponseKind::Text32, {0x4100, 0x4242})), "A");
    EXPECT_EQ(textString(responseWith(ResponseKind::Text32, {})), "");
    // Sixteen words fill all 32 characters, and the Text still ends with a NUL at index 32, so
    // data() is always terminated.
    const Text full = textOf(responseWith(ResponseKind::Text32, std::vector<std::uint16_t>(16, 0x5A5A)));
    EXPECT_EQ(std::string(full.data()), std::string(32, 'Z'));
    EXPECT_EQ(full[32], '\0');
    // Only text answers have a text.
    EXPECT_EQ(textString(responseWith(ResponseKind::Value16, {0x4142})), "");
    // Characters above 127 come back as the same bytes.
    EXPECT_EQ(textString(responseWith(ResponseKind::Text32, {0xC3A4})), "\xC3\xA4");
}

TEST(ResponseFactoryValues, DateChecks)
{
    // The day, month and year go in as whole 16-bit words, so the check sees values no wire byte
    // could carry.
    const auto factory = [](std::uint16_t day, std::uint16_t month, std::uint16_t year) {
        return responseWith(ResponseKind::FactoryValues, {0x1234, day, month, year, 1, 2, 3});
    };
    EXPECT_EQ(checkFactoryValues(factory(31, 12, 99)), (FactoryValues{0x1234, 31, 12, 99, {1, 2, 3}}));
    EXPECT_EQ(checkFactoryValues(factory(1, 1, 0)), (FactoryValues{0x1234, 1, 1, 0, {1, 2, 3}}));
    EXPECT_EQ(checkFactoryValues(factory(0, 1, 0)), std::nullopt);
    EXPECT_EQ(checkFactoryValues(factory(32, 1, 0)), std::nullopt);
    EXPECT_EQ(checkFactoryValues(factory(1, 0, 0)), std::nullopt);
    EXPECT_EQ(checkFactoryValues(factory(1, 13, 0)), std::nullopt);
    EXPECT_EQ(checkFactoryValues(factory(1, 1, 100)), std::nullopt);
    // A day of 256 + 1 must not pass as 1.
    EXPECT_EQ(checkFactoryValues(factory(257, 1, 0)), std::nullopt);
    // Valid words under another kind still give no factory values.
    Response notFactory = factory(1, 1, 0);
    notFactory.kind = ResponseKind::Data33;
    EXPECT_EQ(checkFactoryValues(notFactory), std::nullopt);
}

} // namespace
} // namespace vetla::protocol::testing
