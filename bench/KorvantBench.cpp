// Benchmarks of the whole program: each mode prints figures and never fails on a number.
// scripts/bench.sh runs them all under a virtual X display and prints the ratios beside their
// targets. The modes:
//
//   exchanges SIM [COUNT]  single-register reads through the panel, the POSIX port, a pty and
//                          the simulator pacing its answer at 57600 baud, against the bound
//                          1 / (request and answer bytes x 173.6 us + 50 000 us quiet time)
//   connect SIM            time from Connect until all 35 poll entries hold an answer, against
//                          the same bound summed over the identification and the 35 reads
//   cpu SIM SECONDS        CPU time of the connected program polling at the 3 s refresh, then
//                          of a bare FLTK window running the same Fl::wait(0.0001) loop
//   gaps SIM COUNT [BUSY]  the program's own loop polling every entry as fast as the refresh
//                          allows until the simulator has answered COUNT requests, with BUSY
//                          processes spinning beside it; the simulator counts the request
//                          frames it refused for a silence of more than 1.5 characters inside
//                          them (750 us at 57600 baud)
//   idle SIM SECONDS       CPU time of the program's own loop (serviceLink and the toolkit's
//                          wait, as run() does), connected at the 3 s refresh and not
//                          connected, against the bare FLTK window's Fl::wait(0.0001) loop
//   passes COUNT           COUNT main-loop passes without link activity with all 35 entries
//                          held, inside korvant_bench_measured_passes (for callgrind)
//   rss-program SIM SECONDS / rss-bare SECONDS
//                          peak resident memory of the connected program, or of the bare window
//   trend-cpu SIM open|closed SECONDS
//                          CPU time of the program's own loop connected at the 1 s refresh, with
//                          the trend window open on 1 h or without it (bench.sh runs both at once)
//   trend-draw             CPU time of one drawing of 8 h of all eight quantities
//   trend-memory           resident memory the trend's rings take after 8 and after 16
//                          simulated hours of points at the 1 s refresh, against their bound
#include "Korvant.hpp"
#include "gui/ConnectionDetails.hpp"
#include "gui/TrendWindow.hpp"
#include "gui/pages/Battery.hpp"
#include "gui/pages/Commands.hpp"
#include "gui/pages/Error.hpp"
#include "gui/pages/Solar.hpp"
#include "gui/pages/Static.hpp"
#include "gui/pages/Values.hpp"
#include "gui/pages/Wind.hpp"
#include "gui/sets/SetTool.hpp"
#include "gui/trend/TrendRecord.hpp"
#include "gui/widgets/TrendPlot.hpp"

#include "platform/Platform.hpp"
#include "protocol/Registers.hpp"
#include "protocol/Scheduler.hpp"
#include "support/SimulatorProcess.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Tabs.H>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Window = vetla::gui::Korvant<vetla::platform::Uart, vetla::platform::Time>;
using Clock = std::chrono::steady_clock;
using vetla::protocol::Request;
using vetla::protocol::RequestKind;
using Simulator = vetla::test::SimulatorProcess;

// One byte of 8N1 at 57600 baud: ten bits.
constexpr double byteMicroseconds = 10.0 * 1'000'000.0 / 57600.0;
constexpr double quietMicroseconds = 50'000.0;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A kilobyte figure of /proc/self/status ("VmHWM:", "VmRSS:"); -1 when it is missing.
long statusKilobytes(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
        }
    }
    return -1;
}

long peakResidentKilobytes()
{
    return statusKilobytes("VmHWM:");
}

// Passes the window's loop until the condition holds or the bound runs out.
bool passUntil(Window& window, const std::function<bool()>& condition, Clock::duration bound)
{
    const auto end = Clock::now() + bound;
    while (Clock::now() < end) {
        window.runOnce();
        if (condition()) {
            return true;
        }
    }
    return false;
}

bool identified(const Window& window)
{
    return window.connection->identification[2][0] != '\0' && !window.connection->autoChecked();
}

bool allEntriesAnswered(const Window& window)
{
    for (const vetla::gui::PollEntry& entry : window.pollTable) {
        if (!vetla::gui::holdsResponse(entry)) {
            return false;
        }
    }
    return true;
}

