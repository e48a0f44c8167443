// The POSIX search for an open failure's cause, with the system's answer to the open given, so
// that a test can hand it an answer it cannot provoke (EACCES as root).
#pragma once

#include "platform/OpenFailure.hpp"

#include <span>
#include <string>

namespace vetla::posix {

// The name of a running program (its /proc comm), "" if unknown.
std::string programNameOf(long process);

// openError: errno of the open, or 0 when it succeeded (the holder then took no lock the open
// could see).
vetla::platform::OpenFailure findOpenFailure(
    const std::string& devicePath, int openError, std::span<const char* const> lockDirectories);

} // namespace vetla::posix
