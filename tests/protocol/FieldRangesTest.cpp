// The range rules of the vendor answers' one-byte fields, each at its edges: first the named
// predicates on stored values, then the parser and decoder on the wire bytes, which must judge
// by the same rules (0x3E byte 3 arrives one above what is stored).
#include "protocol/FieldRanges.hpp"
#include "protocol/Response.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vetla::protocol::testing {
namespace {

struct DateCase {
    unsigned day;
    unsigned month;
    unsigned year;
    bool valid;
};

// Each bound of the three ranges is tried from both sides: day 1 to 31, month 1 to 12 and year 0
// to 99, so a row just outside a range must fail while its neighbour inside passes.
TEST(FieldRanges, FactoryDateAtItsEdges)
{
    // The fields are unsigned rather than bytes, so the last row can hand the predicate 257, whose
    // low byte alone would be a valid day of 1.
    const DateCase cases[] = {
        {1, 1, 0, true}, {31, 12, 99, true}, {0, 1, 0, false}, {32, 1, 0, false}, {1, 0, 0, false}, {1, 13, 0, false},
        {1, 1, 100, false}, {257, 1, 0, false}, // a whole word, not its low byte
    };
    for (const DateCase& row : cases) {
        // The trace reads as day.month.year, e.g. "32.1.0", so a failing row can be found without
        // an index.
        SCOPED_TRACE(std::to_string(row.day) + "." + std::to_string(row.month) + "." + std::to_string(row.year));
        EXPECT_EQ(isValidFactoryDate(row.day, row.month, row.year), row.valid);
    }
}

// One stored payload with a single word replaced: word is the index into the array that the
// predicate sees, and value is written there before the check.
struct PayloadCase {
    std::string name;
    std::size_t word;
    std::uint16_t value;
    bool valid;
};

// Stored word 4 carries byte 11 of the 0x33 answer and must lie in 0 to 10. The 0x0100 row has a
// low byte of 0, so it can only fail if the whole word is judged.
TEST(FieldRanges, Data33AtItsEdges)
{
    const PayloadCase cases[] = {
        {"byte11_0", 4, 0, true},
        {"byte11_10", 4, 10, true},
        {"byte11_11", 4, 11, false},
        {"byte11_0x0100", 4, 0x0100, false},
    };
    for (const PayloadCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The base payload passes on its own (word 4 is 3), so a failing row fails because of the
        // one word it replaces.
        std::array<std::uint16_t, 5> payload{0x0203, 5, 1234, 5678, 3};
        payload[row.word] = row.value;
        EXPECT_EQ(isValidData33(payload), row.valid);
    }
}

// Stored ranges covered here: word 1 (byte 3) 0 to 2, word 2 (byte 4) 1 to 10, word 3 (module
// count) 1 to 32, word 10 (byte 17) 0 to 3 and word 11 (byte 18) 0 to 15.
TEST(FieldRanges, OperatingDataAtItsEdges)
{
    const PayloadCase cases[] = {
        {"byte3_stored_0", 1, 0, true},
        {"byte3_stored_2", 1, 2, true},
        {"byte3_stored_3", 1, 3, false},
        {"byte4_0", 2, 0, false},
        {"byte4_1", 2, 1, true},
        {"byte4_10", 2, 10, true},
        {"byte4_11", 2, 11, false},
        {"modules_0", 3, 0, false},
        {"modules_1", 3, 1, true},
        {"modules_32", 3, 32, true},
        {"modules_33", 3, 33, false},
        {"byte17_0", 10, 0, true},
        {"byte17_3", 10, 3, true},
        {"byte17_4", 10, 4, false},
        {"byte18_0", 11, 0, true},
        {"byte18_15", 11, 15, true},
        {"byte18_16", 11, 16, false},
        // Words without a range rule take any value.
        {"byte6_any", 4, 0xFFFF, true},
        {"uptime_any", 5, 0xFFFF, true},
    };
    for (const PayloadCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The base payload sits inside every range (1, 4, 25, 1 and 3 in the checked words), and
        // word 1 holds 1 where the wire body in validBody carries 2, one above the stored value.
        std::array<std::uint16_t, 12> payload{0x0100, 1, 4, 25, 0, 0, 0x0E10, 4, 0, 0x07D0, 1, 3};
        payload[row.word] = row.value;
        EXPECT_EQ(isValidOperatingData(payload), row.valid);
    }
}

// Exception codes 1 to 4 are held. Both neighbours, 0 and 5, are refused, matching the parser rows
// that reject an exception answer with either code.
TEST(FieldRanges, ExceptionCodeAtItsEdges)
{
    EXPECT_FALSE(exceptionCode.holds(0));
    EXPECT_TRUE(exceptionCode.holds(1));
    EXPECT_TRUE(exceptionCode.holds(4));
    EXPECT_FALSE(exceptionCode.holds(5));
}

// A vendor answer on the wire with one byte (numbered from 1 after the count byte) replaced.
struct WireCase {
    // Row name shown by SCOPED_TRACE when the row fails.
    std::string name;
    std::uint8_t function;
    // Counted from 1 like the field names above, so the body index is one less.
    std::size_t byte;
    std::uint8_t value;
    bool accepted;
};

// Each body passes every rule, and its length is the count byte the wire carries: 12 bytes for
// 0x31, 21 for 0x33 and 19 for 0x3E. The 0x3E body has 2 at byte 3, which the decoder stores as 1.
std::vector<std::uint8_t> validBody(std::uint8_t function)
{
    switch (function) {
    case 0x31: // value, day 7, month 3, year 21, three bytes, four unused
        return {0x12, 0x34, 7, 3, 21, 2, 0, 0, 0, 0, 0, 0};
    case 0x33:
        return {0x02, 0x03, 0, 5, 0, 0x04, 0xD2, 0x16, 0x2E, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    default: // 0x3E
        return {0x01, 0x00, 2, 4, 25, 0, 0, 0, 0x0E, 0x10, 0, 4, 0, 0, 0x07, 0xD0, 1, 3, 0};
    }
}

// Any function other than 0x31 and 0x33 maps to the 0x3E kind, which is enough for the three
// functions the rows use.
ResponseKind kindOf(std::uint8_t function)
{
    switch (function) {
    case 0x31:
        return ResponseKind::FactoryValues;
    case 0x33:
        return ResponseKind::Data33;
    default:
        return ResponseKind::OperatingData3e;
    }
}

// The 0x3E byte 3 rows are shifted by one against the stored rule: on the wire 1 to 3 is accepted,
// because the stored value 0 to 2 is one less.
TEST(FieldRanges, ParserAndDecoderJudgeTheWireBytesByTheSameRules)
{
    const WireCase cases[] = {
        {"day_0", 0x31, 3, 0, false},
        {"day_1", 0x31, 3, 1, true},
        {"day_31", 0x31, 3, 31, true},
        {"day_32", 0x31, 3, 32, false},
        {"month_0", 0x31, 4, 0, false},
        {"month_1", 0x31, 4, 1, true},
        {"month_12", 0x31, 4, 12, true},
        {"month_13", 0x31, 4, 13, false},
        {"year_0", 0x31, 5, 0, true},
        {"year_99", 0x31, 5, 99, true},
        {"year_100", 0x31, 5, 100, false},
        {"data33_byte11_0", 0x33, 11, 0, true},
        {"data33_byte11_10", 0x33, 11, 10, true},
        {"data33_byte11_11", 0x33, 11, 11, false},
        {"operating_byte3_0", 0x3E, 3, 0, false},
        {"operating_byte3_1", 0x3E, 3, 1, true},
        {"operating_byte3_3", 0x3E, 3, 3, true},
        {"operating_byte3_4", 0x3E, 3, 4, false},
        {"operating_byte4_0", 0x3E, 4, 0, false},
        {"operating_byte4_1", 0x3E, 4, 1, true},
        {"operating_byte4_10", 0x3E, 4, 10, true},
        {"operating_byte4_11", 0x3E, 4, 11, false},
        {"operating_modules_0", 0x3E, 5, 0, false},
        {"operating_modules_1", 0x3E, 5, 1, true},
        {"operating_modules_32", 0x3E, 5, 32, true},
        {"operating_modules_33", 0x3E, 5, 33, false},
        {"operating_byte17_3", 0x3E, 17, 3, true},
        {"operating_byte17_4", 0x3E, 17, 4, false},
        {"operating_byte18_15", 0x3E, 18, 15, true},
        {"operating_byte18_16", 0x3E, 18, 16, false},
    };
    for (const WireCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> body = validBody(row.function);
        // Only the named byte changes, and the count byte still matches the body length, so the
        // field rule is the only reason a row can be refused.
        body[row.byte - 1] = row.value;
        ResponseParser parser;
        // The tokens come in the order the frame codec yields them for a received frame: Start,
        // Function, the count as the first Data token, one Data token per body byte, then End with
        // value 0.
        parseStep(parser, Token{TokenType::Start, 0});
        parseStep(parser, Token{TokenType::Function, row.function});
        parseStep(parser, Token{TokenType::Data, static_cast<std::uint8_t>(body.size())});
        for (const std::uint8_t byte : body) {
            parseStep(parser, Token{TokenType::Data, byte});
        }
        parseStep(parser, Token{TokenType::End, 0});
        // The parser's verdict and the decoder's result must agree: a refused body decodes to kind
        // None, never to its function's kind.
        EXPECT_EQ(isComplete(parser), row.accepted);
        EXPECT_EQ(decode(parser).kind, row.accepted ? kindOf(row.function) : ResponseKind::None);
    }
}

} // namespace
} // namespace vetla::protocol::testing