// Connects the window at the simulator's address (1) without the address search.
void connect(Window& window, const std::string& port)
{
    auto& panel = *window.connection;
    panel.addressInput()->value("1");
    panel.autoButton()->value(0);
    panel.autoButton()->do_callback();
    panel.portInput()->value(port.c_str());
    panel.connectButton()->do_callback();
}

// Bytes of a request frame and of its answer, CRC included.
std::size_t exchangeBytes(const Request& request)
{
    switch (request.kind) {
    case RequestKind::ReadRegister: {
        const auto id = static_cast<vetla::protocol::RegisterId>(vetla::protocol::payloadWord(request, 0));
        return 8 + 5 + 2 * vetla::protocol::registerCount(id);
    }
    case RequestKind::ReadFactoryValues:
        return 6 + 3 + 12 + 2;
    case RequestKind::ReadOperatingData3e:
        return 6 + 3 + 19 + 2;
    case RequestKind::ReadErrorLog:
        return 6 + 3 + 46 + 2;
    default:
        return 0;
    }
}

double boundMicroseconds(std::size_t bytes)
{
    return static_cast<double>(bytes) * byteMicroseconds + quietMicroseconds;
}

int exchanges(const std::string& simulatorPath, int count)
{
    const Simulator simulator(simulatorPath, {"--pace"});
    Window window("COM1");
    connect(window, simulator.ptyPath());
    if (!passUntil(
            window, [&] { return identified(window); }, std::chrono::seconds(20))) {
        std::puts("exchanges: the simulator was not identified");
        return 1;
    }
    // Turn the poll table's own reads off and let it settle, then take its turn with one read.
    auto& panel = *window.connection;
    const Request read = vetla::protocol::readRegisterRequest(14); // AC power: one register
    int answered = 0;
    Request offered = read;
    const auto start = Clock::now();
    while (answered < count && seconds(Clock::now() - start) < 120.0) {
        const auto result = vetla::protocol::scheduleStep(panel, offered, vetla::platform::Time::now());
        if (result.taken) {
            offered = Request{};
        }
        if (result.answered == read) {
            if (result.response.kind == vetla::protocol::ResponseKind::Value16) {
                ++answered;
            }
            offered = read;
        }
        if (!result.active) {
            Fl::wait(0.0001);
        }
    }
    const double elapsed = seconds(Clock::now() - start);
    const double rate = answered / elapsed;
    const double bound = 1e6 / boundMicroseconds(exchangeBytes(read));
    std::printf("exchanges: %d answered reads in %.3f s = %.2f per s; bound %.2f per s; ratio %.3f (target >= 0.95)\n",
        answered, elapsed, rate, bound, rate / bound);
    return 0;
}

int connectTime(const std::string& simulatorPath)
{
    const Simulator simulator(simulatorPath, {"--pace"});
    Window window("COM1");
    const auto start = Clock::now();
    connect(window, simulator.ptyPath());
    if (!passUntil(
            window, [&] { return allEntriesAnswered(window); }, std::chrono::seconds(60))) {
        std::puts("connect: not every poll entry was answered within 60 s");
        return 1;
    }
    const double elapsed = seconds(Clock::now() - start);
    double bound = 3 * boundMicroseconds(exchangeBytes(vetla::protocol::readRegisterRequest(0)));
    for (const vetla::gui::PollEntry& entry : window.pollTable) {
        bound += boundMicroseconds(exchangeBytes(entry.request));
    }
    bound /= 1e6;
    std::printf("connect: all 35 entries answered %.3f s after Connect; bound %.3f s; ratio %.3f (target <= 1.10)\n",
        elapsed, bound, elapsed / bound);
    return 0;
}

// The bare window: the same toolkit, the same short wait, nothing else.
double bareWindowCpu(double duration)
{
    auto window = std::make_unique<Fl_Double_Window>(200, 200, 700, 800, "bare");
    window->end();
    window->show();
    const double cpuBefore = cpuSeconds();
    const auto end = Clock::now() + std::chrono::duration<double>(duration);
    while (Clock::now() < end) {
        Fl::wait(0.0001);
    }
    return cpuSeconds() - cpuBefore;
}

