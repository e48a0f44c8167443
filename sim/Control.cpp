// Command line and stdin control lines of korvant-sim.
#include "Control.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>
#include <vector>

namespace vetla::sim {

namespace {

// Takes the whole text as one number in lowest..highest with std::from_chars, or nothing. Empty
// text fails, and so do trailing characters: in "12x" the parse stops before 'x', so stop is not
// end. A sign or space in front also fails, and so does a value the type cannot hold or one
// outside the bounds. Example: parseNumber<std::uint8_t>("300", 1, 247) overflows std::uint8_t and
// gives nothing; "200" gives 200.
template <class Number>
std::optional<Number> parseNumber(std::string_view text, Number lowest, Number highest)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// Only the exact lower-case words "on" and "off" count; "ON", "1" and an empty argument all give
// nothing, and the caller refuses them.
std::optional<bool> parseSwitch(std::string_view text)
{
    if (text == "on") {
        return true;
    }
    if (text == "off") {
        return false;
    }
    return std::nullopt;
}

// The words are views into line, so line must outlive the vector. Spaces, tabs and carriage
// returns separate words, so a line that ends in "\r\n" loses its "\r". Example: "  delay 5000\r"
// gives {"delay", "5000"}; a blank line gives no words.
std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t\r", at);
        if (begin == std::string_view::npos) {
            break;
        }
        // For the last word find_first_of returns npos, and the min clamps it to the line's end,
        // so the substr length stays exact.
        const std::size_t end = std::min(line.find_first_of(" \t\r", begin), line.size());
        words.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return words;
}

// Upper bound, in microseconds (60 s), for the turnaround delay, split pauses, hang-up and cut
// times away; longestByteSpacing below caps byte spacing at 1 s.
constexpr Microseconds longestDelay = 60'000'000;
constexpr Microseconds longestByteSpacing = 1'000'000;

// An answer's split as the option and the control line give it: before byte N (1 to one less
// than the largest frame) or "random", and the pause in microseconds. Nothing when either is
// not one.
std::optional<FaultSettings> withSplit(FaultSettings faults, std::string_view where, std::string_view pause)
{
    // "random" stores splitAt 0 with randomSplit set. Any other text must be a byte index
    // 1..largestFrame-1, so a split always leaves at least one byte on each side.
    const bool random = where == "random";
    const auto at = random ? std::optional<std::size_t>{0} : parseNumber<std::size_t>(where, 1, largestFrame - 1);
    const auto wait = parseNumber<Microseconds>(pause, 0, longestDelay);
    // faults came in by value, so on failure the caller's settings stay as they were. An empty
    // pause, as from "--split 12" with no comma, fails here.
    if (!at || !wait) {
        return std::nullopt;
    }
    // Example: where "12", pause "3000" gives splitAt 12, randomSplit false, splitPause 3000.
    faults.splitAt = *at;
    faults.randomSplit = random;
    faults.splitPause = *wait;
    return faults;
}

// A readable register id and the exception code its reads are refused with.
struct Refusal {
    // Stays invalidRegisterId only in a default-built value; parseRefusal always fills in a
    // checked id.
    RegisterId id = protocol::invalidRegisterId;
    std::uint8_t code = 4; // device failure: what a device says about a value it cannot give
};

// An empty code text means the default code 4; a given code must be 1..4. The id must lie inside
// the register catalogue and pass protocol::isReadable, otherwise nothing is returned.
std::optional<Refusal> parseRefusal(std::string_view idText, std::string_view codeText)
{
    const auto id = parseNumber<RegisterId>(idText, 0, protocol::registerCatalogueSize - 1);
    const auto code = codeText.empty() ? std::optional<std::uint8_t>{4} : parseNumber<std::uint8_t>(codeText, 1, 4);
    if (!id || !protocol::isReadable(*id) || !code) {
        return std::nullopt;
    }
    return Refusal{*id, *code};
}

// "ID=WORD" or "ID=WORD,WORD": a readable one- or two-register id and exactly its words.
std::optional<PinnedRegister> parsePin(std::string_view text)
{
    // Everything before the first '=' is the id and everything after it the words, so "7" or "=5"
    // are refused.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const auto id = parseNumber<RegisterId>(text.substr(0, equals), 0, protocol::registerCatalogueSize - 1);
    // Only readable ids spanning one or two registers can be pinned, which bounds the loop below
    // to at most two words.
    if (!id || !protocol::isReadable(*id) || protocol::registerCount(*id) > 2) {
        return std::nullopt;
    }
    PinnedRegister pin{*id, {}};
    std::string_view words = text.substr(equals + 1);
    const std::size_t count = protocol::registerCount(*id);
    for (std::size_t index = 0; index < count; ++index) {
        // Every word but the last runs up to the next comma; the last takes all the rest. So for a
        // two-register id "7=1,2,3" leaves "2,3" as the last word, and for a one-register id
        // "7=1,2" leaves "1,2"; both then fail to parse and the pin is refused.
        const std::size_t comma = index + 1 < count ? words.find(',') : words.size();
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        const auto word = parseNumber<std::uint16_t>(words.substr(0, comma), 0, 0xFFFF);
        if (!word) {
            return std::nullopt;
        }
        pin.words[index] = *word;
        // The min keeps remove_prefix from stepping past the end after the last word, where comma
        // equals the remaining size.
        words.remove_prefix(std::min(comma + 1, words.size()));
    }
    return pin;
}

// Builds the single line that the status command prints after "status: ". It runs from the address
// and type through each fault setting to the device and model counters, each as "name value" and
// comma-separated.
std::string describeFaults(const DeviceModel& model)
{
    const FaultSettings& faults = model.faults;
    std::ostringstream text;
    // int{} widens the std::uint8_t address and exception code, so the stream prints them as
    // numbers rather than as characters.
    text << "address " << int{model.device().busAddress()} << ", type " << model.device().deviceType() << ", silent "
         << (faults.silent ? "on" : "off") << ", delay " << faults.turnaroundDelay << " us, pace "
         << (faults.paced ? "on" : "off") << ", badcrc " << faults.badCrcEvery << ", wrongaddress "
         << (faults.wrongAddress ? "on" : "off") << ", corrupt " << faults.corruptionRate << ", exception "
         << int{faults.forcedException} << ", refuse "
         << (faults.refusedRead == protocol::invalidRegisterId
                    ? std::string("off")
                    : std::to_string(faults.refusedRead) + " with " + std::to_string(faults.refusedReadCode))
         << ", inverter " << (model.device().inverterEnabled() ? "on" : "off") << ", cv "
         << (model.device().constantVoltageMode() ? "on" : "off") << ", eeprom stores " << model.device().eepromStores()
         << ", resets " << model.device().resets() << ", answers " << model.answersSent() << ", dropped "
         << model.requestsDropped() << ", lenient " << (model.lenient() ? "on" : "off") << ", gaps "
         << model.gapsRefused();
    return text.str();
}

} // namespace

