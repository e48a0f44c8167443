// The POSIX clock: microseconds of CLOCK_MONOTONIC, which never steps. This test program stands
// in for the C library's clock_gettime, so that a test can step the wall clock back as time
// synchronisation or a user setting the clock would; every reading is otherwise passed on.
#include "platform/PosixTime.hpp"
#include "protocol/Link.hpp"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace {

// Seconds added to every reading of the wall clock.
std::atomic<long> wallClockStep{0};

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) noexcept
{
    const auto result = static_cast<int>(syscall(SYS_clock_gettime, clock, time));
    if (result == 0 && clock == CLOCK_REALTIME) {
        time->tv_sec += wallClockStep.load();
    }
    return result;
}

namespace {

using vetla::posix::Time;
using Steady = std::chrono::steady_clock;

std::int64_t microsecondsOf(Steady::time_point time)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

std::int64_t wallClockMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
}

// The wall clock stands an hour behind while this lives.
class WallClockSetBackOneHour {
public:
    WallClockSetBackOneHour() { wallClockStep = -3600; }
    ~WallClockSetBackOneHour() { wallClockStep = 0; }
    WallClockSetBackOneHour(const WallClockSetBackOneHour&) = delete;
    WallClockSetBackOneHour& operator=(const WallClockSetBackOneHour&) = delete;
};

TEST(PosixTime, ReadsTheMonotonicClockInMicroseconds)
{
    // The C++ steady clock reads CLOCK_MONOTONIC too; only a wrong clock or unit could miss.
    const std::int64_t before = microsecondsOf(Steady::now());
    const std::int64_t now = Time::now();
    const std::int64_t after = microsecondsOf(Steady::now());
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(PosixTime, DoesNotRunBackwardsBetweenCalls)
{
    std::int64_t previous = Time::now();
    for (int call = 0; call < 20'000; ++call) {
        const std::int64_t next = Time::now();
        ASSERT_GE(next, previous);
        previous = next;
    }
}

TEST(PosixTime, DoesNotFollowTheWallClockBack)
{
    const std::int64_t wallBefore = wallClockMicroseconds();
    const std::int64_t before = Time::now();
    const WallClockSetBackOneHour setBack;
    ASSERT_LT(wallClockMicroseconds(), wallBefore - 3'500'000'000) << "the wall clock did not step";
    const std::int64_t after = Time::now();
    EXPECT_GE(after, before);
    EXPECT_LT(after - before, 1'000'000);
}

// A device that never answers, on a port that takes every byte.
struct SilentPort {
    std::size_t written = 0;
    std::size_t write(std::span<const std::uint8_t> bytes)
    {
        written += bytes.size();
        return bytes.size();
    }
    std::size_t read(std::span<std::uint8_t>) { return 0; }
    void discardInput() { }
    bool isOpen() const { return true; }
    std::uint8_t error = vetla::protocol::portError::none;
};

struct SilentPanel {
    SilentPort port;
    vetla::protocol::LinkState link;
    std::uint8_t deviceAddress = 1;
    void portFailureRefresh() { }
};

// The link on the program's clock: the wall clock stepping back an hour while a request waits
// for its answer must not hold the link for that hour.
TEST(PosixTime, ARequestInFlightStillFailsOnTimeWhenTheWallClockStepsBack)
{
    SilentPanel panel;
    panel.link.currentRequest = vetla::protocol::readRegisterRequest(5);
    std::optional<WallClockSetBackOneHour> setBack;
    const Steady::time_point started = Steady::now();
    Steady::time_point sent{};
    bool failed = false;
    while (!failed && Steady::now() < started + std::chrono::seconds(5)) {
        failed = vetla::protocol::linkStep(panel, Time::now()).failed;
        if (!setBack && panel.port.written == 8) {
            sent = Steady::now(); // the whole request is out: its deadlines run
            setBack.emplace();
        }
    }
    ASSERT_TRUE(setBack);
    EXPECT_TRUE(failed);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - sent);
    EXPECT_LT(took.count(), 1000) << "the request deadline is 50 ms";
}

} // namespace
