// The texts of the link's health: the compact line beside the panel, and the service report
// that "Copy" puts on the clipboard (identification, port and the figures in full words).
#pragma once

#include "protocol/LinkCounters.hpp"
#include "protocol/Time.hpp"

#include <array>
#include <string>

namespace vetla::gui {

// How old the last answer is, e.g. "0.4 s", "12 s", "3 min", "2 h"; "-" when there was none.
std::string answerAgeText(vetla::protocol::Microseconds lastAnswerAt, vetla::protocol::Microseconds now);

// The line: "Req 120  Ans 118  Timeout 1  CRC 1  Exc 0  Late 0  Bad 0  Last 0.4 s", and after an
// address search "  searched 148 addresses".
std::string healthLine(const vetla::protocol::LinkCounters& counters, vetla::protocol::Microseconds now);

struct ServiceReport {
    std::string programVersion;
    std::string port;
    std::string address;
    std::string status;
    std::array<std::string, 3> identification; // manufacturer, model, serial number
};

// The report, one figure per line.
std::string serviceReportText(
    const ServiceReport& report, const vetla::protocol::LinkCounters& counters, vetla::protocol::Microseconds now);

} // namespace vetla::gui
