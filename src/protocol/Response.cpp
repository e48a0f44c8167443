// The response parser and decoder. The parser checks an answer's structure and value ranges
// one token at a time; the answers of the vendor functions 0x31, 0x33, 0x3E and 0x40 have
// fixed layouts and go through a field parser driven by a table of byte roles. On a
// complete parse the decoder turns the record into a Response.
#include "Response.hpp"

#include "FieldRanges.hpp"
#include "FunctionCodes.hpp"
#include "Request.hpp"

#include <cstddef>

namespace vetla::protocol {

namespace {

using State = ResponseParser::State;

// What one data byte of a vendor answer means.
struct ByteRole {
    // How fieldStep fills a word: High overwrites the whole word with byte << 8 and Low ORs its
    // byte into it, so a word's High byte must come before its Low byte. Whole range-checks the
    // wire byte and stores it less offset in one step.
    enum class Part : std::uint8_t {
        Unused,
        High,  // high byte of a payload word
        Low,   // low byte of a payload word
        Whole, // a one-byte field, range-checked, stored less `offset`
    };
    Part part = Part::Unused;
    // Index into the FieldRecord's words that this byte writes; ignored for Unused.
    std::uint8_t word = 0;
    // Bounds on the byte as it arrives on the wire, offset already added by whole(), so fieldStep
    // compares the raw byte.
    std::uint8_t lowest = 0;
    std::uint8_t highest = 0xFF;
    std::uint8_t offset = 0;
};

// The largest count of any layout (0x40's 46), so every layout's data bytes fit; a smaller layout
// leaves its tail as default Unused roles that fieldStep never reaches.
constexpr std::size_t longestVendorAnswer = 46;

struct VendorLayout {
    // fieldStep also derives the End position from it: 3 + count.
    std::uint8_t count = 0; // the count byte the answer must carry
    std::array<ByteRole, longestVendorAnswer> bytes{};
};

constexpr ByteRole unused{};
// A full 0..0xFF range, so High and Low bytes are never rejected.
constexpr ByteRole high(std::uint8_t word)
{
    return {ByteRole::Part::High, word, 0, 0xFF, 0};
}
constexpr ByteRole low(std::uint8_t word)
{
    return {ByteRole::Part::Low, word, 0, 0xFF, 0};
}
// A one-byte field; range is as the payload stores it, the wire carries it plus offset.
constexpr ByteRole whole(std::uint8_t word, ByteRange range = {}, std::uint8_t offset = 0)
{
    // The bounds move up by offset: a range of 0..2 with offset 1 accepts wire bytes 1..3 and
    // stores 0..2.
    return {ByteRole::Part::Whole, word, static_cast<std::uint8_t>(range.lowest + offset),
        static_cast<std::uint8_t>(range.highest + offset), offset};
}

// 0x31: value, day, month, two-digit year, three bytes, four unused.
constexpr VendorLayout factoryValuesLayout{12,
    {high(0), low(0), whole(1, factoryDay), whole(2, factoryMonth), whole(3, factoryYear), whole(4), whole(5), whole(6),
        unused, unused, unused, unused}};

// 0x33: u16, -, u8, -, u16, u16, -, u8 (0..10), ten unused.
constexpr VendorLayout data33Layout{21,
    {high(0), low(0), unused, whole(1), unused, high(2), low(2), high(3), low(3), unused, whole(4, data33Byte11),
        unused, unused, unused, unused, unused, unused, unused, unused, unused, unused}};

// 0x3E: u16, byte 1..3 (stored less 1), byte 1..10, byte 1..32, byte, u32, u16, u32,
// byte 0..3, byte 0..15, one unused. The 32-bit values take two words, high word first.
constexpr VendorLayout operatingDataLayout{19,
    {high(0), low(0), whole(1, operatingByte3, 1), whole(2, operatingByte4), whole(3, operatingModules), whole(4),
        high(5), low(5), high(6), low(6), high(7), low(7), high(8), low(8), high(9), low(9), whole(10, operatingByte17),
        whole(11, operatingByte18), unused}};

// 0x40: twenty u16 counters, six unused.
constexpr VendorLayout errorLogLayout = [] {
    // Count 46 but only 40 bytes are assigned below; bytes 40..45 keep the default Unused role.
    VendorLayout layout{46, {}};
    for (std::uint8_t counter = 0; counter < 20; ++counter) {
        // Counter k takes bytes 2k (high) and 2k + 1 (low): counter 19 is bytes 38 and 39.
        layout.bytes[2u * counter] = high(counter);
        layout.bytes[2u * counter + 1u] = low(counter);
    }
    return layout;
}();

// One step of a vendor field parser. Position 0 takes Start, 1 the function code, 2 the
// count byte, then the data bytes, and finally End.
template <std::size_t WordCount>
State fieldStep(const VendorLayout& layout, FieldRecord<WordCount>& record, Token token)
{
    // For 0x31 (count 12): position 0 Start, 1 Function, 2 count byte, 3..14 data, 15 End, so
    // endPosition is 15.
    const std::size_t position = record.position;
    const std::size_t endPosition = 3u + layout.count;
    // A record already past its End token takes nothing more; this also keeps position - 3 inside
    // the bytes array.
    if (position > endPosition) {
        return State::Failed;
    }
    // Advanced before the checks, so a rejected token uses up a position too; the caller moves to
    // Failed anyway.
    record.position = static_cast<std::uint8_t>(position + 1);

    // parseStep has already taken the frame's real Start, so stateAfterFunction feeds this
    // position a made-up Start token.
    if (position == 0) {
        return token.type == TokenType::Start ? State::VendorFields : State::Failed;
    }
    if (position == 1) {
        return token.type == TokenType::Function ? State::VendorFields : State::Failed;
    }
    // Checked before the Data test, because only this position accepts a non-Data token (End,
    // value 0).
    if (position == endPosition) {
        const bool properEnd = token.type == TokenType::End && token.value == 0;
        return properEnd ? State::Complete : State::Failed;
    }
    if (token.type != TokenType::Data) {
        return State::Failed;
    }
    // The count byte must match the layout exactly, e.g. 19 for 0x3E; any other length fails here.
    if (position == 2) {
        return token.value == layout.count ? State::VendorFields : State::Failed;
    }

    // The first data byte (position 3) takes role 0.
    const ByteRole& role = layout.bytes[position - 3];
    const std::uint8_t byte = token.value;
    switch (role.part) {
    case ByteRole::Part::Unused:
        break;
    case ByteRole::Part::High:
        // Clears any earlier low byte; with Low next, bytes 0x12 then 0x34 give 0x1234.
        record.word[role.word] = static_cast<std::uint16_t>(byte << 8);
        break;
    case ByteRole::Part::Low:
        record.word[role.word] = static_cast<std::uint16_t>(record.word[role.word] | byte);
        break;
    case ByteRole::Part::Whole:
        // The bounds include the offset, so the raw wire byte is compared.
        if (byte < role.lowest || byte > role.highest) {
            return State::Failed;
        }
        // A wire byte of 3 with offset 1 is stored as 2.
        record.word[role.word] = static_cast<std::uint16_t>(byte - role.offset);
        break;
    }
    return State::VendorFields;
}

// Hands a token to the field parser of the parser's function code.
State vendorStep(ResponseParser& parser, Token token)
{
    // parser.function is set by parseStep before this is first called, and each function has its
    // own FieldRecord, so only that function's record moves.
    switch (parser.function) {
    case functionCode::readFactoryValues:
        return fieldStep(factoryValuesLayout, parser.factoryValues, token);
    case functionCode::readData33:
        return fieldStep(data33Layout, parser.data33, token);
    case functionCode::readOperatingData3e:
        return fieldStep(operatingDataLayout, parser.operatingData, token);
    case functionCode::readErrorLog:
        return fieldStep(errorLogLayout, parser.errorLog, token);
    default:
        return State::Failed;
    }
}

// Byte counts of 1, 2, 4, 8 or 16 registers; decode maps exactly these five to Value16, Value32,
// Value64, Text16 and Text32.
constexpr bool isAllowedWordCount(std::uint8_t count)
{
    return count == 2 || count == 4 || count == 8 || count == 16 || count == 32;
}

// The request kind whose function code this is, or None.
constexpr RequestKind requestKindOfFunction(std::uint8_t function)
{
    // The index into requestFunctionCodes is the RequestKind's number; if two kinds had the same
    // code, the first would win.
    for (std::size_t kind = 0; kind < requestFunctionCodes.size(); ++kind) {
        if (requestFunctionCodes[kind] == function) {
            return static_cast<RequestKind>(kind);
        }
    }
    return RequestKind::None;
}

// The state right after the function code of a normal (not exception) answer.
State stateAfterFunction(ResponseParser& parser, Token token)
{
    // Checked in this order; a code that fits none of the four groups fails the answer.
    const std::uint8_t function = token.value;
    if (function == functionCode::readHoldingRegisters) {
        return State::ExpectCount;
    }
    if (function == functionCode::writeMultipleRegisters) {
        return State::AckAddressHigh;
    }
    if (isAcknowledgedCommand(function)) {
        return State::ExpectAckCount;
    }
    if (isVendorAnswerFunction(function)) {
        // Leaves the vendor record at position 1 after the Start, then the real function token
        // takes position 1, so the next token must be the count byte.
        const State afterStart = vendorStep(parser, Token{TokenType::Start, 0});
        return afterStart == State::Failed ? afterStart : vendorStep(parser, token);
    }
    return State::Failed;
}

// Every payload word starts at zero, so the builders below set only the words they use.
Response responseOf(ResponseKind kind)
{
    Response response;
    response.kind = kind;
    return response;
}

// Copies the first wordCount words collected by WordHigh/WordLow; decode passes count / 2.
Response registerResponse(const ResponseParser& parser, ResponseKind kind, std::size_t wordCount)
{
    Response response = responseOf(kind);
    for (std::size_t index = 0; index < wordCount; ++index) {
        response.word[index] = parser.word[index];
    }
    return response;
}

// Text payloads: cut at the first NUL, the rest made 0; an empty text is not an answer.
Response textResponse(const ResponseParser& parser, ResponseKind kind, std::size_t wordCount)
{
    // Characters are read high byte first; once a NUL is seen, ended stays true and every later
    // byte becomes 0. Words 0x4100, 0x4242 give 0x4100, 0x0000.
    Response response = responseOf(kind);
    bool ended = false;
    for (std::size_t index = 0; index < wordCount; ++index) {
        auto first = static_cast<std::uint8_t>(parser.word[index] >> 8);
        auto second = static_cast<std::uint8_t>(parser.word[index] & 0xFF);
        ended = ended || first == 0;
        first = ended ? 0 : first;
        ended = ended || second == 0;
        second = ended ? 0 : second;
        response.word[index] = static_cast<std::uint16_t>(first * 256 + second);
    }
    // The high byte of word 0 is the first character, so a text that starts with NUL decodes to
    // kind None.
    return (response.word[0] >> 8) == 0 ? noResponse() : response;
}

template <std::size_t WordCount>
Response vendorResponse(ResponseKind kind, const FieldRecord<WordCount>& record)
{
    // WordCount is at most 20 (the error log), the size of Response.word.
    Response response = responseOf(kind);
    for (std::size_t index = 0; index < WordCount; ++index) {
        response.word[index] = record.word[index];
    }
    return response;
}

Response decodeException(const ResponseParser& parser)
{
    // Clears the exception bit to get the function the request used; a code no request kind uses
    // gives no answer.
    const RequestKind kind = requestKindOfFunction(static_cast<std::uint8_t>(parser.function & ~exceptionBit));
    // parser.count holds code - 1, so adding 1 gives the code back for the range check.
    if (kind == RequestKind::None || !exceptionCode.holds(parser.count + 1u)) {
        return noResponse();
    }
    Response response = responseOf(ResponseKind::Exception);
    // word[0] carries code - 1 as stored, word[1] the number of the request kind that failed.
    response.word[0] = parser.count;
    response.word[1] = static_cast<std::uint16_t>(kind);
    return response;
}

} // namespace

// Must be reset to all zero before each frame: Complete and Failed take no further token, and
// word, index and the field records keep their contents.
void parseStep(ResponseParser& parser, Token token)
{
    if (isEmpty(token)) {
        return;
    }
    const bool isData = token.type == TokenType::Data;
    const std::uint8_t byte = token.value;
    // Fails on a non-Data token or an unacceptable byte; the byte may still be stored below, but
    // the state is already Failed.
    const auto expectData
        = [&](bool acceptable, State next) { parser.state = isData && acceptable ? next : State::Failed; };

    switch (parser.state) {
    case State::ExpectStart:
        parser.state = token.type == TokenType::Start ? State::ExpectFunction : State::Failed;
        return;
    case State::ExpectFunction:
        // Stored before the type is checked, since stateAfterFunction, vendorStep and decode read
        // it from the record.
        parser.function = byte;
        if (token.type == TokenType::ExceptionFunction) {
            const bool marked = (byte & exceptionBit) != 0;
            // An exception token only counts if the code also has exceptionBit set.
            parser.state = marked ? State::ExpectExceptionCount : State::Failed;
        } else if (token.type == TokenType::Function) {
            parser.state = stateAfterFunction(parser, token);
        } else {
            parser.state = State::Failed;
        }
        return;
    case State::AckAddressHigh:
        expectData(true, State::AckAddressLow);
        // index is still 0 here, so the echoed address goes to word[0], which decode and
        // answerFits read.
        parser.word[parser.index] = static_cast<std::uint16_t>(byte << 8);
        return;
    case State::AckAddressLow:
        expectData(true, State::AckQuantityHigh);
        parser.word[parser.index] = static_cast<std::uint16_t>(parser.word[parser.index] | byte);
        ++parser.index;
        return;
    case State::AckQuantityHigh:
        // The echoed quantity must be exactly 0x0001, one register.
        expectData(byte == 0, State::AckQuantityLow);
        return;
    case State::AckQuantityLow:
        expectData(byte == 1, State::ExpectEnd);
        return;
    case State::ExpectCount:
        expectData(isAllowedWordCount(byte), State::WordHigh);
        // Stored even when rejected; decode reads it only after Complete.
        parser.count = byte;
        return;
    case State::WordHigh:
        expectData(true, State::WordLow);
        parser.word[parser.index] = static_cast<std::uint16_t>(byte << 8);
        return;
    case State::WordLow:
        parser.word[parser.index] = static_cast<std::uint16_t>(parser.word[parser.index] | byte);
        ++parser.index;
        // Reads count / 2 words: count 4 gives index 1 (WordHigh again), then 2 (ExpectEnd). Count
        // 32 fills all 16 words.
        expectData(true, parser.index < parser.count / 2 ? State::WordHigh : State::ExpectEnd);
        return;
    case State::ExpectAckCount:
        // Acknowledged commands answer with one data byte, 0 or 1, kept in word[0].
        expectData(byte == 1, State::ExpectAckValue);
        return;
    case State::ExpectAckValue:
        expectData(byte <= 1, State::ExpectEnd);
        parser.word[0] = byte;
        return;
    case State::ExpectExceptionCount:
        expectData(byte == 1, State::ExpectExceptionCode);
        return;
    case State::ExpectExceptionCode:
        expectData(exceptionCode.holds(byte), State::ExpectEnd);
        // Stored as code - 1; decodeException adds the 1 back.
        parser.count = static_cast<std::uint8_t>(byte - 1);
        return;
    case State::ExpectEnd:
        // End must also carry value 0.
        parser.state = token.type == TokenType::End && byte == 0 ? State::Complete : State::Failed;
        return;
    case State::VendorFields:
        parser.state = vendorStep(parser, token);
        return;
    // A token after the frame has ended fails the whole parse.
    case State::Complete:
    case State::Failed:
        parser.state = State::Failed;
        return;
    }
    // A state value outside the table.
    parser.state = State::Failed;
}

bool isComplete(const ResponseParser& parser)
{
    return parser.state == State::Complete;
}

bool isFailed(const ResponseParser& parser)
{
    return parser.state == State::Failed;
}

Response decode(const ResponseParser& parser)
{
    // An incomplete or failed parse gives kind None.
    if (!isComplete(parser)) {
        return noResponse();
    }
    // Checked first, because function keeps bit 7, so an exception code would not match any case
    // below.
    if ((parser.function & exceptionBit) != 0) {
        return decodeException(parser);
    }

    switch (parser.function) {
    case functionCode::readHoldingRegisters:
        switch (parser.count) {
        case 2:
            return registerResponse(parser, ResponseKind::Value16, 1);
        case 4:
            return registerResponse(parser, ResponseKind::Value32, 2);
        case 8:
            return registerResponse(parser, ResponseKind::Value64, 4);
        case 16:
            return textResponse(parser, ResponseKind::Text16, 8);
        case 32:
            return textResponse(parser, ResponseKind::Text32, 16);
        default:
            return noResponse();
        }
    case functionCode::writeMultipleRegisters: {
        // An echoed address that maps to no known register gives no answer.
        const RegisterId id = registerIdOfAddress(parser.word[0]);
        if (id == invalidRegisterId) {
            return noResponse();
        }
        Response response = responseOf(ResponseKind::WriteAck);
        response.word[0] = id;
        return response;
    }
    case functionCode::readFactoryValues: {
        const auto& fields = parser.factoryValues.word;
        // Checks the date as a whole beyond the byte ranges the field parser already enforced; the
        // error log has no such check.
        const bool dateValid = isValidFactoryDate(fields[1], fields[2], fields[3]);
        return dateValid ? vendorResponse(ResponseKind::FactoryValues, parser.factoryValues) : noResponse();
    }
    case functionCode::readData33:
        return isValidData33(parser.data33.word) ? vendorResponse(ResponseKind::Data33, parser.data33) : noResponse();
    case functionCode::readOperatingData3e: {
        const bool fieldsValid = isValidOperatingData(parser.operatingData.word);
        return fieldsValid ? vendorResponse(ResponseKind::OperatingData3e, parser.operatingData) : noResponse();
    }
    case functionCode::readErrorLog:
        return vendorResponse(ResponseKind::ErrorLog, parser.errorLog);
    default:
        break;
    }

    if (isAcknowledgedCommand(parser.function)) {
        // The acknowledgement kinds share their numbers with the request kinds they answer.
        Response response = responseOf(static_cast<ResponseKind>(requestKindOfFunction(parser.function)));
        // Any nonzero byte counts as 1.
        response.word[0] = parser.word[0] != 0 ? 1 : 0;
        return response;
    }
    return noResponse();
}

// All words zero and kind None, the value every failed decode returns.
Response noResponse()
{
    return Response{};
}

bool answerFits(const ResponseParser& parser, const Request& request)
{
    if (!isPresent(request) || !isComplete(parser)) {
        return false;
    }
    // Rebuilds the request's frame so the answer is compared with the bytes that were actually
    // sent.
    const RequestFrame asked = requestFrameOf(request);
    if ((parser.function & exceptionBit) != 0) {
        return (parser.function & ~exceptionBit) == asked.function;
    }
    if (parser.function != asked.function) {
        return false;
    }
    switch (request.kind) {
    case RequestKind::ReadRegister: {
        const std::uint8_t registersAsked = asked.data[3];
        // Data byte 3 is taken as the number of registers asked: 2 registers need a count byte of
        // 4.
        return parser.count == 2 * registersAsked;
    }
    case RequestKind::WriteRegister: {
        // The address asked, big-endian in data bytes 0 and 1, must equal the echo collected into
        // word[0].
        const auto addressAsked = static_cast<std::uint16_t>(asked.data[0] << 8 | asked.data[1]);
        return parser.word[0] == addressAsked;
    }
    case RequestKind::ReadFactoryValues:
    case RequestKind::ReadData33:
    case RequestKind::ReadOperatingData3e:
    case RequestKind::InverterOff:
    case RequestKind::InverterOn:
    case RequestKind::Command36:
    case RequestKind::Command37:
    case RequestKind::CvModeOn:
    case RequestKind::CvModeOff:
    case RequestKind::Command3b:
    case RequestKind::Command3f:
    case RequestKind::Command44:
    case RequestKind::ReadErrorLog:
        // These kinds need only the same function code; the parser has already checked their count
        // bytes.
        return true;
    case RequestKind::None:
        break;
    }
    return false;
}

Text textOf(const Response& response)
{
    // Text has room for 33 characters and the loop writes at most 32, so the last one stays NUL;
    // kinds other than the two text kinds read no words and give an empty text.
    Text text{};
    std::size_t wordCount = 0;
    if (response.kind == ResponseKind::Text32) {
        wordCount = 16;
    } else if (response.kind == ResponseKind::Text16) {
        wordCount = 8;
    }
    std::size_t length = 0;
    for (std::size_t index = 0; index < wordCount; ++index) {
        const std::array<std::uint8_t, 2> characters{
            static_cast<std::uint8_t>(response.word[index] >> 8),
            static_cast<std::uint8_t>(response.word[index] & 0xFF),
        };
        for (const std::uint8_t character : characters) {
            if (character == 0) {
                // Stops at the first NUL, high byte before low, as textResponse cut it.
                return text;
            }
            text[length++] = static_cast<char>(character);
        }
    }
    return text;
}

std::optional<FactoryValues> checkFactoryValues(const Response& response)
{
    if (response.kind != ResponseKind::FactoryValues) {
        return std::nullopt;
    }
    const auto& word = response.word;
    // Checked again here, since a Response does not have to come from decode.
    if (!isValidFactoryDate(word[1], word[2], word[3])) {
        return std::nullopt;
    }
    // Words 1 to 6 hold one-byte fields, so only their low bytes are kept; word[0] is kept whole.
    const auto byteOf = [](std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); };
    return FactoryValues{word[0], byteOf(word[1]), byteOf(word[2]), byteOf(word[3]),
        {byteOf(word[4]), byteOf(word[5]), byteOf(word[6])}};
}

} // namespace vetla::protocol
