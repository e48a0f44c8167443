// Command line and stdin control lines of korvant-sim.
#include "Control.hpp"

#include <charconv>
#include <sstream>
#include <vector>

namespace vetla::sim {

namespace {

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

std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t\r", at);
        if (begin == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t\r", begin), line.size());
        words.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return words;
}

constexpr Microseconds longestDelay = 60'000'000;

// "ID=WORD" or "ID=WORD,WORD": a readable one- or two-register id and exactly its words.
std::optional<PinnedRegister> parsePin(std::string_view text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const auto id = parseNumber<RegisterId>(text.substr(0, equals), 0, protocol::registerCatalogueSize - 1);
    if (!id || !protocol::isReadable(*id) || protocol::registerCount(*id) > 2) {
        return std::nullopt;
    }
    PinnedRegister pin{*id, {}};
    std::string_view words = text.substr(equals + 1);
    const std::size_t count = protocol::registerCount(*id);
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t comma = index + 1 < count ? words.find(',') : words.size();
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        const auto word = parseNumber<std::uint16_t>(words.substr(0, comma), 0, 0xFFFF);
        if (!word) {
            return std::nullopt;
        }
        pin.words[index] = *word;
        words.remove_prefix(std::min(comma + 1, words.size()));
    }
    return pin;
}

std::string describeFaults(const DeviceModel& model)
{
    const FaultSettings& faults = model.faults;
    std::ostringstream text;
    text << "address " << int{model.device().busAddress()} << ", type " << model.device().deviceType() << ", silent "
         << (faults.silent ? "on" : "off") << ", delay " << faults.turnaroundDelay << " us, pace "
         << (faults.paced ? "on" : "off") << ", badcrc " << faults.badCrcEvery << ", wrongaddress "
         << (faults.wrongAddress ? "on" : "off") << ", corrupt " << faults.corruptionRate << ", exception "
         << int{faults.forcedException} << ", inverter " << (model.device().inverterEnabled() ? "on" : "off") << ", cv "
         << (model.device().constantVoltageMode() ? "on" : "off") << ", eeprom stores " << model.device().eepromStores()
         << ", resets " << model.device().resets() << ", answers " << model.answersSent() << ", dropped "
         << model.requestsDropped() << ", lenient " << (model.lenient() ? "on" : "off") << ", gaps "
         << model.gapsRefused();
    return text.str();
}

} // namespace

std::string usageText()
{
    return "usage: korvant-sim [options]\n"
           "Plays the converter on a pseudo-terminal; prints the port's path as the first line.\n"
           "  --address N          bus address 1..247 (default 1)\n"
           "  --type N             device type 0..65535: 82 Battery, 4 Solar, 5 Wind (default 4)\n"
           "  --manufacturer TEXT  identification texts (up to 32 characters;\n"
           "  --model TEXT           the version up to 16)\n"
           "  --version TEXT\n"
           "  --serial TEXT\n"
           "  --day-length S       seconds of one simulated day (default 600)\n"
           "  --start-delay US     relay closes this long after inverter on or a reset (default 10000000)\n"
           "  --reboot-time US     no answers for this long after a reset (default 1000000)\n"
           "  --lenient            forgive silences inside a request; without it a silence of\n"
           "                       more than 750 us breaks a request (no answer) and one of\n"
           "                       more than 1750 us ends it, as on a real line\n"
           "  --frame-gap US       silence that ends a request (default 1750, lenient 20000)\n"
           "  --pin ID=W[,W]       register id ID always reads the decimal word(s) W (one per register)\n"
           "  --silent             faults at start; see 'help' on stdin for each\n"
           "  --delay US\n"
           "  --pace\n"
           "  --badcrc N\n"
           "  --wrong-address\n"
           "  --corrupt RATE       chance 0..1 of each answer byte being altered\n"
           "  --seed N             seed of the corruption (default 1)\n"
           "  --exception CODE     1..4\n"
           "  --link PATH          also make PATH a symbolic link to the port\n"
           "  --log FILE           append every request and answer with a time stamp\n"
           "  --exit-on-eof        quit when stdin ends (otherwise keep running)\n"
           "  --help               this text\n";
}

std::string controlHelpText()
{
    return "commands:\n"
           "  silent on|off        answer nothing\n"
           "  delay US             turnaround delay in microseconds\n"
           "  pace on|off          send answer bytes at 57600 baud\n"
           "  badcrc N             wrong CRC on every Nth answer (0 off)\n"
           "  wrongaddress on|off  answer with another bus address\n"
           "  corrupt RATE [SEED]  alter answer bytes at this rate (0 off)\n"
           "  exception CODE       answer every request with exception 1..4 (0 off)\n"
           "  hangup [US]          unplug: close the port, come back on a new one after US\n"
           "  cut N [US|quit]      the next answer stops after N bytes, then the line hangs up\n"
           "                       (back after US) or the simulator quits\n"
           "  address N            bus address 1..247\n"
           "  type N               device type (82 Battery, 4 Solar, 5 Wind)\n"
           "  normal               all faults off\n"
           "  lenient on|off       forgive silences inside a request (off: real line rules)\n"
           "  status               show settings and counters (gaps: requests refused for a\n"
           "                       silence inside them)\n"
           "  quit                 end the simulator";
}

