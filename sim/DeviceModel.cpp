// Request framing, answers and faults of the simulated converter.
#include "DeviceModel.hpp"

#include "protocol/Crc.hpp"
#include "protocol/FunctionCodes.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace vetla::sim {

namespace {

// Returned while too few bytes have arrived to tell the length. Zero cannot be a real length, so
// receive never takes it for a complete frame.
constexpr std::size_t lengthNotYetKnown = 0;
// Returned for a function code the table does not know. Such a frame can only be ended by the
// frame gap in endFrame, or dropped at largestFrame.
constexpr std::size_t lengthUnknown = std::numeric_limits<std::size_t>::max();

namespace code = protocol::functionCode;
using protocol::exceptionBit;
using protocol::isVendorFunction;
// Requests sent to this address are carried out, but handleFrame never queues an answer for them.
constexpr std::uint8_t broadcastAddress = 0;

// These values become the last byte of exceptionAnswer. handleFrame casts forcedException straight
// into this type, but only for values 1 to 4.
enum class Exception : std::uint8_t {
    IllegalFunction = 1,
    IllegalAddress = 2,
    IllegalValue = 3,
    DeviceFailure = 4,
};

// Total frame length the bytes so far imply (address to CRC).
std::size_t expectedLength(std::span<const std::uint8_t> bytes)
{
    // The function code sits at index 1, so nothing can be said with fewer than two bytes.
    if (bytes.size() < 2) {
        return lengthNotYetKnown;
    }
    const std::uint8_t function = bytes[1];
    switch (function) {
    // Fixed-size requests: address, function, four data bytes and a two-byte CRC make 8. For
    // example, 01 03 00 10 00 02 plus the CRC.
    case 0x01:
    case 0x02:
    case code::readHoldingRegisters:
    case 0x04:
    case 0x05:
    case 0x06:
        return 8;
    case 0x0F:
    case code::writeMultipleRegisters:
        // Byte 6 is the byte count that follows address, function, start and quantity. 9 is those
        // 7 bytes plus the CRC, so a count of 2 gives 11 bytes.
        return bytes.size() < 7 ? lengthNotYetKnown : std::size_t{9} + bytes[6];
    default:
        if (isVendorFunction(function)) {
            // Vendor requests carry their count at index 2. 5 is address, function, count and the
            // CRC, so a count of 1 gives 6 bytes.
            return bytes.size() < 3 ? lengthNotYetKnown : std::size_t{5} + bytes[2];
        }
        return lengthUnknown;
    }
}

std::vector<std::uint8_t> exceptionAnswer(std::uint8_t function, Exception code)
{
    // Answer bodies leave out the address and CRC, which queueAnswer adds. This one is the
    // function with exceptionBit set, a count of one, then the code.
    return {static_cast<std::uint8_t>(function | exceptionBit), 1, static_cast<std::uint8_t>(code)};
}

void putWord(std::vector<std::uint8_t>& bytes, std::uint16_t word)
{
    // High byte first: 0x0102 goes out as 01 02.
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

void putLong(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    // High word first: 0x00010002 goes out as 00 01 00 02.
    putWord(bytes, static_cast<std::uint16_t>(value >> 16));
    putWord(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
}

// The catalogue's highest readable quantity for one read.
constexpr std::uint16_t largestQuantity = 125;

} // namespace

// The reserve covers the most a frame can hold before receive clears it at largestFrame. The seed
// sets the stream that nextRandom draws from.
DeviceModel::DeviceModel(const DeviceSettings& settings, Microseconds now, std::uint64_t corruptionSeed)
    : state(settings, now)
{
    frame.reserve(largestFrame);
    setCorruptionSeed(corruptionSeed);
}

// poll runs first, so a silence since the last call ends or breaks the pending frame before new
// bytes join it. If the frame survived poll, its gap was at most frameGap. A gap above
// characterGap then still marks it broken, and it is kept only until its length is reached.
void DeviceModel::receive(std::span<const std::uint8_t> bytes, Microseconds now)
{
    poll(now);
    if (!bytes.empty() && !frame.empty() && characterGap != protocol::never && now - lastByteAt > characterGap) {
        frameBroken = true;
    }
    // Each byte is tested in turn, so a chunk that holds a whole request plus the start of the
    // next is split at the expected length.
    for (const std::uint8_t byte : bytes) {
        frame.push_back(byte);
        lastByteAt = now;
        const std::size_t expected = expectedLength(frame);
        const bool complete = expected != lengthNotYetKnown && expected != lengthUnknown && frame.size() >= expected;
        if (complete && frameBroken) {
            refuseBrokenFrame(now, "silence inside, dropped");
        } else if (complete) {
            handleFrame(frame, now);
            frame.clear();
        } else if (frame.size() >= largestFrame) {
            record(now, Direction::Request, frame, "too long, dropped");
            ++droppedCount;
            frame.clear();
            frameBroken = false;
        }
    }
}

// Counts the frame both as dropped and as a gap. It resets frameBroken so the next request starts
// whole.
void DeviceModel::refuseBrokenFrame(Microseconds now, const char* why)
{
    record(now, Direction::Request, frame, why);
    ++droppedCount;
    ++gapCount;
    frame.clear();
    frameBroken = false;
}

// The end is strictly later than frameGap. With a last byte at 1000 and a gap of 1750, the frame
// ends at 2751, the same instant nextEvent reports.
void DeviceModel::poll(Microseconds now)
{
    state.advance(now);
    const bool silenceEnded = !frame.empty() && now - lastByteAt > frameGap;
    if (silenceEnded) {
        endFrame(now);
    }
}

// Only frames of unknown length are ended by silence as the rules intend, and they are handled.
// Short frames of known length count as gaps under the line rules, or only as dropped when
// lenient.
void DeviceModel::endFrame(Microseconds now)
{
    if (frameBroken) {
        refuseBrokenFrame(now, "silence inside, dropped");
        return;
    }
    if (expectedLength(frame) == lengthUnknown) {
        handleFrame(frame, now);
    } else if (!lenient()) {
        // Under the line rules a silence ended it before its length was reached: a frame
        // split in two by a gap.
        refuseBrokenFrame(now, "split by a silence, dropped");
        // refuseBrokenFrame has already cleared the frame.
        return;
    } else {
        record(now, Direction::Request, frame, "incomplete, dropped");
        ++droppedCount;
    }
    frame.clear();
}

// Stops at the first byte not yet due, so bytes leave strictly in queue order.
void DeviceModel::takeDue(Microseconds now, std::vector<std::uint8_t>& out)
{
    while (!output.empty() && output.front().due <= now) {
        out.push_back(output.front().value);
        output.pop_front();
    }
}

// The earliest instant at which poll, takeDue or takeHangUp can change anything: one microsecond
// past the frame gap, the first queued byte, or the hang-up. It is protocol::never when none of
// these is pending.
Microseconds DeviceModel::nextEvent() const
{
    Microseconds next = protocol::never;
    if (!frame.empty()) {
        next = lastByteAt + frameGap + 1;
    }
    if (!output.empty()) {
        next = std::min(next, output.front().due);
    }
    return std::min(next, hangUpAt);
}

// Forgets the partial request, the queued bytes and a pending hang-up. A cut set in cutNextAnswer
// stays armed for the next answer.
void DeviceModel::dropLine()
{
    frame.clear();
    frameBroken = false;
    output.clear();
    hangUp.reset();
    hangUpAt = protocol::never;
}

// Gives the cut once, when its time has come. Clearing hangUpAt keeps nextEvent from pointing at
// it again.
std::optional<AnswerCut> DeviceModel::takeHangUp(Microseconds now)
{
    if (!hangUp || now < hangUpAt) {
        return std::nullopt;
    }
    hangUpAt = protocol::never;
    return std::exchange(hangUp, std::nullopt);
}

// Swapping hands over the records and leaves the log empty for the next call.
std::vector<TrafficRecord> DeviceModel::takeTraffic()
{
    std::vector<TrafficRecord> taken;
    taken.swap(traffic);
    return taken;
}

// The bytes are copied because the span usually refers to frame, which is cleared right after.
void DeviceModel::record(Microseconds at, Direction direction, std::span<const std::uint8_t> bytes, std::string note)
{
    traffic.push_back({at, direction, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::move(note)});
}

// The checks run in a fixed order: size, CRC, address, restart, silent fault. Only a bad CRC is
// counted by the device state. Frames for other addresses or sent during a restart are logged and
// dropped without that count.
void DeviceModel::handleFrame(std::span<const std::uint8_t> bytes, Microseconds now)
{
    const auto drop = [&](const char* why) {
        record(now, Direction::Request, bytes, why);
        ++droppedCount;
    };
    // Four bytes are the least that holds an address, a function and a CRC. Frames of unknown
    // length can be shorter.
    if (bytes.size() < 4) {
        drop("too short, dropped");
        return;
    }
    const std::size_t bodySize = bytes.size() - 2;
    // The CRC travels low byte first: the bytes 34 12 read as 0x1234.
    const std::uint16_t receivedCrc = static_cast<std::uint16_t>(bytes[bodySize] | bytes[bodySize + 1] << 8);
    if (protocol::crc16(bytes.first(bodySize)) != receivedCrc) {
        state.countBadRequest();
        drop("bad CRC, dropped");
        return;
    }
    const std::uint8_t address = bytes[0];
    const std::uint8_t ownAddress = state.busAddress();
    // Broadcasts pass this check, so they reach the forced exception and answer code.
    if (address != ownAddress && address != broadcastAddress) {
        drop("other address, no answer");
        return;
    }
    if (state.rebooting(now)) {
        drop("restarting, no answer");
        return;
    }
    if (faults.silent) {
        drop("silent, no answer");
        return;
    }
    // Only requests that are carried out are logged without a note.
    record(now, Direction::Request, bytes, "");
    const std::uint8_t function = bytes[1];
    // A forced exception replaces the answer and skips the request, so the device state is left
    // unchanged. Other values of forcedException leave the request to answer.
    if (faults.forcedException >= 1 && faults.forcedException <= 4) {
        if (address != broadcastAddress) {
            queueAnswer(ownAddress, exceptionAnswer(function, static_cast<Exception>(faults.forcedException)), now);
        }
        return;
    }
    // The data excludes address, function and CRC. Fixed-length requests thus give readRegisters
    // exactly four bytes.
    const std::vector<std::uint8_t> body = answer(function, bytes.subspan(2, bodySize - 2), now);
    // An empty body means the write was carried out but, by the unansweredWrite fault, gets no
    // answer.
    if (address != broadcastAddress && !body.empty()) {
        // The address the request reached, even when the request changed it.
        queueAnswer(ownAddress, body, now);
    }
}

std::vector<std::uint8_t> DeviceModel::answer(
    std::uint8_t function, std::span<const std::uint8_t> data, Microseconds now)
{
    // Only 0x03, 0x10 and vendor functions are served. The other framed codes (0x01 to 0x06 and
    // 0x0F) end in IllegalFunction.
    if (function == code::readHoldingRegisters) {
        return readRegisters(data);
    }
    if (function == code::writeMultipleRegisters) {
        return writeRegister(data, now);
    }
    if (isVendorFunction(function)) {
        return vendor(function, data, now);
    }
    return exceptionAnswer(function, Exception::IllegalFunction);
}

std::vector<std::uint8_t> DeviceModel::readRegisters(std::span<const std::uint8_t> data)
{
    const std::uint16_t address = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const std::uint16_t quantity = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
    // The quantity is checked before the address, so a bad quantity wins over an unknown register.
    if (quantity == 0 || quantity > largestQuantity) {
        return exceptionAnswer(code::readHoldingRegisters, Exception::IllegalValue);
    }
    const RegisterId id = protocol::registerIdOfAddress(address);
    if (id == protocol::invalidRegisterId || !protocol::isReadable(id)) {
        return exceptionAnswer(code::readHoldingRegisters, Exception::IllegalAddress);
    }
    // A read covers exactly one catalogue entry: less would split a value, more runs into
    // registers the catalogue does not give.
    const std::uint8_t count = protocol::registerCount(id);
    // The refused-read fault applies only to readable registers and comes before the quantity
    // match. Its code is cast without a range check.
    if (id == faults.refusedRead) {
        return exceptionAnswer(code::readHoldingRegisters, static_cast<Exception>(faults.refusedReadCode));
    }
    // For an entry of two registers, a quantity of 1 gets code 2 and a quantity of 3 gets code 3.
    if (quantity < count) {
        return exceptionAnswer(code::readHoldingRegisters, Exception::IllegalAddress);
    }
    if (quantity > count) {
        return exceptionAnswer(code::readHoldingRegisters, Exception::IllegalValue);
    }
    // The buffer holds 16 words, so first(count) needs the catalogue count to be at most 16.
    std::array<std::uint16_t, 16> words{};
    state.read(id, std::span(words).first(count));
    // The byte count is twice the register count. Two registers give 03 04 and then four data
    // bytes.
    std::vector<std::uint8_t> body{code::readHoldingRegisters, static_cast<std::uint8_t>(2 * count)};
    for (std::size_t i = 0; i < count; ++i) {
        putWord(body, words[i]);
    }
    return body;
}

std::vector<std::uint8_t> DeviceModel::writeRegister(std::span<const std::uint8_t> data, Microseconds now)
{
    const std::uint16_t quantity = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
    const std::uint8_t byteCount = data[4];
    // Only single-register writes with a two-byte payload are accepted.
    if (quantity != 1 || byteCount != 2) {
        return exceptionAnswer(code::writeMultipleRegisters, Exception::IllegalValue);
    }
    const std::uint16_t address = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const RegisterId id = protocol::registerIdOfAddress(address);
    if (id == protocol::invalidRegisterId) {
        return exceptionAnswer(code::writeMultipleRegisters, Exception::IllegalAddress);
    }
    const std::uint16_t value = static_cast<std::uint16_t>(data[5] << 8 | data[6]);
    // This check comes after the address lookup but before state.write, so a refused write changes
    // nothing.
    if (id == faults.refusedWrite) {
        return exceptionAnswer(code::writeMultipleRegisters, Exception::IllegalValue);
    }
    switch (state.write(id, value, now)) {
    case WriteOutcome::Written:
        if (id == faults.unansweredWrite) {
            return {};
        }
        // The echo is the start address as received and a quantity of one.
        return {code::writeMultipleRegisters, data[0], data[1], 0x00, 0x01};
    case WriteOutcome::NotWritable:
        return exceptionAnswer(code::writeMultipleRegisters, Exception::IllegalAddress);
    case WriteOutcome::ValueRefused:
        return exceptionAnswer(code::writeMultipleRegisters, Exception::IllegalValue);
    }
    // Reached only for an outcome outside the three listed.
    return exceptionAnswer(code::writeMultipleRegisters, Exception::DeviceFailure);
}

std::vector<std::uint8_t> DeviceModel::vendor(
    std::uint8_t function, std::span<const std::uint8_t> data, Microseconds now)
{
    // data[0] is the request's count byte; the framing made it match the data that follows.
    const std::size_t argumentCount = data[0];
    const auto argument = [&](std::size_t index) { return data[1 + index]; };
    const auto acknowledge = [&](std::uint8_t done) { return std::vector<std::uint8_t>{function, 1, done}; };
    // Most commands take exactly one argument byte. A malformed one breaks out of the switch to
    // IllegalValue.
    const bool plainRequest = argumentCount == 1;
    switch (function) {
    case code::readFactoryValues: { // value, production date, three bytes (the first is the BOM)
        if (!plainRequest) {
            break;
        }
        // The count 12 is the two-byte word plus the ten bytes inserted.
        std::vector<std::uint8_t> body{function, 12};
        putWord(body, 0x0102);
        body.insert(body.end(), {15, 3, 24, 7, 2, 0, 0, 0, 0, 0});
        return body;
    }
    case code::readData33: {
        if (!plainRequest) {
            break;
        }
        // The count 21 is 2 + 3 + 2 + 2 + 2 + 10 bytes.
        std::vector<std::uint8_t> body{function, 21};
        putWord(body, 0x0203);
        body.insert(body.end(), {0, 5, 0});
        putWord(body, 1234);
        putWord(body, 5678);
        body.insert(body.end(), {0, 3});
        body.insert(body.end(), 10, 0);
        return body;
    }
    case code::readOperatingData3e: {
        if (!plainRequest) {
            break;
        }
        // Uptime and energy are two-register values, joined high word first into one long.
        const DeviceState& device = state;
        std::array<std::uint16_t, 2> uptime{};
        device.read(reg::uptime, uptime);
        std::array<std::uint16_t, 2> energy{};
        device.read(reg::energy, energy);
        // The count 19 is 2 + 4 + 4 + 2 + 4 + 3 bytes.
        std::vector<std::uint8_t> body{function, 19};
        putWord(body, 0x0100);
        body.insert(body.end(), {2, 4, 25, 0}); // 1..3, 1..10, modules 1..32, byte
        putLong(body, static_cast<std::uint32_t>(uptime[0] << 16 | uptime[1]));
        putWord(body, device.deviceType());
        putLong(body, static_cast<std::uint32_t>(energy[0] << 16 | energy[1]));
        body.insert(body.end(), {1, 3, 0}); // 0..3, 0..15, not used
        return body;
    }
    case code::readErrorLog: { // twenty counters, six bytes not used
        if (!plainRequest) {
            break;
        }
        // The count 46 is twenty two-byte counters plus six zero bytes.
        std::vector<std::uint8_t> body{function, 46};
        for (const std::uint16_t counter : state.errorCounters()) {
            putWord(body, counter);
        }
        body.insert(body.end(), 6, 0);
        return body;
    }
    case code::inverterOff:
        return plainRequest ? acknowledge(state.inverterOff(now)) : exceptionAnswer(function, Exception::IllegalValue);
    case code::inverterOn:
        return plainRequest ? acknowledge(state.inverterOn(now)) : exceptionAnswer(function, Exception::IllegalValue);
    // command36 and command37 acknowledge with 1 and leave the state alone.
    case code::command36:
    case code::command37:
    case code::cvModeOff:
        if (!plainRequest) {
            break;
        }
        return acknowledge(function == code::cvModeOff ? state.constantVoltageOff(now) : 1);
    case code::cvModeOn:
        if (argumentCount != 2) {
            break;
        }
        // The two argument bytes form one value, high byte first.
        return acknowledge(state.constantVoltageOn(static_cast<std::uint16_t>(argument(0) << 8 | argument(1)), now));
    case code::command3b:
        if (!plainRequest) {
            break;
        }
        // Acknowledged with 1 only for an argument of 0 or 1.
        return acknowledge(argument(0) <= 1 ? 1 : 0);
    case code::command3f: {
        if (argumentCount != 13) {
            break;
        }
        // The top bit of the first byte is masked off. 8C 80 gives 0x0C80 = 3200 and is
        // acknowledged with 1; 0C 81 gives 3201 and is acknowledged with 0.
        const std::uint16_t magnitude = static_cast<std::uint16_t>((argument(0) & 0x7F) << 8 | argument(1));
        return acknowledge(magnitude <= 3200 ? 1 : 0);
    }
    case code::command44:
        if (!plainRequest) {
            break;
        }
        return acknowledge(state.powerLimit(argument(0), now));
    // Unknown vendor codes get IllegalFunction. Malformed known ones fall through to IllegalValue
    // below.
    default:
        return exceptionAnswer(function, Exception::IllegalFunction);
    }
    return exceptionAnswer(function, Exception::IllegalValue);
}

void DeviceModel::queueAnswer(std::uint8_t address, const std::vector<std::uint8_t>& body, Microseconds now)
{
    // answerCount numbers every queued answer, so badCrcEvery counts corrupted and cut answers
    // too.
    ++answerCount;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(body.size() + 3);
    // Gives the next address up, wrapping from 247 and above to 1: 5 gives 6, 247 gives 1.
    const std::uint8_t otherAddress = static_cast<std::uint8_t>(address >= 247 ? 1 : address + 1);
    bytes.push_back(faults.wrongAddress ? otherAddress : address);
    bytes.insert(bytes.end(), body.begin(), body.end());
    const std::uint16_t crc = protocol::crc16(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    // With badCrcEvery set to 3, the third, sixth and later answers get their high CRC byte
    // inverted.
    if (faults.badCrcEvery != 0 && answerCount % faults.badCrcEvery == 0) {
        bytes.back() ^= 0xFF;
    }
    if (faults.corruptionRate > 0.0) {
        for (std::uint8_t& byte : bytes) {
            // The top 53 bits scaled into [0, 1), so each byte is hit with probability
            // corruptionRate. XOR with 1 to 255 always changes the byte.
            const double draw = static_cast<double>(nextRandom() >> 11) * 0x1.0p-53;
            if (draw < faults.corruptionRate) {
                byte ^= static_cast<std::uint8_t>(1 + nextRandom() % 255);
            }
        }
    }
    // An answer never overtakes the one before it.
    Microseconds start = now + std::max<Microseconds>(faults.turnaroundDelay, 0);
    if (!output.empty()) {
        // The next answer starts no earlier than the last queued byte, plus pacedByteDue(0, 1)
        // when paced.
        start = std::max(start, output.back().due + (faults.paced ? pacedByteDue(0, 1) : 0));
    }
    std::string note;
    // The armed cut is used by this answer. The bytes are shortened to its count, never
    // lengthened, and the hang-up is scheduled below.
    if (cutNextAnswer) {
        hangUp = std::exchange(cutNextAnswer, std::nullopt);
        bytes.resize(std::min(hangUp->bytes, bytes.size()));
        note = "cut, then the line goes away";
    }
    record(start, Direction::Answer, bytes, note);
    std::size_t splitAt = faults.splitAt;
    if (faults.randomSplit && bytes.size() > 1) {
        // Picks 1 to size minus 1, so both parts hold bytes: an 8-byte answer splits after 1 to 7
        // bytes.
        splitAt = 1 + static_cast<std::size_t>(nextRandom() % (bytes.size() - 1));
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each byte's time is its paced time, or start when not paced, plus i times byteSpacing.
        // Bytes from the split point on also get splitPause.
        Microseconds due = faults.paced ? pacedByteDue(start, i) : start;
        due += static_cast<Microseconds>(i) * faults.byteSpacing;
        if ((faults.splitAt != 0 || faults.randomSplit) && i >= splitAt) {
            due += faults.splitPause;
        }
        output.push_back({bytes[i], due});
    }
    if (hangUp) {
        // The line goes away cutSilence after the last byte that is still sent.
        hangUpAt = output.back().due + cutSilence;
    }
}

// Corruption and random splits draw from this one stream. Turning one on therefore shifts the
// draws the other sees.
std::uint64_t DeviceModel::nextRandom()
{
    // xorshift64*: the same sequence for a seed on every platform.
    randomState ^= randomState >> 12;
    randomState ^= randomState << 25;
    randomState ^= randomState >> 27;
    return randomState * 0x2545F4914F6CDD1Dull;
}

} // namespace vetla::sim
