// The serial port and clock of the platform the program is built for. The application class is
// a template over both, so only this choice differs between Windows and other systems.
#pragma once

#ifdef _WIN32
#include "platform/WindowsTime.hpp"
#include "platform/WindowsUart.hpp"
#else
#include "platform/PosixTime.hpp"
#include "platform/PosixUart.hpp"
#endif

namespace vetla::platform {

#ifdef _WIN32
using Uart = vetla::windows::Uart;
using Time = vetla::windows::Time;
#else
using Uart = vetla::posix::Uart;
using Time = vetla::posix::Time;
#endif

} // namespace vetla::platform
