// The link's health as the technician reads it: the age of the last answer, the compact line
// and the service report, as tables of cases.
#include "gui/LinkHealthText.hpp"

#include <gtest/gtest.h>

namespace {

using vetla::protocol::LinkCounters;

// Each age is the second minus the first time, in microseconds, and it is cut down, never rounded:
// below 10 s it shows one decimal (9'999'999 gives "9.9 s"), below 120 s whole seconds
// (119'999'999 gives "119 s"), below two hours whole minutes, then hours. A negative age, from a
// clock stepped back, shows as "0.0 s".
TEST(LinkHealthText, TheAgeOfTheLastAnswer)
{
    constexpr vetla::protocol::Microseconds start = 1'700'000'000'000'000;
    const std::pair<vetla::protocol::Microseconds, const char*> cases[] = {
        {0, "0.0 s"}, {99'999, "0.0 s"}, {400'000, "0.4 s"}, {9'999'999, "9.9 s"}, {10'000'000, "10 s"},
        {119'999'999, "119 s"}, {120'000'000, "2 min"}, {7'199'999'999, "119 min"}, {7'200'000'000, "2 h"},
        {-5'000'000, "0.0 s"}, // a clock stepped back
    };
    for (const auto& [age, text] : cases) {
        EXPECT_EQ(vetla::gui::answerAgeText(start, start + age), text) << age;
    }
    // A last-answer time of 0 means no answer has come yet, and the age is "-" whatever the
    // present time is.
    EXPECT_EQ(vetla::gui::answerAgeText(0, start), "-");
}

TEST(LinkHealthText, TheLineAndTheReport)
{
    // The fields in this order give the line's figures Req, Ans, Timeout, CRC, Exc, Late and Bad,
    // then the time of the last answer; with 10'400'000 as the present time the last answer is 0.4
    // s old.
    LinkCounters counters{120, 118, 1, 2, 3, 4, 5, 10'000'000};
    EXPECT_EQ(vetla::gui::healthLine(counters, 10'400'000),
        "Req 120  Ans 118  Timeout 1  CRC 2  Exc 3  Late 4  Bad 5  Last 0.4 s");
    EXPECT_EQ(vetla::gui::healthLine(LinkCounters{}, 10'400'000),
        "Req 0  Ans 0  Timeout 0  CRC 0  Exc 0  Late 0  Bad 0  Last -");

    const vetla::gui::ServiceReport report{
        "0.1", "/dev/ttyUSB0", "1", "CONNECTED", {"Manufacturer with 32 characters.", "KV-3000 Solar", "SN 0042-17"}};
    // At 12'000'000 the last answer is 2.0 s old; the report's last line counts the searched
    // addresses, zero here because the counters leave that field at its default.
    EXPECT_EQ(vetla::gui::serviceReportText(report, counters, 12'000'000),
        "Korvant 0.1 link report\n"
        "Port: /dev/ttyUSB0\n"
        "Address: 1\n"
        "Status: CONNECTED\n"
        "Manufacturer: Manufacturer with 32 characters.\n"
        "Model: KV-3000 Solar\n"
        "Serial number: SN 0042-17\n"
        "Requests: 120\n"
        "Answers: 118\n"
        "Time-outs: 1\n"
        "Checksum errors: 2\n"
        "Exceptions: 3\n"
        "Late answers dropped: 4\n"
        "Other broken answers: 5\n"
        "Last answer: 2.0 s ago\n"
        "Addresses searched without answer: 0\n");
    // Default counters have no last answer, so the report says "none" rather than an age.
    EXPECT_NE(vetla::gui::serviceReportText(report, LinkCounters{}, 0).find("Last answer: none\n"), std::string::npos);
}

// The search's unanswered addresses are no time-outs of the line: they follow the figures apart.
TEST(LinkHealthText, TheSearchIsCountedApart)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {1, "Req 1  Ans 1  Timeout 0  CRC 0  Exc 0  Late 0  Bad 0  Last 0.4 s  searched 1 address"},
        {148, "Req 1  Ans 1  Timeout 0  CRC 0  Exc 0  Late 0  Bad 0  Last 0.4 s  searched 148 addresses"},
    };
    for (const auto& [searched, text] : cases) {
        // The ninth field is the count of addresses searched without answer, set together with the
        // flag after it; the line adds the count with "address" for 1 and "addresses" otherwise.
        LinkCounters counters{1, 1, 0, 0, 0, 0, 0, 10'000'000, searched, true};
        EXPECT_EQ(vetla::gui::healthLine(counters, 10'400'000), text);
        // Even an empty service report carries the count line, so the count does not depend on the
        // device texts.
        EXPECT_NE(vetla::gui::serviceReportText({}, counters, 10'400'000)
                      .find("Addresses searched without answer: " + std::to_string(searched) + "\n"),
            std::string::npos);
    }
}

} // namespace
