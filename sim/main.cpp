// korvant-sim: the simulated converter on a pseudo-terminal, for training and for tests.
//
// One thread, one ppoll() loop over the pseudo-terminal's master side, stdin (control lines)
// and a signalfd (SIGINT, SIGTERM). The device model gets every byte with the time it arrived
// and says when it next needs a look (end of a frame silence, the next paced answer byte), so
// the loop sleeps exactly until then. While no program has the port open, the master side
// reports a hang-up; the simulator keeps the master open and looks again a little later, so
// programs may close and reopen the port as often as they like.
#include "Control.hpp"
#include "DeviceModel.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using vetla::sim::Microseconds;

// While no program has the port open, look again this often. The master reports a hang-up
// without pause until a program opens the port, so it cannot simply be waited on; the period
// is kept short because a program's first request must still be answered well within its
// 50 ms request deadline.
constexpr Microseconds peerRetryPeriod = 5'000;
// Longest sleep of the loop when nothing is due.
constexpr Microseconds longestSleep = 50'000;

Microseconds clockNow(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<Microseconds>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

void printLine(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct PseudoTerminal {
    int master = -1;
    std::string slavePath;
};

// Opens a new pseudo-terminal pair in raw mode; master -1 on failure.
PseudoTerminal openPseudoTerminal()
{
    PseudoTerminal terminal;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0) {
        return terminal;
    }
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return terminal;
    }
    termios settings{};
    if (tcgetattr(master, &settings) == 0) {
        cfmakeraw(&settings);
        cfsetispeed(&settings, B57600);
        cfsetospeed(&settings, B57600);
        tcsetattr(master, TCSANOW, &settings);
    }
    terminal.master = master;
    terminal.slavePath = name;
    return terminal;
}

