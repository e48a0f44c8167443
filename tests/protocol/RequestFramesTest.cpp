// Request frames on the wire: each request goes through the encoder into the frame codec
// exactly as the link moves it, and the bytes sent are compared with the whole frame.
#include "Exchange.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vetla::protocol::testing {
namespace {

using testing::PrintTo;

// One request, the exact bytes it must put on the wire, and the device address it is sent to (0xF7
// in one row).
struct RequestFrameCase {
    std::string name;
    Request request;
    Bytes frame; // address, function, data, CRC low, CRC high
    std::uint8_t address = deviceAddress;
};

class RequestFrames : public ::testing::TestWithParam<RequestFrameCase> { };

// After the whole frame has gone out, the exchange must be ready for the answer: the codec is in
// AwaitAddress and the request is already used up.
TEST_P(RequestFrames, EncodeIntoExactBytes)
{
    const RequestFrameCase& row = GetParam();
    Exchange exchange;
    exchange.address = row.address;
    EXPECT_EQ(exchange.send(row.request), row.frame);
    EXPECT_EQ(exchange.lastStatus, CodecStatus::Sending);
    EXPECT_EQ(exchange.codec.state, FrameCodec::State::AwaitAddress);
    // End finishes the request: cleared, encoder at the start, the request deadline running.
    EXPECT_EQ(exchange.current, Request{});
    EXPECT_EQ(exchange.encoder, EncoderState{});
    EXPECT_EQ(exchange.deadline, startTime + 50'000);
    EXPECT_EQ(exchange.offered, emptyToken);
}

// A read frame is 0x03, the register address and the register count, each high byte first. For id
// 0 that is 0x9C44 (40004) and 0x0010 (16). Ids that cannot be read send address 0 and count 0.
// The vendor commands carry a count byte of 1 and the data byte 0x01. The 0x3F frame carries its
// four words plus five zero bytes, 13 in all, and a first word whose low 15 bits exceed 0x0C80
// goes out as 0x0C81 with zeros after it. Command 0x44 sends 0 above 100.
const RequestFrameCase requestFrameCases[] = {
    {"ReadText32", readRegisterRequest(0), {0x01, 0x03, 0x9C, 0x44, 0x00, 0x10, 0x2A, 0x43}},
    {"ReadAcc32", readRegisterRequest(24), {0x01, 0x03, 0x9C, 0x9E, 0x00, 0x02, 0x8B, 0xB5}},
    {"ReadU16", readRegisterRequest(5), {0x01, 0x03, 0x9C, 0x88, 0x00, 0x01, 0x2A, 0x70}},
    {"ReadLastIdOtherAddress", readRegisterRequest(184), {0xF7, 0x03, 0x9E, 0x31, 0x00, 0x01, 0xEE, 0xBB}, 0xF7},
    {"ReadUnreadable", readRegisterRequest(120), {0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x45, 0xCA}},
    {"ReadWriteOnly", readRegisterRequest(114), {0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x45, 0xCA}},
    {"ReadInvalidId", readRegisterRequest(185), {0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x45, 0xCA}},
    {"Write", writeRegisterRequest(55, 1), {0x01, 0x10, 0x9D, 0x88, 0x00, 0x01, 0x02, 0x00, 0x01, 0x35, 0xD1}},
    {"WriteHighValue", writeRegisterRequest(4, 0xFFFF),
        {0x01, 0x10, 0x9C, 0x84, 0x00, 0x01, 0x02, 0xFF, 0xFF, 0xE5, 0xAD}},
    {"ReadFactoryValues", plainRequest(RequestKind::ReadFactoryValues), {0x01, 0x31, 0x01, 0x01, 0x90, 0x47}},
    {"ReadData33", plainRequest(RequestKind::ReadData33), {0x01, 0x33, 0x01, 0x01, 0x31, 0x87}},
    {"ReadOperatingData3e", plainRequest(RequestKind::ReadOperatingData3e), {0x01, 0x3E, 0x01, 0x01, 0xA0, 0x44}},
    {"InverterOff", plainRequest(RequestKind::InverterOff), {0x01, 0x34, 0x01, 0x01, 0x80, 0x46}},
    {"InverterOn", plainRequest(RequestKind::InverterOn), {0x01, 0x35, 0x01, 0x01, 0xD1, 0x86}},
    {"Command36", plainRequest(RequestKind::Command36), {0x01, 0x36, 0x01, 0x01, 0x21, 0x86}},
    {"Command37", plainRequest(RequestKind::Command37), {0x01, 0x37, 0x01, 0x01, 0x70, 0x46}},
    {"CvModeOn", cvModeOnRequest(0x01F4), {0x01, 0x38, 0x02, 0x01, 0xF4, 0xB5, 0x77}},
    {"CvModeOff", plainRequest(RequestKind::CvModeOff), {0x01, 0x39, 0x01, 0x01, 0x11, 0x85}},
    {"Command3b", command3bRequest(7), {0x01, 0x3B, 0x01, 0x07, 0x30, 0x47}},
    {"Command3fNegativeLimit", command3fRequest(0x8C80, 1, 2, 3),
        {0x01, 0x3F, 0x0D, 0x8C, 0x80, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0xE1}},
    {"Command3fPositiveLimit", command3fRequest(0x0C80, 0x1234, 0x5678, 0x9ABC),
        {0x01, 0x3F, 0x0D, 0x0C, 0x80, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x89}},
    {"Command3fJustAbove", command3fRequest(0x0C81, 1, 2, 3),
        {0x01, 0x3F, 0x0D, 0x0C, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE2, 0xCC}},
    {"Command3fNegativeAbove", command3fRequest(0x8C81, 1, 2, 3),
        {0x01, 0x3F, 0x0D, 0x0C, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE2, 0xCC}},
    {"Command3fLargestMagnitude", command3fRequest(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF),
        {0x01, 0x3F, 0x0D, 0x0C, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE2, 0xCC}},
    {"Command44Limit", command44Request(100), {0x01, 0x44, 0x01, 0x64, 0x41, 0xB6}},
    {"Command44Above", command44Request(101), {0x01, 0x44, 0x01, 0x00, 0x40, 0x5D}},
    {"Command44WellAbove", command44Request(150), {0x01, 0x44, 0x01, 0x00, 0x40, 0x5D}},
    {"ReadErrorLog", plainRequest(RequestKind::ReadErrorLog), {0x01, 0x40, 0x01, 0x01, 0xC0, 0x5C}},
};

// Each row's name becomes the name of its test instance.
INSTANTIATE_TEST_SUITE_P(AllKinds, RequestFrames, ::testing::ValuesIn(requestFrameCases), vetla::test::RowName{});

// The encoder gives the header and data tokens but none for the CRC, which the codec adds. The
// request and the deadline stay untouched until the End step, which clears the request and sets
// the deadline to now plus requestTimeout.
TEST(RequestEncoder, TokensComeOnePerStepAndEndFinishes)
{
    Request current = readRegisterRequest(5);
    EncoderState encoder;
    Microseconds deadline = 0;
    const Token expected[] = {
        {TokenType::Start, 0},
        {TokenType::Function, 0x03},
        {TokenType::Data, 0x9C},
        {TokenType::Data, 0x88},
        {TokenType::Data, 0x00},
        {TokenType::Data, 0x01},
    };
    for (const Token& token : expected) {
        EXPECT_EQ(encodeStep(encoder, current, deadline, 10), (EncodeResult{token, false}));
        EXPECT_EQ(current, readRegisterRequest(5)) << "the request stays until End";
        EXPECT_EQ(deadline, 0);
    }
    EXPECT_EQ(encodeStep(encoder, current, deadline, 20), (EncodeResult{Token{TokenType::End, 0}, false}));
    EXPECT_EQ(current.kind, RequestKind::None);
    EXPECT_EQ(deadline, 20 + requestTimeout);
}

// A write to a register that is not writable must never reach the device.
TEST(RequestEncoder, RejectsWriteToRegisterThatIsNotWritable)
{
    // Id 0 can be read but not written, and 185 and 255 are outside the catalogue.
    for (const RegisterId id : {RegisterId{0}, RegisterId{46}, RegisterId{56}, RegisterId{185}, RegisterId{255}}) {
        SCOPED_TRACE(static_cast<int>(id));
        Exchange exchange;
        exchange.current = writeRegisterRequest(id, 1);
        exchange.deadline = 777;
        // Rejection gives no token and clears the request and encoder, but leaves the deadline as
        // it was, so no answer is awaited.
        const EncodeResult result = encodeStep(exchange.encoder, exchange.current, exchange.deadline, exchange.now);
        EXPECT_TRUE(result.rejected);
        EXPECT_EQ(result.token, emptyToken);
        EXPECT_EQ(exchange.current, Request{});
        EXPECT_EQ(exchange.encoder, EncoderState{});
        EXPECT_EQ(exchange.deadline, 777);
        // The empty token keeps the codec Idle, so not a byte of the refused write reaches the
        // line.
        const CodecResult codec = exchange.codec.step(exchange.now, std::nullopt, result.token, exchange.address);
        EXPECT_EQ(codec.status, CodecStatus::Idle);
        EXPECT_FALSE(codec.send.has_value());
    }
}

TEST(RequestBuilders, PayloadLayouts)
{
    const Request write = writeRegisterRequest(55, 0x1234);
    EXPECT_EQ(write.kind, RequestKind::WriteRegister);
    // The stored write payload holds the id, a zero byte, then the value low byte first, e.g.
    // 0x1234 as 0x34, 0x12. The encoder turns it high byte first on the wire.
    EXPECT_EQ(write.payload, (std::array<std::uint8_t, 8>{55, 0, 0x34, 0x12, 0, 0, 0, 0}));
    const Request command = command3fRequest(0x0102, 0x0304, 0x0506, 0x0708);
    // Each 0x3F word is stored low byte first, so 0x0102 becomes 2, 1.
    EXPECT_EQ(command.payload, (std::array<std::uint8_t, 8>{2, 1, 4, 3, 6, 5, 8, 7}));
    EXPECT_EQ(plainRequest(RequestKind::InverterOn), (Request{{}, RequestKind::InverterOn}));
    // The same request twice compares equal; a different payload byte does not.
    EXPECT_EQ(readRegisterRequest(14), readRegisterRequest(14));
    EXPECT_NE(readRegisterRequest(14), readRegisterRequest(15));
}

} // namespace
} // namespace vetla::protocol::testing
