// Reads the system time in 100-ns units since 1601 and moves it to microseconds since 1970. The
// precise variant exists from Windows 8 on; it is looked up at run time so the program still starts
// on older systems, which get the plain (coarser) call.
#include "platform/WindowsTime.hpp"

#include <windows.h>

namespace vetla::windows {

namespace {

using SystemTimeCall = void(WINAPI*)(LPFILETIME);

SystemTimeCall findSystemTimeCall()
{
    if (const HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
        if (const FARPROC precise = GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime")) {
            // Through the generic function pointer type, which may be cast to any other.
            return reinterpret_cast<SystemTimeCall>(reinterpret_cast<void (*)()>(precise));
        }
    }
    return &GetSystemTimeAsFileTime;
}

// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t epochDifference = 116444736000000000;

} // namespace

std::int64_t Time::now()
{
    // Looked up once: the answer cannot change while the program runs.
    static const SystemTimeCall systemTime = findSystemTimeCall();
    FILETIME fileTime{};
    systemTime(&fileTime);
    const auto intervals = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime);
    return (intervals - epochDifference) / 10;
}

} // namespace vetla::windows
