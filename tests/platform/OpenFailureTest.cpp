// Why a port could not be opened: the words for each cause as a table, and each cause found on
// real pseudo-terminals (a missing path, a holder without lock, live and stale lock files) or,
// where the test cannot provoke it as root, from the system's answer handed in (EACCES).
#include "platform/OpenFailure.hpp"
#include "platform/OpenFailureCauses.hpp"
#include "platform/PosixUart.hpp"
#include "platform/UartErrors.hpp"
#include "support/OtherProgram.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vetla::platform::OpenFailure;
using vetla::platform::OpenProblem;

TEST(OpenFailureReason, OneLinePerCause)
{
    struct Case {
        OpenFailure failure;
        const char* reason;
    };
    using P = OpenProblem;
    const Case cases[] = {
        {{.problem = P::NoSuchPort, .port = "/dev/ttyUSB3"}, "No such port: /dev/ttyUSB3 (is the adapter plugged in?)"},
        {{.problem = P::NoSuchPort, .port = "COM4"}, "No such port: COM4 (is the adapter plugged in?)"},
        // The device's own group, whatever it is called; dialout only where it is not known.
        {{.problem = P::PermissionDenied, .port = "/dev/ttyUSB0", .group = "dialout"},
            "Permission denied: sudo usermod -aG dialout $USER, then log in again"},
        {{.problem = P::PermissionDenied, .port = "/dev/ttyS0", .group = "uucp"},
            "Permission denied: sudo usermod -aG uucp $USER, then log in again"},
        {{.problem = P::PermissionDenied, .port = "/dev/ttyUSB0", .group = "986"},
            "Permission denied: sudo usermod -aG 986 $USER, then log in again"},
        {{.problem = P::PermissionDenied, .port = "/dev/ttyUSB0"},
            "Permission denied: sudo usermod -aG dialout $USER, then log in again"},
        {{.problem = P::PermissionDenied, .port = "/dev/ttyUSB0", .group = "root"},
            "Permission denied: the port is root's only (ask the administrator)"},
        {{.problem = P::NotASerialPort, .port = "/dev/null"}, "Not a serial port: /dev/null"},
        {{.problem = P::InUse, .port = "/dev/ttyUSB0", .process = 4242, .program = "minicom"},
            "In use by minicom (PID 4242)"},
        {{.problem = P::InUse, .port = "/dev/ttyUSB0", .process = 4242}, "In use by another program (PID 4242)"},
        {{.problem = P::InUse, .port = "COM3"}, "In use by another program"},
        {{.problem = P::Locked,
             .port = "/dev/ttyUSB0",
             .process = 77,
             .program = "mbpoll",
             .lockFile = "/run/lock/LCK..ttyUSB0"},
            "Locked by mbpoll (PID 77) through /run/lock/LCK..ttyUSB0"},
        {{.problem = P::Unknown, .port = "/dev/x", .detail = "Input/output error"},
            "Could not open /dev/x: Input/output error"},
        {{.problem = P::Unknown, .port = "/dev/x"}, ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(vetla::platform::openFailureReason(row.failure), row.reason);
    }
}

class OpenFailureOnPseudoTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[128] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        // A helper that inherited the master would be the line's other end, not a rival.
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::close(slave);
        slave = -1;
        port = name;
        locks = fs::temp_directory_path() / ("korvant-open-locks-" + std::to_string(::getpid()));
        fs::remove_all(locks);
        fs::create_directories(locks);
        lockDirectories = {locks.c_str()};
    }
    void TearDown() override
    {
        ::close(master);
        fs::remove_all(locks);
    }
    OpenFailure find(int openError) const { return vetla::posix::findOpenFailure(port, openError, lockDirectories); }

    int master = -1;
    int slave = -1;
    std::string port;
    fs::path locks;
    std::array<const char*, 1> lockDirectories{};
};

TEST_F(OpenFailureOnPseudoTerminal, AMissingPathIsNoSuchPort)
{
    const OpenFailure failure = vetla::platform::diagnoseOpenFailure(port + "-missing");
    EXPECT_EQ(failure.problem, OpenProblem::NoSuchPort);
    EXPECT_EQ(failure.port, port + "-missing");
    // A bare name of a device that is not in /dev either.
    EXPECT_EQ(vetla::platform::diagnoseOpenFailure("ttyKorvantMissing").problem, OpenProblem::NoSuchPort);
}