// Walks the command line for the option handlers: the option as typed, its value, and the
// error of the option that failed.
class OptionReader {
public:
    // Keeps only a view of the arguments, so the caller's array of string_views must outlive the
    // reader. next indexes the first argument not yet consumed.
    explicit OptionReader(std::span<const std::string_view> commandLine)
        : args(commandLine)
    {
    }

    // Moves to the next option; false at the end of the command line.
    bool nextOption()
    {
        if (next >= args.size()) {
            return false;
        }
        // The option is consumed before its handler runs, so a handler that calls value() gets the
        // argument right after it.
        current = args[next++];
        return true;
    }
    std::string_view option() const { return current; }
    const std::string& error() const { return failure; }

    // The option's value, the argument after it.
    std::optional<std::string_view> value()
    {
        if (next >= args.size()) {
            failure = std::string(current) + " needs a value";
            return std::nullopt;
        }
        // Takes the next argument whatever it looks like, so "--delay --pace" uses "--pace" as the
        // delay, which then fails as a number.
        return args[next++];
    }

    // Refuses a value longer than longest characters with a message; a missing value keeps the
    // message set by value().
    bool text(std::size_t longest, std::string& target)
    {
        const auto given = value();
        if (!given) {
            return false;
        }
        if (given->size() > longest) {
            return fail(std::string(current) + " takes at most " + std::to_string(longest) + " characters");
        }
        target = std::string(*given);
        return true;
    }

    template <class Number>
    bool number(Number lowest, Number highest, Number& target)
    {
        const auto given = value();
        if (!given) {
            return false;
        }
        // Example: "--address 300" fails here with "--address: '300' is not a number from 1 to
        // 247".
        const auto parsed = parseNumber<Number>(*given, lowest, highest);
        if (!parsed) {
            return fail(std::string(current) + ": '" + std::string(*given) + "' is not a number from "
                + std::to_string(lowest) + " to " + std::to_string(highest));
        }
        target = *parsed;
        return true;
    }

