// The texts of the link's health; see LinkHealthText.hpp.
#include "gui/LinkHealthText.hpp"

namespace vetla::gui {

std::string answerAgeText(vetla::protocol::Microseconds lastAnswerAt, vetla::protocol::Microseconds now)
{
    // Zero stands for "no answer yet", not for an answer at time zero.
    if (lastAnswerAt == 0) {
        return "-";
    }
    // The age is 0 when now is not after lastAnswerAt, so the age is never negative.
    const vetla::protocol::Microseconds age = now > lastAnswerAt ? now - lastAnswerAt : 0;
    const vetla::protocol::Microseconds tenths = age / 100'000;
    if (tenths < 100) {
        // Below 10 s the age shows one decimal, truncated: 437'000 µs gives tenths 4, which is
        // "0.4 s", and 9'990'000 µs gives "9.9 s".
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
    }
    const vetla::protocol::Microseconds seconds = age / 1'000'000;
    if (seconds < 120) {
        // From 10 s to under 120 s the age shows whole seconds, truncated: 95.9 s is "95 s".
        return std::to_string(seconds) + " s";
    }
    if (seconds < 7200) {
        // From 120 s to under 2 h the age shows whole minutes: 7199 s is "119 min" and 7200 s is
        // "2 h".
        return std::to_string(seconds / 60) + " min";
    }
    return std::to_string(seconds / 3600) + " h";
}

namespace {

// The address search, apart from the line's figures: "  searched 148 addresses".
std::string searchedText(const vetla::protocol::LinkCounters& counters)
{
    if (counters.searchedAddresses == 0) {
        // Empty when there was no address search, so the line then ends after "Last".
        return "";
    }
    return "  searched " + std::to_string(counters.searchedAddresses)
        + (counters.searchedAddresses == 1 ? " address" : " addresses");
}

} // namespace

std::string healthLine(const vetla::protocol::LinkCounters& counters, vetla::protocol::Microseconds now)
{
    // Short words, so that the line fits beside the picker; the tooltip and the report spell
    // them out.
    return "Req " + std::to_string(counters.requests) + "  Ans " + std::to_string(counters.answers) + "  Timeout "
        + std::to_string(counters.timeouts) + "  CRC " + std::to_string(counters.checksumErrors) + "  Exc "
        + std::to_string(counters.exceptions) + "  Late " + std::to_string(counters.lateAnswers) + "  Bad "
        + std::to_string(counters.otherErrors) + "  Last " + answerAgeText(counters.lastAnswerAt, now)
        + searchedText(counters);
}

std::string serviceReportText(
    const ServiceReport& report, const vetla::protocol::LinkCounters& counters, vetla::protocol::Microseconds now)
{
    const auto line
        = [](const char* name, const std::string& value) { return std::string(name) + ": " + value + "\n"; };
    const auto figure = [&line](const char* name, std::uint64_t value) { return line(name, std::to_string(value)); };
    // The report writes "none" where the line shows "-", and otherwise adds " ago" to the age
    // text.
    const std::string age = counters.lastAnswerAt == 0 ? "none" : answerAgeText(counters.lastAnswerAt, now) + " ago";
    // The identification is read by position: 0 is the manufacturer, 1 the model and 2 the serial
    // number.
    return "Korvant " + report.programVersion + " link report\n" + line("Port", report.port)
        + line("Address", report.address) + line("Status", report.status)
        + line("Manufacturer", report.identification[0]) + line("Model", report.identification[1])
        + line("Serial number", report.identification[2]) + figure("Requests", counters.requests)
        + figure("Answers", counters.answers) + figure("Time-outs", counters.timeouts)
        + figure("Checksum errors", counters.checksumErrors) + figure("Exceptions", counters.exceptions)
        + figure("Late answers dropped", counters.lateAnswers) + figure("Other broken answers", counters.otherErrors)
        + line("Last answer", age) + figure("Addresses searched without answer", counters.searchedAddresses);
}

} // namespace vetla::gui
