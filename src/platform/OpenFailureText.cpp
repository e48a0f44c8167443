// The words of each open failure; see OpenFailure.hpp.
#include "platform/OpenFailure.hpp"

namespace vetla::platform {

namespace {

std::string holderText(const OpenFailure& failure)
{
    const std::string program = failure.program.empty() ? "another program" : failure.program;
    if (failure.process <= 0) {
        return program;
    }
    return program + " (PID " + std::to_string(failure.process) + ")";
}

} // namespace

std::string openFailureReason(const OpenFailure& failure)
{
    switch (failure.problem) {
    case OpenProblem::NoSuchPort:
        return "No such port: " + failure.port + " (is the adapter plugged in?)";
    case OpenProblem::PermissionDenied: {
        // The port box already names the port, so the line keeps to what to do. Joining the
        // device's group takes effect at the next login; where the group is not known, serial
        // devices belong to "dialout" on Debian and Ubuntu. Root's group is no group to join.
        if (failure.group == "root" || failure.group == "0") {
            return "Permission denied: the port is root's only (ask the administrator)";
        }
        const std::string group = failure.group.empty() ? "dialout" : failure.group;
        return "Permission denied: sudo usermod -aG " + group + " $USER, then log in again";
    }
    case OpenProblem::NotASerialPort:
        return "Not a serial port: " + failure.port;
    case OpenProblem::InUse:
        return "In use by " + holderText(failure);
    case OpenProblem::Locked:
        return "Locked by " + holderText(failure) + " through " + failure.lockFile;
    case OpenProblem::Unknown:
        if (failure.detail.empty()) {
            return "";
        }
        return "Could not open " + failure.port + ": " + failure.detail;
    }
    return "";
}

} // namespace vetla::platform
