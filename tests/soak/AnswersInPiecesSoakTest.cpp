// Soak of answers in pieces: the simulator cuts every answer at a byte drawn anew each time,
// with a pause drawn from 0..45 ms, while two CPU-bound processes keep the machine busy. Every
// answer is read, for its own request, and none is judged broken; a request the busy machine
// makes miss its deadline fails as a time-out and its late rest is never taken for the next
// answer. Its length: a tenth of KORVANT_SOAK_EXCHANGES (the test command's 1,000 give 100
// exchanges, some 8 s), 1,000 exchanges in the long run.
#include "platform/UartErrors.hpp"
#include "protocol/Registers.hpp"
#include "support/LinkOverPort.hpp"
#include "support/SimulatorProcess.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace vetla::test {
namespace {

using namespace vetla::protocol;

std::size_t soakExchanges()
{
    const char* given = std::getenv("KORVANT_SOAK_EXCHANGES");
    return given != nullptr ? std::strtoul(given, nullptr, 10) / 10 : 1'000;
}

TEST(AnswersInPiecesSoak, EveryRandomlySplitAnswerIsReadForItsOwnRequest)
{
    const std::size_t exchanges = soakExchanges();
    SimulatorProcess simulator(KORVANT_SIM_PATH,
        {"--manufacturer", identificationTexts[0].text, "--model", identificationTexts[1].text, "--serial",
            identificationTexts[2].text, "--seed", "7"});
    ASSERT_FALSE(simulator.ptyPath().empty());
    PortPanel panel;
    panel.port = vetla::posix::Uart::create(simulator.ptyPath().c_str(), vetla::platform::baud57600,
        vetla::platform::noParity, vetla::platform::eightDataBits, vetla::platform::oneStopBit);
    ASSERT_TRUE(panel.port.isOpen());
    const BusyMachine busy(2);
    ASSERT_EQ(busy.running(), 2u);

    std::mt19937 draw(2026);
    std::uniform_int_distribution<int> pauseMs(0, 45);
    std::size_t failedAttempts = 0;
    Microseconds longest = 0;
    for (std::size_t index = 0; index < exchanges; ++index) {
        const int pause = pauseMs(draw);
        SCOPED_TRACE("exchange " + std::to_string(index) + ", pause " + std::to_string(pause) + " ms");
        ASSERT_TRUE(simulator.commandAndAwait("split random " + std::to_string(pause * 1000), "ok: split"));
        const AskedText& asked = identificationTexts[index % identificationTexts.size()];
        ExchangeOutcome outcome;
        // A machine busy enough can starve the simulator for seconds: time-outs then follow one
        // another, which is no fault of the link; what must never happen is a wrong or broken answer.
        for (int attempt = 0; attempt < 40; ++attempt) {
            outcome = exchange(panel, readRegisterRequest(asked.id), 2'000'000);
            if (!outcome.failed) {
                break;
            }
            ++failedAttempts;
        }
        ASSERT_EQ(outcome.response.kind, ResponseKind::Text32);
        ASSERT_EQ(std::string(textOf(outcome.response).data()), asked.text) << "an answer for another request";
        longest = std::max(longest, outcome.took);
        ASSERT_EQ(panel.link.counters.otherErrors, 0u) << "an answer judged broken";
        ASSERT_EQ(panel.link.counters.checksumErrors, 0u);
    }
    const LinkCounters& counters = panel.link.counters;
    EXPECT_EQ(counters.answers, exchanges);
    EXPECT_EQ(counters.timeouts, failedAttempts) << "every failure a time-out";
    EXPECT_LE(counters.lateAnswers, counters.timeouts) << "late rests only after time-outs";
    std::printf("%zu randomly split answers read; %zu time-outs by design (machine busy), %llu late rests dropped; "
                "longest from a request to its answer %lld us\n",
        exchanges, failedAttempts, static_cast<unsigned long long>(counters.lateAnswers),
        static_cast<long long>(longest));
}

} // namespace
} // namespace vetla::test
