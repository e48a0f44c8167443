// The program's link over a real serial port (the simulator's pseudo-terminal), stepped by a
// loop that sleeps as the program's does: until a byte arrives or the link's next due time.
// And a busy machine: CPU-bound processes beside the test, as on a technician's laptop doing
// other work, so that the loop wakes late as it would there.
#pragma once

#include "platform/PosixTime.hpp"
#include "platform/PosixUart.hpp"
#include "protocol/Link.hpp"
#include "protocol/LinkPanel.hpp"
#include "protocol/Registers.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vetla::test {

// The three identification texts the simulator is started with: answers of 37 bytes, each told
// apart by its text, so an answer taken for another request shows.
struct AskedText {
    vetla::protocol::RegisterId id;
    const char* text;
};
constexpr std::array<AskedText, 3> identificationTexts{{
    {vetla::protocol::manufacturerRegister, "Vetla Energy"},
    {vetla::protocol::modelRegister, "VX-3000 in pieces"},
    {vetla::protocol::serialNumberRegister, "SN-2026-0042"},
}};

using vetla::protocol::Microseconds;

struct PortPanel {
    vetla::posix::Uart port;
    vetla::protocol::LinkState link;
    std::uint8_t deviceAddress = 1;
    void portFailureRefresh() { }
};

static_assert(vetla::protocol::LinkPanel<PortPanel>);

// Processes that only burn CPU until the object goes; they also end when the test dies.
class BusyMachine {
public:
    explicit BusyMachine(int processes)
    {
        for (int count = 0; count < processes; ++count) {
            const pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile std::uint64_t spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }
            if (child > 0) {
                children.push_back(child);
            }
        }
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;
    ~BusyMachine()
    {
        for (const pid_t child : children) {
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
        }
    }

    std::size_t running() const { return children.size(); }

private:
    std::vector<pid_t> children;
};

struct ExchangeOutcome {
    vetla::protocol::Response response; // kind None: failed, or no end within the bound
    bool failed = false;
    Microseconds took = 0; // from the request frame going out to the exchange's end
};

// Hands the request to the link and steps it until the answer or the failure; between steps
// the loop sleeps until a byte arrives or the link is next due, as the program's loop does.
inline ExchangeOutcome exchange(PortPanel& panel, const vetla::protocol::Request& request, Microseconds bound)
{
    using vetla::posix::Time;
    panel.link.currentRequest = request;
    const Microseconds start = Time::now();
    ExchangeOutcome outcome;
    Microseconds sentAt = start; // the request frame waits for the quiet time after the last answer
    bool sent = false;
    while (Time::now() < start + bound) {
        const Microseconds now = Time::now();
        const vetla::protocol::LinkResult result = vetla::protocol::linkStep(panel, now);
        if (result.response.kind != vetla::protocol::ResponseKind::None || result.failed) {
            outcome.response = result.response;
            outcome.failed = result.failed;
            outcome.took = now - sentAt;
            return outcome;
        }
        if (!sent && panel.link.deadline != 0 && !panel.link.holdOff) {
            sent = true;
            sentAt = panel.link.deadline - vetla::protocol::requestTimeout;
        }
        if (!result.active) {
            const Microseconds wait
                = std::clamp<Microseconds>(vetla::protocol::linkNextDue(panel.link, now) - Time::now(), 0, 100'000);
            pollfd watched{panel.port.handle, POLLIN, 0};
            const timespec timeout{0, static_cast<long>(wait) * 1000};
            ppoll(&watched, 1, &timeout, nullptr);
        }
    }
    outcome.failed = true;
    outcome.took = Time::now() - sentAt;
    return outcome;
}

} // namespace vetla::test
