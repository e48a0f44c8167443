// Serial lock files of other programs, in a lock folder of the test's own: which of them keep the
// port for a live process, and which are stale, foreign or malformed and must not keep it.
#include "platform/PosixPortUsers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vetla::posix::lockedByAnotherProcess;

// A process ID that belonged to a process of ours that has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class LockFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("korvant-locks-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        directories = {folder.c_str()};
    }
    void TearDown() override { fs::remove_all(folder); }

    void lock(const std::string& name, const std::string& content) const
    {
        std::ofstream(folder / ("LCK.." + name)) << content;
    }
    bool locked(const std::string& devicePath) const { return lockedByAnotherProcess(devicePath, directories); }

    fs::path folder;
    std::array<const char*, 1> directories{};
};

struct LockCase {
    const char* what;
    std::string content;
    bool keepsThePort;
};

TEST_F(LockFiles, OnlyALiveOtherProcessKeepsThePort)
{
    // The test's parent (the test runner) is alive and is not this process.
    const std::string live = std::to_string(::getppid());
    const LockCase cases[] = {
        {"padded as the lock convention writes it", std::string(10 - live.size(), ' ') + live + "\n", true},
        {"bare number", live, true},
        {"ended process", std::to_string(endedProcess()) + "\n", false},
        {"this process", std::to_string(::getpid()) + "\n", false},
        {"empty", "", false},
        {"not a number", "minicom\n", false},
        {"number followed by text", live + " minicom\n", false},
        {"zero", "0\n", false},
        {"negative", "-" + live + "\n", false},
        {"beyond any process ID", "99999999999999999999\n", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        lock("ttyUSB0", row.content);
        EXPECT_EQ(locked("/dev/ttyUSB0"), row.keepsThePort);
    }
}

TEST_F(LockFiles, ALockOfAnotherDeviceDoesNotKeepThePort)
{
    lock("ttyUSB1", std::to_string(::getppid()));
    EXPECT_FALSE(locked("/dev/ttyUSB0"));
    EXPECT_TRUE(locked("/dev/ttyUSB1"));
}

TEST_F(LockFiles, ALinkToTheDeviceFindsTheDevicesLock)
{
    // Programs lock by the device's own name, whatever path the user typed.
    const fs::path device = folder / "ttyACM3";
    std::ofstream(device).put('\0');
    const fs::path link = folder / "usb-Vendor_Adapter-if00";
    fs::create_symlink(device, link);
    EXPECT_FALSE(locked(link.string()));
    lock("ttyACM3", std::to_string(::getppid()));
    EXPECT_TRUE(locked(link.string()));
}

TEST_F(LockFiles, WhatIsNotAPlainFileIsNotReadAndDoesNotStall)
{
    // Anyone may write into the lock folder; opening a FIFO there for reading would wait for a
    // writer for ever.
    ASSERT_EQ(::mkfifo((folder / "LCK..ttyS0").c_str(), 0600), 0);
    EXPECT_FALSE(locked("/dev/ttyS0"));

    const fs::path elsewhere = folder / "owner";
    std::ofstream(elsewhere) << ::getppid();
    fs::create_symlink(elsewhere, folder / "LCK..ttyS1");
    EXPECT_FALSE(locked("/dev/ttyS1"));
}

} // namespace