// Points linkPath at target, replacing an older symbolic link but nothing else.
bool placeLink(const std::string& linkPath, const std::string& target, std::string& error)
{
    struct stat existing { };
    if (lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        error = linkPath + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    const std::string temporary = linkPath + ".korvant-sim-" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    if (rename(temporary.c_str(), linkPath.c_str()) != 0) {
        error = "cannot place " + linkPath + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void removeLinkIfOurs(const std::string& linkPath, const std::string& target)
{
    char pointsTo[512] = {};
    const ssize_t length = readlink(linkPath.c_str(), pointsTo, sizeof pointsTo - 1);
    if (length > 0 && std::string(pointsTo, static_cast<std::size_t>(length)) == target) {
        unlink(linkPath.c_str());
    }
}

class TrafficLog {
public:
    explicit TrafficLog(std::FILE* openFile)
        : file(openFile)
    {
    }
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;
    ~TrafficLog()
    {
        if (file != nullptr) {
            std::fclose(file);
        }
    }

    void write(const std::vector<vetla::sim::TrafficRecord>& records, Microseconds monotonicNow)
    {
        if (file == nullptr || records.empty()) {
            return;
        }
        const Microseconds wallOffset = clockNow(CLOCK_REALTIME) - monotonicNow;
        for (const vetla::sim::TrafficRecord& record : records) {
            const Microseconds wall = record.at + wallOffset;
            const std::time_t seconds = static_cast<std::time_t>(wall / 1'000'000);
            std::tm local{};
            localtime_r(&seconds, &local);
            char stamp[40] = {};
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
            std::fprintf(file, "%s.%06lld %s", stamp, static_cast<long long>(wall % 1'000'000),
                record.direction == vetla::sim::Direction::Request ? "RX" : "TX");
            for (const std::uint8_t byte : record.bytes) {
                std::fprintf(file, " %02X", byte);
            }
            if (!record.note.empty()) {
                std::fprintf(file, "  (%s)", record.note.c_str());
            }
            std::fputc('\n', file);
        }
        std::fflush(file);
    }

private:
    std::FILE* file;
};

// The program's state between passes of its loop, and one method per concern: answers out,
// the port coming back after a hang-up, the wait, control lines, and bytes from the port.
class Simulator {
public:
    Simulator(const vetla::sim::SimulatorOptions& simulatorOptions, std::FILE* logFile, int signalFd)
        : options(simulatorOptions)
        , log(logFile)
        , signals(signalFd)
        , model(options.device, clockNow(CLOCK_MONOTONIC), options.corruptionSeed)
    {
        model.faults = options.faults;
        model.setLenient(options.lenient);
        if (options.frameGap) {
            model.frameGap = *options.frameGap;
        }
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    ~Simulator()
    {
        if (terminal.master >= 0) {
            close(terminal.master);
        }
    }

    // Opens the first pseudo-terminal and announces it; false when that failed.
    bool start()
    {
        terminal = openPseudoTerminal();
        if (terminal.master < 0) {
            std::fprintf(stderr, "korvant-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
            return false;
        }
        std::string error;
        if (!options.linkPath.empty() && !placeLink(options.linkPath, terminal.slavePath, error)) {
            std::fprintf(stderr, "korvant-sim: %s\n", error.c_str());
            return false;
        }
        printLine(terminal.slavePath);
        return true;
    }

    // The loop: runs until a stop signal, "quit", the end of stdin with --exit-on-eof, or a
    // failure. Returns the exit code.
    int run()
    {
        while (running) {
            const Microseconds now = clockNow(CLOCK_MONOTONIC);
            sendDueAnswers(now);
            if (!running) {
                break; // a cut answer ended the simulator
            }
            if (!comeBackIfDue(now)) {
                return 1;
            }
            const std::optional<Ready> ready = waitForEvents(now);
            if (!ready) {
                return 1;
            }
            if (ready->stopSignal) {
                break; // SIGINT or SIGTERM: a clean end
            }
            const Microseconds woke = clockNow(CLOCK_MONOTONIC);
            if (ready->controlInput) {
                readControlLines(woke);
            }
            if (ready->terminalWatched && terminal.master >= 0) { // a hang-up line may have closed it
                handleTerminal(ready->terminalEvents, woke);
            }
        }
        return 0;
    }

    void finish()
    {
        log.write(model.takeTraffic(), clockNow(CLOCK_MONOTONIC));
        if (!options.linkPath.empty()) {
            removeLinkIfOurs(options.linkPath, terminal.slavePath);
        }
    }

private:
    struct Ready {
        bool stopSignal = false;
        bool controlInput = false;
        bool terminalWatched = false;
        short terminalEvents = 0;
    };

    // Lets the model act on the time, and writes what it has due; nothing goes out while no
    // program listens.
    void sendDueAnswers(Microseconds now)
    {
        model.poll(now);
        model.takeDue(now, toSend);
        if (terminal.master < 0 || peerAbsent) {
            toSend.clear();
        }
        while (!toSend.empty()) {
            const ssize_t written = write(terminal.master, toSend.data(), toSend.size());
            if (written > 0) {
                toSend.erase(toSend.begin(), toSend.begin() + written);
            } else {
                if (errno != EAGAIN && errno != EINTR) {
                    toSend.clear();
                }
                break;
            }
        }
        log.write(model.takeTraffic(), now);
        if (const auto cut = model.takeHangUp(now)) {
            using vetla::sim::ControlAction;
            obey({cut->quit ? ControlAction::Quit : ControlAction::Hangup, cut->awayFor, ""}, now);
        }
    }

    // After a hang-up the adapter comes back on a new pseudo-terminal; false when none opens.
    bool comeBackIfDue(Microseconds now)
    {
        if (terminal.master >= 0 || now < comeBackAt) {
            return true;
        }
        terminal = openPseudoTerminal();
        if (terminal.master < 0) {
            std::fprintf(stderr, "korvant-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
            return false;
        }
        comeBackAt = vetla::protocol::never;
        peerAbsent = false;
        std::string error;
        if (!options.linkPath.empty() && !placeLink(options.linkPath, terminal.slavePath, error)) {
            std::fprintf(stderr, "korvant-sim: %s\n", error.c_str());
        }
        printLine(terminal.slavePath);
        return true;
    }

    // Sleeps until a signal, a control line, the port, or the model's next due time.
    std::optional<Ready> waitForEvents(Microseconds now)
    {
        std::array<pollfd, 3> watched{};
        watched[0] = {signals, POLLIN, 0};
        watched[1] = {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0};
        const bool watchTerminal = terminal.master >= 0 && (!peerAbsent || now >= lookForPeerAt);
        const short terminalEvents = static_cast<short>(POLLIN | (toSend.empty() ? 0 : POLLOUT));
        watched[2] = {watchTerminal ? terminal.master : -1, terminalEvents, 0};

        Microseconds wakeAt = std::min(model.nextEvent(), now + longestSleep);
        if (peerAbsent) {
            wakeAt = std::min(wakeAt, lookForPeerAt);
        }
        wakeAt = std::min(wakeAt, comeBackAt);
        const Microseconds sleep = std::max<Microseconds>(wakeAt - now, 0);
        const timespec timeout{static_cast<time_t>(sleep / 1'000'000), static_cast<long>(sleep % 1'000'000) * 1000};
        if (ppoll(watched.data(), watched.size(), &timeout, nullptr) < 0 && errno != EINTR) {
            std::fprintf(stderr, "korvant-sim: poll failed: %s\n", std::strerror(errno));
            return std::nullopt;
        }
        Ready ready;
        ready.stopSignal = (watched[0].revents & POLLIN) != 0;
        ready.controlInput = (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        ready.terminalWatched = terminal.master >= 0 && watched[2].fd >= 0;
        ready.terminalEvents = watched[2].revents;
        return ready;
    }

    void readControlLines(Microseconds now)
    {
        char chunk[512];
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got > 0) {
            controlInput.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            stdinOpen = false;
            if (options.exitOnEof) {
                running = false;
            }
        }
        std::size_t lineEnd = 0;
        while ((lineEnd = controlInput.find('\n')) != std::string::npos) {
            const std::string line = controlInput.substr(0, lineEnd);
            controlInput.erase(0, lineEnd + 1);
            obey(vetla::sim::handleControlLine(model, line), now);
        }
    }

    void obey(const vetla::sim::ControlReply& reply, Microseconds now)
    {
        if (!reply.text.empty()) {
            printLine(reply.text);
        }
        switch (reply.action) {
        case vetla::sim::ControlAction::None:
            break;
        case vetla::sim::ControlAction::Quit:
            running = false;
            break;
        case vetla::sim::ControlAction::Hangup:
            if (terminal.master >= 0) {
                close(terminal.master);
                terminal.master = -1;
            }
            model.dropLine();
            toSend.clear();
            comeBackAt = now + reply.awayFor;
            break;
        }
    }

    // Request bytes go to the model. While no program has the port open the master reports a
    // hang-up: keep the master and look again later.
    void handleTerminal(short events, Microseconds now)
    {
        if ((events & POLLIN) != 0) {
            std::uint8_t chunk[512];
            const ssize_t got = read(terminal.master, chunk, sizeof chunk);
            if (got > 0) {
                peerAbsent = false;
                model.receive(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(got)), now);
            } else if (got < 0 && errno == EIO) {
                peerAbsent = true;
                lookForPeerAt = now + peerRetryPeriod;
            }
        } else if ((events & (POLLHUP | POLLERR)) != 0) {
            peerAbsent = true;
            lookForPeerAt = now + peerRetryPeriod;
            model.dropLine();
        } else if (peerAbsent) {
            peerAbsent = false;
        }
    }

    const vetla::sim::SimulatorOptions& options;
    TrafficLog log;
    int signals;
    vetla::sim::DeviceModel model;
    PseudoTerminal terminal;
    std::vector<std::uint8_t> toSend;
    std::string controlInput;
    bool stdinOpen = true;
    bool peerAbsent = false;
    bool running = true;
    Microseconds lookForPeerAt = 0;
    Microseconds comeBackAt = vetla::protocol::never;
};

int run(const vetla::sim::SimulatorOptions& options)
{
    std::FILE* logFile = nullptr;
    if (!options.logPath.empty()) {
        logFile = std::fopen(options.logPath.c_str(), "a");
        if (logFile == nullptr) {
            std::fprintf(
                stderr, "korvant-sim: cannot open log %s: %s\n", options.logPath.c_str(), std::strerror(errno));
            return 1;
        }
    }

    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signals = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);

    int exitCode = 1;
    {
        Simulator simulator(options, logFile, signals);
        if (simulator.start()) {
            exitCode = simulator.run();
            simulator.finish();
        }
    }
    if (signals >= 0) {
        close(signals);
    }
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const vetla::sim::ParsedOptions parsed = vetla::sim::parseOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "korvant-sim: %s\n%s", parsed.error.c_str(), vetla::sim::usageText().c_str());
        return 2;
    }
    if (parsed.options->help) {
        std::fputs(vetla::sim::usageText().c_str(), stdout);
        return 0;
    }
    return run(*parsed.options);
}
