// Runs the Windows port test under Wine against a pseudo-terminal and plays the device on its
// master side. Usage: wine_port_driver <test.exe> <wine prefix directory>
//
// The prefix is made once in the build directory (the first wineboot takes a while) and reused.
// Wine's mount manager rewrites dosdevices/com1 to /dev/ttyS0 at every start, so the ports are
// named in the prefix's registry instead (HKLM\Software\Wine\Ports): COM1 and COM12 (a number
// that only opens as \\.\COM12) both point at a link inside the prefix; each run only points
// that link at its new pseudo-terminal.
#include "LineExchange.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

namespace exchange = vetla::winetest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t start(const std::vector<std::string>& arguments, bool quiet)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0); // One group, so a hung run can be ended whole.
        if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    return child;
}

// The exit status, or nothing if the process is still running.
std::optional<int> finished(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) != child) {
        return std::nullopt;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int stop(pid_t child)
{
    ::kill(-child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return -1;
}

// Runs a helper program to its end, or kills it after `limit`.
int runBounded(const std::vector<std::string>& arguments, std::chrono::seconds limit)
{
    const pid_t child = start(arguments, true);
    const auto giveUpAt = Clock::now() + limit;
    while (Clock::now() < giveUpAt) {
        if (const auto status = finished(child)) {
            return *status;
        }
        ::usleep(50'000);
    }
    std::fprintf(
        stderr, "%s did not finish within %lld s\n", arguments[0].c_str(), static_cast<long long>(limit.count()));
    return stop(child);
}

// Names the test's ports in the prefix's registry. Kept apart from making the prefix, with a
// marker of its own, so that a prefix made before a port was added only gets the new name.
bool namePorts(const fs::path& prefix, const fs::path& lineLink)
{
    const fs::path named = prefix / "korvant-ports-com1-com12";
    if (fs::exists(named)) {
        return true;
    }
    for (const char* port : {"COM1", "COM12"}) {
        const std::vector<std::string> namePort = {"wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", port,
            "/t", "REG_SZ", "/d", lineLink.string(), "/f"};
        if (runBounded(namePort, std::chrono::seconds(120)) != 0) {
            std::fprintf(stderr, "could not name %s in the registry\n", port);
            return false;
        }
    }
    // The mount manager reads the names when a session starts: end this one.
    if (runBounded({"wineserver", "-w"}, std::chrono::seconds(60)) != 0) {
        return false;
    }
    std::fclose(std::fopen(named.c_str(), "w"));
    return true;
}

bool prepare(const fs::path& prefix, const fs::path& lineLink)
{
    const fs::path ready = prefix / "korvant-ready";
    if (!fs::exists(ready)) {
        fs::remove_all(prefix);
        const auto started = Clock::now();
        if (runBounded({"wineboot", "-i"}, std::chrono::seconds(400)) != 0) {
            std::fprintf(stderr, "wineboot failed\n");
            return false;
        }
        std::printf("made the wine prefix in %.1f s\n", std::chrono::duration<double>(Clock::now() - started).count());
        std::fclose(std::fopen(ready.c_str(), "w"));
    }
    return namePorts(prefix, lineLink);
}

// The device's side of the exchange: check the greeting, then answer.
class Device {
public:
    explicit Device(int masterSide)
        : master(masterSide)
    {
    }

    void take(const std::uint8_t* bytes, std::size_t count)
    {
        const std::size_t expected = exchange::greeting.size();
        for (std::size_t index = 0; index < count; ++index) {
            if (greetings == exchange::rounds) {
                std::fprintf(stderr, "unexpected byte 0x%02X after the last greeting\n", bytes[index]);
                failed = true;
                continue;
            }
            received.push_back(bytes[index]);
            if (received.size() == expected) {
                judgeGreeting();
            }
        }
    }

    // Greetings that arrived whole; each was answered.
    int greetings = 0;
    bool failed = false;

private:
    void judgeGreeting()
    {
        ++greetings;
        if (!std::equal(exchange::greeting.begin(), exchange::greeting.end(), received.begin())) {
            std::fprintf(stderr, "greeting %d arrived changed\n", greetings);
            failed = true;
        }
        received.clear();
        std::vector<std::uint8_t> reply(exchange::answer.begin(), exchange::answer.end());
        reply.insert(reply.end(), exchange::stale.begin(), exchange::stale.end());
        if (::write(master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
            std::fprintf(stderr, "could not send the answer\n");
            failed = true;
        }
    }

    int master;
    std::vector<std::uint8_t> received;
};

// Leaves the stale bytes waiting on the line, where the test program's first open finds them.
bool leaveStaleInput(int master, int slave)
{
    if (::write(master, exchange::stale.data(), exchange::stale.size())
        != static_cast<ssize_t>(exchange::stale.size())) {
        std::perror("writing the stale bytes");
        return false;
    }
    // The pseudo-terminal hands bytes over to the slave side a moment later.
    const auto giveUpAt = Clock::now() + std::chrono::seconds(10);
    int waiting = 0;
    while (Clock::now() < giveUpAt) {
        if (::ioctl(slave, FIONREAD, &waiting) == 0 && waiting == static_cast<int>(exchange::stale.size())) {
            return true;
        }
        pollfd watched{slave, POLLIN, 0};
        ::poll(&watched, 1, 10);
    }
    std::fprintf(stderr, "the stale bytes did not arrive (%d waiting)\n", waiting);
    return false;
}

int exchangeWith(const std::string& testProgram, int master)
{
    const auto started = Clock::now();
    const pid_t child = start({"wine", testProgram}, false);
    Device device(master);
    const auto giveUpAt = started + std::chrono::seconds(60);
    std::optional<int> status;
    while (!status && Clock::now() < giveUpAt) {
        pollfd watched{master, POLLIN, 0};
        if (::poll(&watched, 1, 50) == 1 && (watched.revents & POLLIN) != 0) {
            std::uint8_t bytes[64];
            const ssize_t count = ::read(master, bytes, sizeof bytes);
            if (count > 0) {
                device.take(bytes, static_cast<std::size_t>(count));
            }
        }
        status = finished(child);
    }
    if (!status) {
        std::fprintf(stderr, "the test program did not finish within 60 s\n");
        stop(child);
        return 1;
    }
    std::printf(
        "the test program ran %.1f s under wine\n", std::chrono::duration<double>(Clock::now() - started).count());
    if (*status != 0) {
        std::fprintf(stderr, "the test program exited with %d\n", *status);
        return 1;
    }
    if (device.greetings != exchange::rounds) {
        std::fprintf(stderr, "%d of %d greetings arrived\n", device.greetings, exchange::rounds);
        return 1;
    }
    return device.failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <test.exe> <wine prefix directory>\n", argv[0]);
        return 2;
    }
    const std::string testProgram = fs::absolute(argv[1]).string();
    const fs::path prefix = fs::absolute(argv[2]);
    const fs::path lineLink = prefix / "korvant-com1";
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    ::setenv("WINEDEBUG", "-all", 1);
    // No Mono or Gecko: their install prompts would stall a headless run.
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    const auto started = Clock::now();
    if (!prepare(prefix, lineLink)) {
        runBounded({"wineserver", "-k"}, std::chrono::seconds(30));
        return 1;
    }

    // The driver keeps the slave side open too, so the line never hangs up between opens.
    int master = -1;
    int slave = -1;
    char slaveName[128] = {};
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    fs::remove(lineLink);
    fs::create_symlink(slaveName, lineLink);
    if (!leaveStaleInput(master, slave)) {
        return 1;
    }

    // Start the server quietly first, so its output does not land in the test's log.
    runBounded({"wineserver"}, std::chrono::seconds(30));
    const int result = exchangeWith(testProgram, master);
    runBounded({"wineserver", "-k"}, std::chrono::seconds(30));
    ::close(master);
    ::close(slave);
    std::printf("%s in %.1f s\n", result == 0 ? "passed" : "FAILED",
        std::chrono::duration<double>(Clock::now() - started).count());
    return result;
}
