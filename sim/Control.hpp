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

} // namespace vetla::sim