    // A path: any text; an empty one counts as a missing value.
    bool path(std::string& target)
    {
        const auto given = value();
        // An empty path returns false without a message; parseOptions then reports "needs a value"
        // for it.
        if (!given || given->empty()) {
            return false;
        }
        target = std::string(*given);
        return true;
    }

    // Keeps why the option is refused; a handler returns the false.
    bool fail(std::string message)
    {
        // Returns false so that a handler can refuse in one step with "return in.fail(...)".
        failure = std::move(message);
        return false;
    }

private:
    std::span<const std::string_view> args;
    std::size_t next = 0;
    std::string_view current;
    std::string failure;
};

// One control line split into words; the first is the command.
class CommandLine {
public:
    // Holds views of the typed line and of its words, so both must outlive it. words must not be
    // empty, because command() reads words[0]; handleControlLine checks this before building one.
    CommandLine(std::string_view typedLine, std::span<const std::string_view> lineWords)
        : line(typedLine)
        , words(lineWords)
    {
    }

    std::string_view command() const { return words[0]; }
    std::size_t arguments() const { return words.size() - 1; }
    // The argument at index, or an empty text past the last one.
    std::string_view argument(std::size_t index) const
    {
        // An empty view past the last argument makes parseNumber and parseSwitch fail. Handlers
        // can therefore parse first and check the argument count after.
        return index < arguments() ? words[index + 1] : std::string_view{};
    }
    std::string_view typed() const { return line; }

private:
    std::string_view line;
    std::span<const std::string_view> words;
};

