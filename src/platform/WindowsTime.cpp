// Reads the performance counter, which never steps: every deadline, quiet time and period of
// the program is measured on it, so time synchronisation or a user setting the clock cannot
// stretch or cut them. Time stamps that people read take the wall clock separately. Where the
// counter is missing (never from Windows XP on), the millisecond tick count since boot, which
// never steps either, stands in for it.
#include "platform/WindowsTime.hpp"

#include <windows.h>

namespace vetla::windows {

namespace {

constexpr std::int64_t microsecondsPerSecond = 1'000'000;

// Counts per second of the performance counter, or 0 when there is none.
std::int64_t counterFrequency()
{
    LARGE_INTEGER frequency{};
    if (QueryPerformanceFrequency(&frequency) == 0 || frequency.QuadPart <= 0) {
        return 0;
    }
    return frequency.QuadPart;
}

} // namespace

std::int64_t Time::now()
{
    // Looked up once: the answer cannot change while the program runs, and one source for the
    // whole run keeps the readings in step.
    static const std::int64_t frequency = counterFrequency();
    LARGE_INTEGER counter{};
    if (frequency == 0 || QueryPerformanceCounter(&counter) == 0) {
        return static_cast<std::int64_t>(GetTickCount64()) * 1'000;
    }
    // Whole seconds and the rest apart, so that a long uptime cannot overflow the product.
    const std::int64_t ticks = counter.QuadPart;
    return ticks / frequency * microsecondsPerSecond + ticks % frequency * microsecondsPerSecond / frequency;
}

} // namespace vetla::windows
