// korvant-adapter-bench: how close the program's exchanges come to the request deadline when a
// USB adapter hands answers on slowly. The link runs over korvant-sim with --byte-spacing (2 ms
// by default: a typical adapter's latency spread over the answer), asking the identification
// texts, every poll table entry and the error log a few times each, optionally with CPU-bound
// processes beside it. Prints, per request, the longest time from the request frame to its
// answer and the failures, then the counts. A benchmark: it prints figures and never fails.
//
// usage: korvant-adapter-bench [busy processes (0)] [rounds (3)] [byte spacing us (2000)]
#include "PollTable.hpp"
#include "platform/UartErrors.hpp"
#include "support/LinkOverPort.hpp"
#include "support/SimulatorProcess.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    using namespace vetla::protocol;
    using namespace vetla::test;
    const int busyProcesses = argc > 1 ? std::atoi(argv[1]) : 0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string spacing = argc > 3 ? argv[3] : "2000";

    std::vector<std::pair<std::string, Request>> asked;
    for (const RegisterId id : {manufacturerRegister, modelRegister, serialNumberRegister}) {
        asked.emplace_back("identification id " + std::to_string(id), readRegisterRequest(id));
    }
    for (const vetla::gui::PollRow& row : vetla::gui::pollRows) {
        if (row.kind == RequestKind::ReadRegister) {
            asked.emplace_back("poll id " + std::to_string(row.registerId) + ", "
                    + std::to_string(registerCount(row.registerId)) + " registers",
                readRegisterRequest(row.registerId));
        } else {
            asked.emplace_back(
                "poll request kind " + std::to_string(static_cast<int>(row.kind)), plainRequest(row.kind));
        }
    }

    SimulatorProcess simulator(KORVANT_SIM_PATH, {"--byte-spacing", spacing});
    PortPanel panel;
    panel.port = vetla::posix::Uart::create(simulator.ptyPath().c_str(), vetla::platform::baud57600,
        vetla::platform::noParity, vetla::platform::eightDataBits, vetla::platform::oneStopBit);
    if (!panel.port.isOpen()) {
        std::fprintf(stderr, "korvant-adapter-bench: cannot open the simulator's port\n");
        return 1;
    }
    const BusyMachine busy(busyProcesses);

    int exchanges = 0;
    int over40 = 0;
    int over45 = 0;
    int failed = 0;
    for (const auto& [name, request] : asked) {
        Microseconds longest = 0;
        int failures = 0;
        for (int round = 0; round < rounds; ++round) {
            const ExchangeOutcome outcome = exchange(panel, request, 3'000'000);
            ++exchanges;
            if (outcome.failed) {
                ++failures;
                continue;
            }
            longest = std::max(longest, outcome.took);
            over40 += outcome.took > 40'000 ? 1 : 0;
            over45 += outcome.took > 45'000 ? 1 : 0;
        }
        failed += failures;
        std::printf("%-40s longest %6.1f ms  failed %d of %d\n", name.c_str(), static_cast<double>(longest) / 1000.0,
            failures, rounds);
    }
    const LinkCounters& counters = panel.link.counters;
    std::printf("byte spacing %s us, %d busy processes: %d exchanges, %d answered after more than 40 ms, %d after "
                "more than 45 ms, %d failed (time-outs %llu, broken %llu, late rests dropped %llu)\n",
        spacing.c_str(), busyProcesses, exchanges, over40, over45, failed,
        static_cast<unsigned long long>(counters.timeouts), static_cast<unsigned long long>(counters.otherErrors),
        static_cast<unsigned long long>(counters.lateAnswers));
    return 0;
}