namespace {

// done and refused carry no action and no time, only the reply text with its "ok: " or "error: "
// prefix.
ControlReply done(const std::string& what)
{
    return {ControlAction::None, 0, "ok: " + what};
}
ControlReply refused(const std::string& what)
{
    return {ControlAction::None, 0, "error: " + what};
}
ControlReply unknownCommand(const CommandLine& line)
{
    // Quotes the whole line as typed, arguments and trailing characters included.
    return refused("unknown command '" + std::string(line.typed()) + "' (try help)");
}

// "on" or "off" into target.
ControlReply switchCommand(const CommandLine& line, bool& target)
{
    const auto on = parseSwitch(line.argument(0));
    // Exactly one argument: "silent on off" is refused even though "on" parses.
    if (!on || line.arguments() != 1) {
        return refused(std::string(line.command()) + " takes on or off");
    }
    target = *on;
    // target is written only after the checks pass, so a refused line leaves the setting
    // unchanged.
    return done(std::string(line.command()) + (*on ? " on" : " off"));
}

// The handlers of the commands that take more than a line.

ControlReply setCorruption(DeviceModel& model, const CommandLine& line)
{
    const auto rate = parseNumber<double>(line.argument(0), 0.0, 1.0);
    // The seed is parsed even when absent; the empty second argument then gives nothing, which the
    // checks below allow for a one-argument line.
    const auto seed = parseNumber<std::uint64_t>(line.argument(1), 0, ~0ull);
    const std::size_t arguments = line.arguments();
    // Takes one or two arguments; a second one must be a valid seed. Example: "corrupt 0.01 7"
    // sets rate 0.01 and seed 7, while "corrupt 0.01 x" is refused.
    if (!rate || arguments == 0 || arguments > 2 || (arguments == 2 && !seed)) {
        return refused("corrupt takes a rate 0..1 and optionally a seed");
    }
    model.faults.corruptionRate = *rate;
    // Without a seed the model's seed is left alone, so the corruption goes on from wherever it
    // stands.
    if (seed) {
        model.setCorruptionSeed(*seed);
    }
    return done("corrupt " + std::string(line.argument(0)) + (seed ? " seed " + std::to_string(*seed) : ""));
}

ControlReply setRefusedRead(DeviceModel& model, const CommandLine& line)
{
    FaultSettings& faults = model.faults;
    const std::size_t arguments = line.arguments();
    // "off" clears both the id and the code; "refuse off extra" does not match here and is then
    // refused as a bad id.
    if (line.argument(0) == "off" && arguments == 1) {
        faults.refusedRead = protocol::invalidRegisterId;
        faults.refusedReadCode = 0;
        return done("refuse off");
    }
    // Only lines with one or two arguments are parsed. With one argument, argument(1) is empty, so
    // the code defaults to 4.
    const auto refusal
        = arguments >= 1 && arguments <= 2 ? parseRefusal(line.argument(0), line.argument(1)) : std::nullopt;
    if (!refusal || (arguments == 2 && line.argument(1).empty())) {
        return refused("refuse takes a readable register id and optionally an exception code 1..4, or off");
    }
    faults.refusedRead = refusal->id;
    faults.refusedReadCode = refusal->code;
    return done("refuse " + std::to_string(refusal->id) + " with " + std::to_string(refusal->code));
}

ControlReply setRefusedWrite(DeviceModel& model, const CommandLine& line)
{
    const bool off = line.argument(0) == "off";
    // "off" maps to invalidRegisterId. Any other id only has to lie inside the catalogue; it is
    // not checked for readability here, unlike refuse.
    const auto id = off ? std::optional<RegisterId>{protocol::invalidRegisterId}
                        : parseNumber<RegisterId>(line.argument(0), 0, protocol::registerCatalogueSize - 1);
    if (!id || line.arguments() != 1) {
        return refused("refusewrite takes a register id or off");
    }
    model.faults.refusedWrite = *id;
    return done(off ? std::string("refusewrite off") : "refuse writes to register id " + std::to_string(*id));
}

ControlReply setUnansweredWrite(DeviceModel& model, const CommandLine& line)
{
    const bool off = line.argument(0) == "off";
    // Same argument rules as refusewrite: "off" or an id inside the catalogue, nothing else.
    const auto id = off ? std::optional<RegisterId>{protocol::invalidRegisterId}
                        : parseNumber<RegisterId>(line.argument(0), 0, protocol::registerCatalogueSize - 1);
    if (!id || line.arguments() != 1) {
        return refused("dropwrite takes a register id or off");
    }
    model.faults.unansweredWrite = *id;
    return done(
        off ? std::string("dropwrite off") : "carry out writes to register id " + std::to_string(*id) + " unanswered");
}

ControlReply setRegister(DeviceModel& model, const CommandLine& line)
{
    const auto id = parseNumber<RegisterId>(line.argument(0), 0, protocol::registerCatalogueSize - 1);
    const auto word = parseNumber<std::uint16_t>(line.argument(1), 0, 0xFFFF);
    // Short-circuit order means setStored runs only once the id, the word and the argument count
    // have passed. A false from it, for an id it will not store, is refused with the same message.
    if (!id || !word || line.arguments() != 2 || !model.device().setStored(*id, *word)) {
        return refused("set takes a readable one-register id and a word 0..65535");
    }
    return done("register id " + std::to_string(*id) + " holds " + std::to_string(*word));
}

ControlReply hangUp(DeviceModel&, const CommandLine& line)
{
    // No argument means a time away of 0; a given time must be 0..longestDelay microseconds.
    const auto away = line.arguments() == 0 ? std::optional<Microseconds>{0}
                                            : parseNumber<Microseconds>(line.argument(0), 0, longestDelay);
    if (!away || line.arguments() > 1) {
        return refused("hangup takes an optional time away in microseconds");
    }
    // The model is left untouched; the reply only carries the Hangup action and the time away for
    // the caller to act on.
    return {ControlAction::Hangup, *away, "ok: hangup"};
}

ControlReply cutNextAnswer(DeviceModel& model, const CommandLine& line)
{
    const auto bytes = parseNumber<std::size_t>(line.argument(0), 1, largestFrame);
    const bool quit = line.argument(1) == "quit";
    // With one argument, or with "quit", the time away is 0. Examples: "cut 5 quit" stores {5, 0,
    // quit}, and "cut 5 2000000" stores {5, 2000000, no quit}.
    const auto away = line.arguments() < 2 || quit ? std::optional<Microseconds>{0}
                                                   : parseNumber<Microseconds>(line.argument(1), 0, longestDelay);
    if (!bytes || !away || line.arguments() > 2) {
        return refused("cut takes a byte count 1.." + std::to_string(largestFrame)
            + " and optionally a time away in microseconds or quit");
    }
    // Replaces any cut still pending; the "normal" command drops it again.
    model.cutNextAnswer = AnswerCut{*bytes, *away, quit};
    return done("cut after " + std::to_string(*bytes) + " bytes");
}

// A switch: an option without a value.
bool turnOn(bool& setting)
{
    // Returns true so that a switch option, which takes no value, always succeeds.
    setting = true;
    return true;
}

// The command line. Each handler reads its value(s) through the reader into the options.
constexpr auto optionTable = std::to_array<OptionRow>({
    {"--address", "N", "bus address 1..247 (default 1)",
        [](OptionReader& in, SimulatorOptions& out) {
            // Writes straight into the options; a failed parse leaves the default and the message
            // stays in the reader.
            return in.number(std::uint8_t{1}, std::uint8_t{247}, out.device.busAddress);
        }},
    {"--type", "N", "device type 0..65535: 82 Battery, 4 Solar, 5 Wind (default 4)",
        [](OptionReader& in, SimulatorOptions& out) {
            return in.number(std::uint16_t{0}, std::uint16_t{65535}, out.device.deviceType);
        }},
    {"--manufacturer", "TEXT", "manufacturer's name (up to 32 characters)",
        [](OptionReader& in, SimulatorOptions& out) { return in.text(32, out.device.identification.manufacturer); }},
    {"--model", "TEXT", "model (up to 32 characters)",
        [](OptionReader& in, SimulatorOptions& out) { return in.text(32, out.device.identification.model); }},
    {"--version", "TEXT", "software version (up to 16 characters)",
        [](OptionReader& in, SimulatorOptions& out) { return in.text(16, out.device.identification.version); }},
    {"--serial", "TEXT", "serial number (up to 32 characters)",
        [](OptionReader& in, SimulatorOptions& out) { return in.text(32, out.device.identification.serialNumber); }},
    {"--day-length", "S", "seconds of one simulated day (default 600)",
        [](OptionReader& in, SimulatorOptions& out) {
            // Read in seconds 1..1 000 000, stored in microseconds: "--day-length 600" gives 600
            // 000 000.
            Microseconds seconds = 0;
            if (!in.number(Microseconds{1}, Microseconds{1'000'000}, seconds)) {
                return false;
            }
            out.device.dayLength = seconds * 1'000'000;
            return true;
        }},
    {"--start-delay", "US", "relay closes this long after inverter on or a reset (default 10000000)",
        [](OptionReader& in, SimulatorOptions& out) {
            return in.number(Microseconds{0}, Microseconds{3'600'000'000}, out.device.startDelay);
        }},
    {"--reboot-time", "US", "no answers for this long after a reset (default 1000000)",
        [](OptionReader& in, SimulatorOptions& out) {
            return in.number(Microseconds{0}, Microseconds{600'000'000}, out.device.rebootTime);
        }},
    {"--lenient", "",
        "forgive silences inside a request; without it a silence of\n"
        "more than 750 us breaks a request (no answer) and one of\n"
        "more than 1750 us ends it, as on a real line",
        [](OptionReader&, SimulatorOptions& out) { return turnOn(out.lenient); }},
    {"--frame-gap", "US", "silence that ends a request (default 1750, lenient 20000)",
        [](OptionReader& in, SimulatorOptions& out) {
            Microseconds gap = 0;
            if (!in.number(Microseconds{1}, Microseconds{10'000'000}, gap)) {
                return false;
            }
            // Applied only after the range check passes; zero is refused, since the range starts
            // at 1.
            out.frameGap = gap;
            return true;
        }},
    {"--pin", "ID=W[,W]", "register id ID always reads the decimal word(s) W (one per register)",
        [](OptionReader& in, SimulatorOptions& out) {
            // May be given more than once; each --pin adds one more pinned register.
            const auto given = in.value();
            if (!given) {
                return false;
            }
            const auto pin = parsePin(*given);
            if (!pin) {
                return in.fail(
                    "--pin: '" + std::string(*given) + "' is not ID=WORD or ID=WORD,WORD for a readable register");
            }
            out.device.pinned.push_back(*pin);
            return true;
        }},
    {"--silent", "", "faults at start; see 'help' on stdin for each",
        [](OptionReader&, SimulatorOptions& out) { return turnOn(out.faults.silent); }},
    {"--delay", "US", "",
        [](OptionReader& in, SimulatorOptions& out) {
            return in.number(Microseconds{0}, longestDelay, out.faults.turnaroundDelay);
        }},
    {"--pace", "", "", [](OptionReader&, SimulatorOptions& out) { return turnOn(out.faults.paced); }},
    {"--byte-spacing", "US", "answer bytes this far apart, as a slow adapter hands them on",
        [](OptionReader& in, SimulatorOptions& out) {
            return in.number(Microseconds{0}, longestByteSpacing, out.faults.byteSpacing);
        }},
    {"--split", "N|random,US",
        "cut each answer before byte N (1..255, or one drawn\n"
        "anew for each answer) and send the rest US later, as\n"
        "an adapter's latency timer does",
        [](OptionReader& in, SimulatorOptions& out) {
            const auto given = in.value();
            if (!given) {
                return false;
            }
            // Without a comma the pause text is empty and withSplit refuses, so "--split 12" fails
            // while "--split random,500" works.
            const std::size_t comma = given->find(',');
            const auto split = withSplit(out.faults, given->substr(0, comma),
                comma == std::string_view::npos ? std::string_view{} : given->substr(comma + 1));
            if (!split) {
                return in.fail("--split: '" + std::string(*given) + "' is not N,US (N 1..255 or random)");
            }
            // out.faults is replaced only on success, so an earlier option's faults survive a bad
            // --split.
            out.faults = *split;
            return true;
        }},
    {"--badcrc", "N", "",
        [](OptionReader& in, SimulatorOptions& out) {
            return in.number(std::uint32_t{0}, std::uint32_t{1'000'000}, out.faults.badCrcEvery);
        }},
    {"--wrong-address", "", "", [](OptionReader&, SimulatorOptions& out) { return turnOn(out.faults.wrongAddress); }},
    {"--corrupt", "RATE", "chance 0..1 of each answer byte being altered",
        [](OptionReader& in, SimulatorOptions& out) { return in.number(0.0, 1.0, out.faults.corruptionRate); }},
    {"--seed", "N", "seed of the corruption and of random splits (default 1)",
        [](OptionReader& in, SimulatorOptions& out) {
            return in.number(std::uint64_t{0}, std::uint64_t{~0ull}, out.corruptionSeed);
        }},
    {"--exception", "CODE", "1..4",
        [](OptionReader& in, SimulatorOptions& out) {
            return in.number(std::uint8_t{1}, std::uint8_t{4}, out.faults.forcedException);
        }},
    {"--refuse", "ID[=CODE]", "refuse reads of register id ID with exception CODE 1..4 (default 4)",
        [](OptionReader& in, SimulatorOptions& out) {
            const auto given = in.value();
            if (!given) {
                return false;
            }
            // Without '=' the whole value is the id and the code defaults to 4: "--refuse 7" means
            // "--refuse 7=4".
            const std::size_t equals = given->find('=');
            const auto refusal = equals == std::string_view::npos
                ? parseRefusal(*given, {})
                : parseRefusal(given->substr(0, equals), given->substr(equals + 1));
            if (!refusal) {
                return in.fail(
                    "--refuse: '" + std::string(*given) + "' is not ID or ID=CODE for a readable register, CODE 1..4");
            }
            out.faults.refusedRead = refusal->id;
            out.faults.refusedReadCode = refusal->code;
            return true;
        }},
    {"--link", "PATH", "also make PATH a symbolic link to the port",
        [](OptionReader& in, SimulatorOptions& out) { return in.path(out.linkPath); }},
    {"--log", "FILE", "append every request and answer with a time stamp",
        [](OptionReader& in, SimulatorOptions& out) { return in.path(out.logPath); }},
    {"--exit-on-eof", "", "quit when stdin ends (otherwise keep running)",
        [](OptionReader&, SimulatorOptions& out) { return turnOn(out.exitOnEof); }},
    {"--help", "", "this text", [](OptionReader&, SimulatorOptions& out) { return turnOn(out.help); }, "-h"},
});

// The control lines. A command given arguments it does not take is refused by its handler.
constexpr auto commandTable = std::to_array<CommandRow>({
    {"silent", "on|off", "answer nothing",
        [](DeviceModel& model, const CommandLine& line) { return switchCommand(line, model.faults.silent); }},
    {"delay", "US", "turnaround delay in microseconds",
        [](DeviceModel& model, const CommandLine& line) {
            // The argument is parsed before the count is checked, because an absent argument is
            // empty and fails the parse anyway.
            const auto delay = parseNumber<Microseconds>(line.argument(0), 0, longestDelay);
            if (!delay || line.arguments() != 1) {
                return refused("delay takes microseconds, 0 to " + std::to_string(longestDelay));
            }
            model.faults.turnaroundDelay = *delay;
            return done("delay " + std::to_string(*delay) + " us");
        }},
    {"pace", "on|off", "send answer bytes at 57600 baud",
        [](DeviceModel& model, const CommandLine& line) { return switchCommand(line, model.faults.paced); }},
    {"split", "N|random US|off", "cut each answer before byte N (or a random one) and send the rest US later",
        [](DeviceModel& model, const CommandLine& line) {
            FaultSettings& faults = model.faults;
            // Clears the index, the random flag and the pause together, so no half-set split
            // remains.
            if (line.argument(0) == "off" && line.arguments() == 1) {
                faults.splitAt = 0;
                faults.randomSplit = false;
                faults.splitPause = 0;
                return done("split off");
            }
            const auto split = withSplit(faults, line.argument(0), line.argument(1));
            // A third argument is refused even when the first two parse; faults is assigned only
            // after this check, so it stays untouched.
            if (!split || line.arguments() != 2) {
                return refused("split takes a byte 1.." + std::to_string(largestFrame - 1)
                    + " or random and a pause in microseconds, or off");
            }
            faults = *split;
            return done("split before byte " + std::string(line.argument(0)) + ", pause "
                + std::to_string(faults.splitPause) + " us");
        }},
    {"spacing", "US", "answer bytes US apart (0 off)",
        [](DeviceModel& model, const CommandLine& line) {
            const auto spacing = parseNumber<Microseconds>(line.argument(0), 0, longestByteSpacing);
            if (!spacing || line.arguments() != 1) {
                return refused("spacing takes microseconds, 0 to " + std::to_string(longestByteSpacing));
            }
            model.faults.byteSpacing = *spacing;
            return done("spacing " + std::to_string(*spacing) + " us");
        }},
    {"badcrc", "N", "wrong CRC on every Nth answer (0 off)",
        [](DeviceModel& model, const CommandLine& line) {
            const auto every = parseNumber<std::uint32_t>(line.argument(0), 0, 1'000'000);
            if (!every || line.arguments() != 1) {
                return refused("badcrc takes N (0 off)");
            }
            model.faults.badCrcEvery = *every;
            return done("badcrc " + std::to_string(*every));
        }},
    {"wrongaddress", "on|off", "answer with another bus address",
        [](DeviceModel& model, const CommandLine& line) { return switchCommand(line, model.faults.wrongAddress); }},
    {"corrupt", "RATE [SEED]", "alter answer bytes at this rate (0 off)", setCorruption},
    {"exception", "CODE", "answer every request with exception 1..4 (0 off)",
        [](DeviceModel& model, const CommandLine& line) {
            const bool off = line.argument(0) == "off";
            // Both "0" and "off" stop the forced exception here, while the --exception option
            // accepts only 1..4.
            const auto code = off ? std::optional<std::uint8_t>{0} : parseNumber<std::uint8_t>(line.argument(0), 0, 4);
            if (!code || line.arguments() != 1) {
                return refused("exception takes a code 1..4 (0 or off to stop)");
            }
            model.faults.forcedException = *code;
            return done("exception " + std::to_string(*code));
        }},
    {"refuse", "ID [CODE]",
        "refuse reads of register id ID with exception CODE (default 4);\n"
        "'refuse off' answers them again",
        setRefusedRead},
    {"hangup", "[US]", "unplug: close the port, come back on a new one after US", hangUp},
    {"cut", "N [US|quit]",
        "the next answer stops after N bytes, then the line hangs up\n"
        "(back after US) or the simulator quits",
        cutNextAnswer},
    {"address", "N", "bus address 1..247",
        [](DeviceModel& model, const CommandLine& line) {
            const auto address = parseNumber<std::uint8_t>(line.argument(0), 1, 247);
            if (!address || line.arguments() != 1) {
                return refused("address takes 1..247");
            }
            model.device().setBusAddress(*address);
            return done("address " + std::to_string(*address));
        }},
    {"type", "N", "device type (82 Battery, 4 Solar, 5 Wind)",
        [](DeviceModel& model, const CommandLine& line) {
            const auto type = parseNumber<std::uint16_t>(line.argument(0), 0, 65535);
            if (!type || line.arguments() != 1) {
                return refused("type takes 0..65535");
            }
            model.device().setDeviceType(*type);
            return done("type " + std::to_string(*type));
        }},
    {"set", "ID WORD",
        "register id ID (one register, readable) holds WORD, as if changed\n"
        "at the device",
        setRegister},
    {"refusewrite", "ID|off", "answer writes to register id ID with exception 3", setRefusedWrite},
    {"dropwrite", "ID|off", "carry out writes to register id ID but send no answer", setUnansweredWrite},
    {"normal", "", "all faults off",
        [](DeviceModel& model, const CommandLine& line) {
            if (line.arguments() != 0) {
                return unknownCommand(line);
            }
            // Resets only the fault settings and the pending cut. The bus address, device type,
            // lenient mode and stored registers are left as they are.
            model.faults = FaultSettings{};
            model.cutNextAnswer.reset();
            return done("all faults off");
        }},
    {"lenient", "on|off", "forgive silences inside a request (off: real line rules)",
        [](DeviceModel& model, const CommandLine& line) {
            // switchCommand writes the local only on success; setLenient runs either way, so a
            // refused line hands the model its own value back.
            bool lenient = model.lenient();
            const ControlReply reply = switchCommand(line, lenient);
            model.setLenient(lenient);
            return reply;
        }},
    {"status", "",
        "show settings and counters (gaps: requests refused for a\n"
        "silence inside them)",
        [](DeviceModel& model, const CommandLine& line) {
            if (line.arguments() != 0) {
                return unknownCommand(line);
            }
            return ControlReply{ControlAction::None, 0, "status: " + describeFaults(model)};
        }},
    {"help", "", "this text",
        [](DeviceModel&, const CommandLine&) {
            // Takes any arguments and ignores them, so "help me" still prints the help.
            return ControlReply{ControlAction::None, 0, controlHelpText()};
        }},
    {"quit", "", "end the simulator",
        [](DeviceModel&, const CommandLine& line) {
            return line.arguments() != 0 ? unknownCommand(line) : ControlReply{ControlAction::Quit, 0, "ok: quit"};
        }},
});

// "  NAME ARGUMENTS  help", the help's further lines under its first.
template <class Row>
std::string helpLines(std::span<const Row> rows)
{
    // Help texts start at this column. Continuation lines of a multi-line help are indented to it,
    // so they line up under the first.
    constexpr std::size_t helpColumn = 23;
    std::string text;
    for (const Row& row : rows) {
        std::string usage = "  " + std::string(row.name);
        if (!row.arguments.empty()) {
            usage += " " + std::string(row.arguments);
        }
        // Rows with an empty help, such as --delay and --pace, print their usage alone on a line
        // under the row that carries the help.
        if (row.help.empty()) {
            text += usage + "\n";
            continue;
        }
        // Pads to the column, with at least two spaces after the usage. Example: "  delay US" (10
        // characters) becomes 23, while "  split N|random US|off" (23 characters) becomes 25.
        usage.resize(std::max(usage.size() + 2, helpColumn), ' ');
        for (std::size_t start = 0;;) {
            const std::size_t end = row.help.find('\n', start);
            // On the last line end is npos, and substr then takes the rest of the help.
            text += usage + std::string(row.help.substr(start, end - start)) + "\n";
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
            usage.assign(helpColumn, ' ');
        }
    }
    return text;
}

} // namespace

std::span<const OptionRow> commandLineOptions()
{
    // The tables are constexpr arrays with static storage, so the returned spans stay valid for
    // the whole run.
    return optionTable;
}
std::span<const CommandRow> controlCommands()
{
    return commandTable;
}

std::string usageText()
{
    return "usage: korvant-sim [options]\n"
           "Plays the converter on a pseudo-terminal; prints the port's path as the first line.\n"
        + helpLines(commandLineOptions());
}

std::string controlHelpText()
{
    std::string text = "commands:\n" + helpLines(controlCommands());
    text.pop_back(); // a reply is printed with its own line feed
    return text;
}

ParsedOptions parseOptions(std::span<const std::string_view> args)
{
    // Any failure yields no options and the message; parsing stops at the first bad option.
    const auto fail = [](std::string message) { return ParsedOptions{std::nullopt, std::move(message)}; };
    SimulatorOptions options;
    OptionReader reader(args);
    while (reader.nextOption()) {
        const std::string_view option = reader.option();
        const auto spelledSo = [&](const OptionRow& candidate) {
            // An option matches by its name or, where a row has one, by its alias, such as "-h"
            // for --help.
            return candidate.name == option || (!candidate.alias.empty() && candidate.alias == option);
        };
        const auto row = std::ranges::find_if(optionTable, spelledSo);
        if (row == optionTable.end()) {
            return fail("unknown option '" + std::string(option) + "'");
        }
        // Handlers consume their own values from the reader, so the loop's next nextOption() lands
        // on the option after them.
        if (!row->handle(reader, options)) {
            // An empty error comes from path() refusing an empty value, which sets no message.
            return fail(reader.error().empty() ? std::string(option) + " needs a value" : reader.error());
        }
    }
    // An empty message alongside the options marks success.
    return {options, ""};
}

ControlReply handleControlLine(DeviceModel& model, std::string_view line)
{
    const std::vector<std::string_view> words = splitWords(line);
    if (words.empty()) {
        // A blank or whitespace-only line returns a default-built reply without touching the
        // model.
        return {};
    }
    const CommandLine command(line, words);
    // Matches the first word exactly and case-sensitively against the command names; there are no
    // aliases here.
    const auto row = std::ranges::find(commandTable, command.command(), &CommandRow::name);
    if (row == commandTable.end()) {
        return unknownCommand(command);
    }
    // Each handler checks its own argument count, so extra or missing arguments are refused there,
    // not here.
    return row->handle(model, command);
}

} // namespace vetla::sim