int cpu(const std::string& simulatorPath, double duration)
{
    const Simulator simulator(simulatorPath, {});
    double programCpu = 0;
    {
        Window window("COM1");
        connect(window, simulator.ptyPath());
        if (!passUntil(
                window, [&] { return allEntriesAnswered(window); }, std::chrono::seconds(60))) {
            std::puts("cpu: not every poll entry was answered within 60 s");
            return 1;
        }
        const double cpuBefore = cpuSeconds();
        passUntil(
            window, [] { return false; },
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(duration)));
        programCpu = cpuSeconds() - cpuBefore;
    }
    const double bareCpu = bareWindowCpu(duration);
    std::printf("cpu: connected program %.2f s CPU in %.0f s, bare window %.2f s; ratio %.3f (target <= 1.2)\n",
        programCpu, duration, bareCpu, programCpu / bareCpu);
    return 0;
}

// The main loop as run() turns it, for a while: passes, then the toolkit's wait until a window
// event, the port or the next due time.
void runLoopFor(Window& window, double duration)
{
    const auto end
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(duration));
    while (Clock::now() < end) {
        window.serviceLink();
        Fl::wait(std::min(1.0, seconds(end - Clock::now())));
    }
}

// A counter from the simulator's status line ("answers 12, ..."); -1 when missing.
long statusCounter(const std::string& status, const std::string& name)
{
    std::smatch match;
    if (std::regex_search(status, match, std::regex(name + " ([0-9]+)"))) {
        return std::strtol(match[1].str().c_str(), nullptr, 10);
    }
    return -1;
}

// Processes that spin until they are killed: a loaded machine.
std::vector<pid_t> startBusy(int count)
{
    std::vector<pid_t> busy;
    for (int index = 0; index < count; ++index) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            volatile unsigned long spin = 0;
            for (;;) {
                spin = spin + 1;
            }
        }
        if (pid > 0) {
            busy.push_back(pid);
        }
    }
    return busy;
}

void stopBusy(const std::vector<pid_t>& busy)
{
    for (const pid_t pid : busy) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

int gaps(const std::string& simulatorPath, long count, int busyCount)
{
    const Simulator simulator(simulatorPath, {"--pace"});
    Window window("COM1");
    // The fastest refresh: every entry as often as the line allows, the pages redrawn as well.
    window.values->refreshSlider->value(window.values->refreshSlider->minimum());
    window.values->applyRefreshInterval();
    connect(window, simulator.ptyPath());
    const std::vector<pid_t> busy = startBusy(busyCount);
    const auto start = Clock::now();
    std::string status;
    long answered = 0;
    while (answered < count && seconds(Clock::now() - start) < 3600.0) {
        runLoopFor(window, 1.0);
        status = simulator.ask("status", "status:");
        answered = statusCounter(status, "answers");
    }
    const double elapsed = seconds(Clock::now() - start);
    stopBusy(busy);
    const long refused = statusCounter(status, "gaps");
    const long dropped = statusCounter(status, "dropped");
    std::printf("gaps: %ld requests answered in %.0f s with %d busy process(es); %ld refused for a gap over 750 us "
                "(%.3f %%), %ld dropped (target: 0 refused)\n",
        answered, elapsed, busyCount, refused, answered > 0 ? 100.0 * static_cast<double>(refused) / answered : 0.0,
        dropped);
    return 0;
}

int idle(const std::string& simulatorPath, double duration)
{
    const Simulator simulator(simulatorPath, {});
    double connectedCpu = 0;
    double disconnectedCpu = 0;
    {
        Window window("COM1");
        connect(window, simulator.ptyPath());
        if (!passUntil(
                window, [&] { return allEntriesAnswered(window); }, std::chrono::seconds(60))) {
            std::puts("idle: not every poll entry was answered within 60 s");
            return 1;
        }
        double cpuBefore = cpuSeconds();
        runLoopFor(window, duration);
        connectedCpu = cpuSeconds() - cpuBefore;
        window.connection->disconnectButton()->do_callback();
        runLoopFor(window, 1.0);
        cpuBefore = cpuSeconds();
        runLoopFor(window, duration);
        disconnectedCpu = cpuSeconds() - cpuBefore;
    }
    const double bareCpu = bareWindowCpu(duration);
    const auto percent = [&](double cpuTime) { return 100.0 * cpuTime / duration; };
    std::printf("idle: connected at the 3 s refresh %.2f %% of a core (target <= 2), %.3f x the bare window's "
                "%.2f %% (target <= 0.2); not connected %.2f %% (target <= 0.5)\n",
        percent(connectedCpu), connectedCpu / bareCpu, percent(bareCpu), percent(disconnectedCpu));
    return 0;
}

int rssProgram(const std::string& simulatorPath, double duration)
{
    const Simulator simulator(simulatorPath, {});
    Window window("COM1");
    connect(window, simulator.ptyPath());
    passUntil(
        window, [&] { return allEntriesAnswered(window); }, std::chrono::seconds(60));
    passUntil(
        window, [] { return false; },
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(duration)));
    std::printf("%ld\n", peakResidentKilobytes());
    return 0;
}