ParsedOptions parseOptions(std::span<const std::string_view> args)
{
    SimulatorOptions options;
    std::size_t index = 0;
    std::string error;
    const auto value = [&](std::string_view option) -> std::optional<std::string_view> {
        if (index + 1 >= args.size()) {
            error = std::string(option) + " needs a value";
            return std::nullopt;
        }
        return args[++index];
    };
    const auto fail = [](std::string message) { return ParsedOptions{std::nullopt, std::move(message)}; };
    const auto text = [&](std::string_view option, std::size_t longest, std::string& target) {
        const auto given = value(option);
        if (!given) {
            return false;
        }
        if (given->size() > longest) {
            error = std::string(option) + " takes at most " + std::to_string(longest) + " characters";
            return false;
        }
        target = std::string(*given);
        return true;
    };
    const auto number = [&]<class Number>(std::string_view option, Number lowest, Number highest, Number& target) {
        const auto given = value(option);
        if (!given) {
            return false;
        }
        const auto parsed = parseNumber<Number>(*given, lowest, highest);
        if (!parsed) {
            error = std::string(option) + ": '" + std::string(*given) + "' is not a number from "
                + std::to_string(lowest) + " to " + std::to_string(highest);
            return false;
        }
        target = *parsed;
        return true;
    };
    Identification& identification = options.device.identification;
    for (; index < args.size(); ++index) {
        const std::string_view option = args[index];
        bool good = true;
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--address") {
            good = number(option, std::uint8_t{1}, std::uint8_t{247}, options.device.busAddress);
        } else if (option == "--type") {
            good = number(option, std::uint16_t{0}, std::uint16_t{65535}, options.device.deviceType);
        } else if (option == "--manufacturer") {
            good = text(option, 32, identification.manufacturer);
        } else if (option == "--model") {
            good = text(option, 32, identification.model);
        } else if (option == "--version") {
            good = text(option, 16, identification.version);
        } else if (option == "--serial") {
            good = text(option, 32, identification.serialNumber);
        } else if (option == "--day-length") {
            Microseconds seconds = 0;
            good = number(option, Microseconds{1}, Microseconds{1'000'000}, seconds);
            options.device.dayLength = seconds * 1'000'000;
        } else if (option == "--start-delay") {
            good = number(option, Microseconds{0}, Microseconds{3'600'000'000}, options.device.startDelay);
        } else if (option == "--reboot-time") {
            good = number(option, Microseconds{0}, Microseconds{600'000'000}, options.device.rebootTime);
        } else if (option == "--lenient") {
            options.lenient = true;
        } else if (option == "--frame-gap") {
            Microseconds gap = 0;
            good = number(option, Microseconds{1}, Microseconds{10'000'000}, gap);
            options.frameGap = gap;
        } else if (option == "--pin") {
            const auto given = value(option);
            const auto pin = given ? parsePin(*given) : std::nullopt;
            good = pin.has_value();
            if (good) {
                options.device.pinned.push_back(*pin);
            } else if (given) {
                error = "--pin: '" + std::string(*given) + "' is not ID=WORD or ID=WORD,WORD for a readable register";
            }
        } else if (option == "--silent") {
            options.faults.silent = true;
        } else if (option == "--delay") {
            good = number(option, Microseconds{0}, longestDelay, options.faults.turnaroundDelay);
        } else if (option == "--pace") {
            options.faults.paced = true;
        } else if (option == "--badcrc") {
            good = number(option, std::uint32_t{0}, std::uint32_t{1'000'000}, options.faults.badCrcEvery);
        } else if (option == "--wrong-address") {
            options.faults.wrongAddress = true;
        } else if (option == "--corrupt") {
            good = number(option, 0.0, 1.0, options.faults.corruptionRate);
        } else if (option == "--seed") {
            good = number(option, std::uint64_t{0}, std::uint64_t{~0ull}, options.corruptionSeed);
        } else if (option == "--exception") {
            good = number(option, std::uint8_t{1}, std::uint8_t{4}, options.faults.forcedException);
        } else if (option == "--link") {
            const auto given = value(option);
            good = given && !given->empty();
            if (good) {
                options.linkPath = std::string(*given);
            }
        } else if (option == "--log") {
            const auto given = value(option);
            good = given && !given->empty();
            if (good) {
                options.logPath = std::string(*given);
            }
        } else if (option == "--exit-on-eof") {
            options.exitOnEof = true;
        } else {
            return fail("unknown option '" + std::string(option) + "'");
        }
        if (!good) {
            return fail(error.empty() ? std::string(option) + " needs a value" : error);
        }
    }
    return {options, ""};
}

ControlReply handleControlLine(DeviceModel& model, std::string_view line)
{
    const std::vector<std::string_view> words = splitWords(line);
    if (words.empty()) {
        return {};
    }
    const std::string_view command = words[0];
    const std::size_t arguments = words.size() - 1;
    const auto argument = [&](std::size_t index) { return index < arguments ? words[index + 1] : std::string_view{}; };
    const auto done = [&](std::string what) { return ControlReply{ControlAction::None, 0, "ok: " + what}; };
    const auto refused = [&](std::string what) { return ControlReply{ControlAction::None, 0, "error: " + what}; };
    FaultSettings& faults = model.faults;

    const auto switchCommand = [&](bool& target) {
        const auto on = parseSwitch(argument(0));
        if (!on || arguments != 1) {
            return refused(std::string(command) + " takes on or off");
        }
        target = *on;
        return done(std::string(command) + (*on ? " on" : " off"));
    };

    if (command == "help") {
        return {ControlAction::None, 0, controlHelpText()};
    }
    if (command == "status" && arguments == 0) {
        return {ControlAction::None, 0, "status: " + describeFaults(model)};
    }
    if (command == "quit" && arguments == 0) {
        return {ControlAction::Quit, 0, "ok: quit"};
    }
    if (command == "normal" && arguments == 0) {
        faults = FaultSettings{};
        model.cutNextAnswer.reset();
        return done("all faults off");
    }
    if (command == "silent") {
        return switchCommand(faults.silent);
    }
    if (command == "lenient") {
        bool lenient = model.lenient();
        const ControlReply reply = switchCommand(lenient);
        model.setLenient(lenient);
        return reply;
    }
    if (command == "pace") {
        return switchCommand(faults.paced);
    }
    if (command == "wrongaddress") {
        return switchCommand(faults.wrongAddress);
    }
    if (command == "delay") {
        const auto delay = parseNumber<Microseconds>(argument(0), 0, longestDelay);
        if (!delay || arguments != 1) {
            return refused("delay takes microseconds, 0 to " + std::to_string(longestDelay));
        }
        faults.turnaroundDelay = *delay;
        return done("delay " + std::to_string(*delay) + " us");
    }
    if (command == "badcrc") {
        const auto every = parseNumber<std::uint32_t>(argument(0), 0, 1'000'000);
        if (!every || arguments != 1) {
            return refused("badcrc takes N (0 off)");
        }
        faults.badCrcEvery = *every;
        return done("badcrc " + std::to_string(*every));
    }
    if (command == "corrupt") {
        const auto rate = parseNumber<double>(argument(0), 0.0, 1.0);
        const auto seed = parseNumber<std::uint64_t>(argument(1), 0, ~0ull);
        if (!rate || arguments == 0 || arguments > 2 || (arguments == 2 && !seed)) {
            return refused("corrupt takes a rate 0..1 and optionally a seed");
        }
        faults.corruptionRate = *rate;
        if (seed) {
            model.setCorruptionSeed(*seed);
        }
        return done("corrupt " + std::string(argument(0)) + (seed ? " seed " + std::to_string(*seed) : ""));
    }
    if (command == "exception") {
        const bool off = argument(0) == "off";
        const auto code = off ? std::optional<std::uint8_t>{0} : parseNumber<std::uint8_t>(argument(0), 0, 4);
        if (!code || arguments != 1) {
            return refused("exception takes a code 1..4 (0 or off to stop)");
        }
        faults.forcedException = *code;
        return done("exception " + std::to_string(*code));
    }
    if (command == "address") {
        const auto address = parseNumber<std::uint8_t>(argument(0), 1, 247);
        if (!address || arguments != 1) {
            return refused("address takes 1..247");
        }
        model.device().setBusAddress(*address);
        return done("address " + std::to_string(*address));
    }
    if (command == "type") {
        const auto type = parseNumber<std::uint16_t>(argument(0), 0, 65535);
        if (!type || arguments != 1) {
            return refused("type takes 0..65535");
        }
        model.device().setDeviceType(*type);
        return done("type " + std::to_string(*type));
    }
    if (command == "hangup") {
        const auto away
            = arguments == 0 ? std::optional<Microseconds>{0} : parseNumber<Microseconds>(argument(0), 0, longestDelay);
        if (!away || arguments > 1) {
            return refused("hangup takes an optional time away in microseconds");
        }
        return {ControlAction::Hangup, *away, "ok: hangup"};
    }
    if (command == "cut") {
        const auto bytes = parseNumber<std::size_t>(argument(0), 1, largestFrame);
        const bool quit = argument(1) == "quit";
        const auto away = arguments < 2 || quit ? std::optional<Microseconds>{0}
                                                : parseNumber<Microseconds>(argument(1), 0, longestDelay);
        if (!bytes || !away || arguments > 2) {
            return refused("cut takes a byte count 1.." + std::to_string(largestFrame)
                + " and optionally a time away in microseconds or quit");
        }
        model.cutNextAnswer = AnswerCut{*bytes, *away, quit};
        return done("cut after " + std::to_string(*bytes) + " bytes");
    }
    return refused("unknown command '" + std::string(line) + "' (try help)");
}

} // namespace vetla::sim
