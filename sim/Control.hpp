// korvant-sim's command line and the control lines it reads on stdin while running. Both only
// change plain settings; the program's main loop carries out what needs the pseudo-terminal
// (a hang-up) or the process (quitting).
#pragma once

#include "DeviceModel.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vetla::sim {

struct SimulatorOptions {
    DeviceSettings device;
    FaultSettings faults;
    std::uint64_t corruptionSeed = 1;
    bool lenient = false;                 // forgive silences inside a request
    std::optional<Microseconds> frameGap; // silence that ends a request; the mode's own when empty
    std::string linkPath;                 // empty: no symbolic link
    std::string logPath;                  // empty: no log
    bool exitOnEof = false;
    bool help = false;
};

struct ParsedOptions {
    std::optional<SimulatorOptions> options; // empty when the command line is wrong
    std::string error;
};

// args excludes the program name. Unknown options and bad values are errors.
ParsedOptions parseOptions(std::span<const std::string_view> args);
std::string usageText();

enum class ControlAction : std::uint8_t { None, Hangup, Quit };

struct ControlReply {
    ControlAction action = ControlAction::None;
    Microseconds awayFor = 0; // for a hang-up: how long the line stays away
    std::string text;         // one or more lines for stdout, without the final line feed
};

ControlReply handleControlLine(DeviceModel& model, std::string_view line);
std::string controlHelpText();

// The options and the control commands are each one table: a row names the option or command,
// its arguments and its help, and holds the handler. The parser, the help texts and the check
// that the README lists them all read the same rows, so none of them can forget one.
class OptionReader;
class CommandLine;

struct OptionRow {
    std::string_view name;      // "--address"
    std::string_view arguments; // as the help shows them; empty for a switch
    std::string_view help;      // its lines in the help text, '\n' between them; may be empty
    // Reads the option's value, if it takes one, into the options; false when the option is
    // refused, with the reason in the reader.
    bool (*handle)(OptionReader& reader, SimulatorOptions& options);
    std::string_view alias{}; // a second spelling ("-h"), or empty
};

struct CommandRow {
    std::string_view name;
    std::string_view arguments;
    std::string_view help;
    ControlReply (*handle)(DeviceModel& model, const CommandLine& line);
};

std::span<const OptionRow> commandLineOptions();
std::span<const CommandRow> controlCommands();

} // namespace vetla::sim