TEST_F(OpenFailureOnPseudoTerminal, PermissionDeniedNamesTheDevicesGroup)
{
    // As root the open cannot be refused, so the system's refusal is handed in. The device is
    // given to group dialout, as serial devices are on Debian, where this test may do so.
    const group* dialout = ::getgrnam("dialout");
    if (dialout != nullptr) {
        static_cast<void>(::chown(port.c_str(), static_cast<uid_t>(-1), dialout->gr_gid));
    }
    struct stat device { };
    ASSERT_EQ(::stat(port.c_str(), &device), 0);
    const OpenFailure failure = find(EACCES);
    EXPECT_EQ(failure.problem, OpenProblem::PermissionDenied);
    EXPECT_EQ(failure.group, ::getgrgid(device.st_gid)->gr_name);
    EXPECT_EQ(find(EPERM).problem, OpenProblem::PermissionDenied);

    // A group without a name (a container's, a removed one) is named by its number.
    constexpr gid_t unnamed = 48'213;
    if (::getgrgid(unnamed) == nullptr && ::chown(port.c_str(), static_cast<uid_t>(-1), unnamed) == 0) {
        EXPECT_EQ(find(EACCES).group, "48213");
    }
}

// /dev/null is held by every shell and a file may be held by an editor: neither is "in use",
// both are no serial port.
TEST(OpenFailure, WhatIsNoTerminalIsNotASerialPort)
{
    const auto file = fs::temp_directory_path() / ("korvant-no-port-" + std::to_string(::getpid()));
    std::ofstream(file) << "text\n";
    const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC); // someone holds it
    for (const std::string& path : {std::string("/dev/null"), file.string(), fs::temp_directory_path().string()}) {
        const OpenFailure failure = vetla::platform::diagnoseOpenFailure(path);
        EXPECT_EQ(failure.problem, OpenProblem::NotASerialPort) << path;
        EXPECT_EQ(vetla::platform::openFailureReason(failure), "Not a serial port: " + path);
    }
    ::close(held);
    fs::remove(file);
}

TEST_F(OpenFailureOnPseudoTerminal, AHolderWithoutLockIsNamedWithItsProcessId)
{
    const vetla::test::OtherProgram other(port);
    ASSERT_TRUE(other.running());
    // The port refuses, and the reason names the holder.
    const auto refused = vetla::posix::Uart::create(port.c_str(), vetla::platform::baud57600, vetla::platform::noParity,
        vetla::platform::eightDataBits, vetla::platform::oneStopBit);
    EXPECT_EQ(refused.error, vetla::platform::uartError::couldNotOpenDevice);
    const OpenFailure failure = find(0);
    EXPECT_EQ(failure.problem, OpenProblem::InUse);
    EXPECT_GT(failure.process, 0);
    EXPECT_EQ(failure.program, "sleep");
    EXPECT_EQ(vetla::platform::diagnoseOpenFailure(port).problem, OpenProblem::InUse);
}

TEST_F(OpenFailureOnPseudoTerminal, ALiveLockFileLocksAndAStaleOneDoesNot)
{
    const std::string lockFile = (locks / ("LCK.." + fs::path(port).filename().string())).string();
    const pid_t ended = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return child;
    }();
    std::ofstream(lockFile) << "      " << ended << "\n";
    EXPECT_EQ(find(0).problem, OpenProblem::Unknown);
    EXPECT_EQ(vetla::platform::openFailureReason(find(0)), "");

    std::ofstream(lockFile) << "      " << ::getppid() << "\n";
    const OpenFailure failure = find(0);
    EXPECT_EQ(failure.problem, OpenProblem::Locked);
    EXPECT_EQ(failure.process, ::getppid());
    EXPECT_EQ(failure.lockFile, lockFile);
    EXPECT_EQ(failure.program, vetla::posix::programNameOf(::getppid()));
}

} // namespace