// Hours of points at the 1 s refresh into every quantity of the record, as the shell records
// them from the shown texts, with a lamp change every minute and a gap every ten.
void recordHours(vetla::gui::TrendRecord& record, int hours, vetla::protocol::Microseconds& at)
{
    constexpr vetla::protocol::Microseconds second = 1'000'000;
    const vetla::protocol::Microseconds end = at + hours * 3600 * second;
    for (; at < end; at += second) {
        const long tick = at / second;
        for (std::size_t quantity = 0; quantity < vetla::gui::trendQuantityCount; ++quantity) {
            const std::string shown = tick % 600 == 0 ? "" : std::to_string(tick % 5000) + ".5";
            record.recordShown(quantity, at, shown);
        }
        record.recordLamp(0, at, tick / 60 % 2 == 0);
    }
}

// The 1 s refresh, as the slider's leftmost position gives it.
void refreshEverySecond(Window& window)
{
    window.values->refreshSlider->value(window.values->refreshSlider->minimum());
    window.values->applyRefreshInterval();
}

// One side of the trend's CPU figure: the program's own loop connected at the 1 s refresh for
// a while, with the trend window open on 1 h or without it; prints the CPU seconds. scripts/
// bench.sh runs both sides at the same time, so that the machine's load falls on both alike.
int trendCpu(const std::string& simulatorPath, double duration, bool trendOpen)
{
    const Simulator simulator(simulatorPath, {});
    Window window("COM1");
    refreshEverySecond(window);
    connect(window, simulator.ptyPath());
    if (!passUntil(
            window, [&] { return allEntriesAnswered(window); }, std::chrono::seconds(60))) {
        std::puts("trend-cpu: not every poll entry was answered within 60 s");
        return 1;
    }
    if (trendOpen) {
        window.openTrend();
        window.trendWindow->chooseSpan(2); // 1 h
    }
    runLoopFor(window, 2.0);
    const std::size_t pointsBefore = window.trendRecord->points(0).size();
    const double cpuBefore = cpuSeconds();
    runLoopFor(window, duration);
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("%.4f %zu %lu\n", cpu, window.trendRecord->points(0).size() - pointsBefore,
        trendOpen ? window.trendWindow->plot()->drawCount() : 0UL);
    return 0;
}

// The dearest drawing of the plot: 8 full hours of all eight quantities on the 8 h span.
int trendDraw()
{
    vetla::gui::TrendRecord full;
    vetla::protocol::Microseconds at = 0;
    recordHours(full, 8, at);
    vetla::gui::TrendWindow fullWindow(full);
    for (std::size_t quantity = 0; quantity < vetla::gui::trendQuantityCount; ++quantity) {
        fullWindow.showQuantity(quantity, true);
    }
    fullWindow.chooseSpan(3);
    fullWindow.show();
    for (int wait = 0; wait < 10; ++wait) {
        Fl::wait(0.05);
    }
    constexpr int drawings = 20;
    const unsigned long drawnBefore = fullWindow.plot()->drawCount();
    const double drawCpuBefore = cpuSeconds();
    for (int drawing = 0; drawing < drawings; ++drawing) {
        fullWindow.plot()->redraw();
        Fl::flush();
    }
    const auto drawn = static_cast<double>(fullWindow.plot()->drawCount() - drawnBefore);
    std::printf(
        "trend-draw: one drawing of 8 h of all eight quantities (%zu points) takes %.1f ms of CPU (%.0f drawn)\n",
        full.points(0).size() * vetla::gui::trendQuantityCount,
        1000.0 * (cpuSeconds() - drawCpuBefore) / std::max(drawn, 1.0), drawn);
    return 0;
}

