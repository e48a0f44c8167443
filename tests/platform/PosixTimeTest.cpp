// The POSIX clock: wall-clock microseconds since 1970.
#include "platform/PosixTime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

std::int64_t systemClockMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

TEST(PosixTime, FollowsTheSystemClockInMicroseconds)
{
    const std::int64_t before = systemClockMicroseconds();
    const std::int64_t now = vetla::posix::Time::now();
    const std::int64_t after = systemClockMicroseconds();
    // A generous second either side: only a wrong unit or epoch could miss it.
    EXPECT_GE(now, before - 1'000'000);
    EXPECT_LE(now, after + 1'000'000);
}

TEST(PosixTime, DoesNotRunBackwardsBetweenCalls)
{
    std::int64_t previous = vetla::posix::Time::now();
    for (int call = 0; call < 1000; ++call) {
        const std::int64_t next = vetla::posix::Time::now();
        EXPECT_GE(next, previous);
        previous = next;
    }
}

} // namespace
