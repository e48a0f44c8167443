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
        // Serial devices belong to the group "dialout" on Debian and Ubuntu; joining it takes
        // effect at the next login.
        const std::string group = failure.group.empty() || failure.group == "root" ? "dialout" : failure.group;
        return "Permission denied on " + failure.port + ": sudo usermod -aG " + group + " $USER, then log in again";
    }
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