// What the process holds in memory now.
long residentKilobytes()
{
    return statusKilobytes("VmRSS:");
}

int trendMemory()
{
    // The code that records (number parsing, the rings' growth) is paged in once beforehand, so
    // that only the rings' memory is counted.
    {
        vetla::gui::TrendRecord warmUp;
        vetla::protocol::Microseconds at = 0;
        recordHours(warmUp, 1, at);
    }
    const long before = residentKilobytes();
    auto record = std::make_unique<vetla::gui::TrendRecord>();
    vetla::protocol::Microseconds at = 0;
    recordHours(*record, 8, at);
    const long afterEight = residentKilobytes();
    recordHours(*record, 8, at);
    const long afterSixteen = residentKilobytes();
    const auto bound = static_cast<long>(record->boundBytes() / 1024);
    std::printf("trend-memory: the rings hold %ld kB after 8 simulated hours (%zu points per quantity), %ld kB after "
                "16; bound %ld kB; ratio %.3f (target <= 1)\n",
        afterEight - before, record->points(0).size(), afterSixteen - before, bound,
        static_cast<double>(afterSixteen - before) / static_cast<double>(bound));
    return 0;
}

int rssBare(double duration)
{
    bareWindowCpu(duration);
    std::printf("%ld\n", peakResidentKilobytes());
    return 0;
}

} // namespace

// Kept out of line and unmangled so callgrind can count exactly these passes.
extern "C" __attribute__((noinline)) void korvant_bench_measured_passes(Window* window, int count)
{
    for (int pass = 0; pass < count; ++pass) {
        window->runOnce();
    }
}

namespace {

int passes(int count)
{
    Window window("COM1");
    // Every entry holds an answer that never expires, as after a full read with the refresh off.
    window.values->refreshSlider->value(1.0);
    window.values->applyRefreshInterval();
    vetla::protocol::Response held{};
    held.kind = vetla::protocol::ResponseKind::Value16;
    for (vetla::gui::PollEntry& entry : window.pollTable) {
        entry.response = held;
        entry.receivedAt = vetla::platform::Time::now();
    }
    // Warm up (first draws, font loading), then the counted passes.
    for (int pass = 0; pass < 200; ++pass) {
        window.runOnce();
    }
    korvant_bench_measured_passes(&window, count);
    std::printf("passes: %d passes run\n", count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto number = [&](std::size_t index, double fallback) {
        return args.size() > index ? std::strtod(args[index].c_str(), nullptr) : fallback;
    };
    if (args.size() >= 2 && args[0] == "exchanges") {
        return exchanges(args[1], static_cast<int>(number(2, 200)));
    }
    if (args.size() >= 2 && args[0] == "connect") {
        return connectTime(args[1]);
    }
    if (args.size() >= 2 && args[0] == "cpu") {
        return cpu(args[1], number(2, 30));
    }
    if (args.size() >= 2 && args[0] == "gaps") {
        return gaps(args[1], static_cast<long>(number(2, 300)), static_cast<int>(number(3, 0)));
    }
    if (args.size() >= 2 && args[0] == "idle") {
        return idle(args[1], number(2, 30));
    }
    if (args.size() >= 1 && args[0] == "passes") {
        return passes(static_cast<int>(number(1, 10000)));
    }
    if (args.size() >= 2 && args[0] == "rss-program") {
        return rssProgram(args[1], number(2, 10));
    }
    if (args.size() >= 3 && args[0] == "trend-cpu") {
        return trendCpu(args[1], number(3, 30), args[2] == "open");
    }
    if (args.size() >= 1 && args[0] == "trend-draw") {
        return trendDraw();
    }
    if (args.size() >= 1 && args[0] == "trend-memory") {
        return trendMemory();
    }
    if (args.size() >= 1 && args[0] == "rss-bare") {
        return rssBare(number(1, 10));
    }
    std::fputs(
        "usage: korvant-bench exchanges SIM [COUNT] | connect SIM | cpu SIM [SECONDS] | gaps SIM [COUNT [BUSY]] |\n"
        "       idle SIM [SECONDS] | passes [COUNT] |\n"
        "       rss-program SIM [SECONDS] | rss-bare [SECONDS] | trend-cpu SIM open|closed [SECONDS] |\n"
        "       trend-draw | trend-memory\n",
        stderr);
    return 2;
}
