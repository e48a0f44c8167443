// The link over the real simulator on a pseudo-terminal, each answer cut in two as a USB
// adapter's latency timer cuts it, at every byte of a long answer and with pauses of 0 to
// 45 ms, while two CPU-bound processes keep the machine busy: every answer is read whole
// and for its own request, and none is judged broken.
#include "platform/UartErrors.hpp"
#include "protocol/Registers.hpp"
#include "support/LinkOverPort.hpp"
#include "support/SimulatorProcess.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace vetla::test {
namespace {

using namespace vetla::protocol;

constexpr std::size_t answerLength = 37; // address, function, count, 32 text bytes, CRC

struct SplitRow {
    std::size_t before; // the first piece ends before this byte
    Microseconds pause;
};

// Every split position, once with an adapter's common 16 ms latency timer and once with a
// pause that walks through 0..45 ms in 5 ms steps.
std::vector<SplitRow> splitRows()
{
    std::vector<SplitRow> rows;
    for (std::size_t before = 1; before < answerLength; ++before) {
        rows.push_back({before, 16'000});
        rows.push_back({before, static_cast<Microseconds>(before % 10) * 5'000});
    }
    return rows;
}

TEST(AnswersInPieces, EverySplitOfALongAnswerIsReadWholeOnABusyMachine)
{
    const std::vector<SplitRow> rows = splitRows();
    ASSERT_EQ(rows.size(), 2 * (answerLength - 1));

    SimulatorProcess simulator(KORVANT_SIM_PATH,
        {"--manufacturer", identificationTexts[0].text, "--model", identificationTexts[1].text, "--serial",
            identificationTexts[2].text});
    ASSERT_FALSE(simulator.ptyPath().empty());
    PortPanel panel;
    panel.port = vetla::posix::Uart::create(simulator.ptyPath().c_str(), vetla::platform::baud57600,
        vetla::platform::noParity, vetla::platform::eightDataBits, vetla::platform::oneStopBit);
    ASSERT_TRUE(panel.port.isOpen());
    const BusyMachine busy(2);
    ASSERT_EQ(busy.running(), 2u);

    int timedOut = 0;
    Microseconds longest = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const SplitRow& row = rows[index];
        SCOPED_TRACE("split before byte " + std::to_string(row.before) + ", pause " + std::to_string(row.pause));
        ASSERT_TRUE(simulator.commandAndAwait(
            "split " + std::to_string(row.before) + " " + std::to_string(row.pause), "ok: split"));
        const AskedText& asked = identificationTexts[index % identificationTexts.size()];
        // A machine busy enough may hold back the simulator itself past the request deadline:
        // that request fails as a time-out by design and is asked again after the late answer
        // has been waited out; it must never come back as a broken answer or as another's.
        ExchangeOutcome outcome;
        for (int attempt = 0; attempt < 8; ++attempt) {
            outcome = exchange(panel, readRegisterRequest(asked.id), 2'000'000);
            if (!outcome.failed) {
                break;
            }
            ++timedOut;
        }
        ASSERT_EQ(outcome.response.kind, ResponseKind::Text32);
        EXPECT_EQ(std::string(textOf(outcome.response).data()), asked.text);
        longest = std::max(longest, outcome.took); // of the last attempt: from its request to its answer
        ASSERT_EQ(panel.link.counters.otherErrors, 0u)
            << "an answer judged broken; time-outs " << panel.link.counters.timeouts << ", late "
            << panel.link.counters.lateAnswers << ", took " << outcome.took;
        ASSERT_EQ(panel.link.counters.checksumErrors, 0u);
    }
    EXPECT_EQ(panel.link.counters.answers, rows.size());
    EXPECT_EQ(panel.link.counters.timeouts, static_cast<std::uint64_t>(timedOut));
    std::printf("%zu split answers read whole; %d requests timed out by design (the simulator held back past "
                "the request deadline); longest from a request to its answer %lld us\n",
        rows.size(), timedOut, static_cast<long long>(longest));
}

} // namespace
} // namespace vetla::test
