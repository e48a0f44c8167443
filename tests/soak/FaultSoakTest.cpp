// Fault soaks: the program's window against the device simulator with every polled register
// pinned to a fixed value, while the simulator corrupts answer bytes or answers just too late.
// On every main-loop pass each value box must show either nothing or the text of the value the
// simulator really has; the simulator's traffic log counts the exchanges and the corrupted
// answers. The runs are bounded by exchanges, not by time; the wall-time bounds are generous
// and only catch a link that stopped recovering.
#include "PinnedDevice.hpp"
#include "SimulatorWindow.hpp"
#include "SoakSupport.hpp"

#include <FL/Fl_Slider.H>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vetla::test;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// The default identification texts of the simulator.
const std::array<std::string, 3> simulatorTexts{"Vetla Energy", "VX-5000", "SN0001234"};

class FaultSoak : public EndToEnd {
protected:
    void SetUp() override
    {
        EndToEnd::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "korvant-soak-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        logPath = (directory / "traffic.log").string();
    }

    void TearDown() override
    {
        window.reset();
        simulator.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    // The pinned device, its answers paced at the line's real rate and logged.
    void startLoggedSimulator(const std::vector<std::string>& faults)
    {
        std::vector<std::string> options = pinnedValues;
        options.insert(options.end(), {"--pace", "--log", logPath});
        options.insert(options.end(), faults.begin(), faults.end());
        startSimulator(options);
        reader = std::make_unique<vetla::test::TrafficLogReader>(logPath);
    }

    // The refresh slider at its shortest period, 1 s: the live values are asked for as fast as
    // the link can go.
    void refreshFastest() const
    {
        window->values->refreshSlider->value(0);
        window->values->applyRefreshInterval();
    }

    // Texts a box may show: its value's text. The AC voltage box shows the first phase with a
    // reading, or another phase's text while that phase has no answer.
    std::map<std::string, std::set<std::string>> allowedTexts() const
    {
        std::map<std::string, std::set<std::string>> texts;
        for (const auto& [name, text] : pinnedTexts) {
            texts[name].insert(text);
        }
        texts["AC Voltage #2"].insert("0.0 [V]");
        return texts;
    }

    // Empty while every box, lamp and identification text shows nothing or what the simulator
    // has; else what is wrong.
    std::string wrongShownValue()
    {
        if (allowed.empty()) {
            allowed = allowedTexts();
            boxes = valueBoxes();
        }
        for (const auto& [name, box] : boxes) {
            const std::string& text = box->shownText();
            ++boxesChecked;
            if (text.empty()) {
                continue;
            }
            ++boxesShowingText;
            const std::string shown = text + " [" + (box->shownUnit() == nullptr ? "" : box->shownUnit()) + "]";
            if (allowed[name].count(shown) == 0) {
                return name + " shows \"" + shown + "\"";
            }
        }
        const auto& leds = window->values->leds;
        const std::array<bool, vetla::gui::statusLed::count> lit{true, true, true, false, false};
        for (std::size_t index = 0; index < leds.size(); ++index) {
            if (leds[index]->isKnown() && leds[index]->isOn() != lit[index]) {
                return "lamp " + std::to_string(index) + (lit[index] ? " is dark" : " is lit");
            }
        }
        for (std::size_t index = 0; index < simulatorTexts.size(); ++index) {
            if (!identification(index).empty() && identification(index) != simulatorTexts[index]) {
                return "identification box " + std::to_string(index) + " shows \"" + identification(index) + "\"";
            }
        }
        return {};
    }

    // One check per pass: the first few wrong texts are kept, with the time they were seen.
    void checkPass()
    {
        ++passesChecked;
        const std::string wrong = wrongShownValue();
        if (!wrong.empty()) {
            ++wrongPasses;
            if (wrongTexts.size() < 10) {
                wrongTexts.push_back(wrong);
            }
        }
        watch.pass(panel(), window->pollTable);
    }

    bool showsEveryPinnedText() const { return shownTexts() == pinnedTexts; }

    // Main-loop passes, each checked, for the given wall time; false as soon as the link fails.
    bool passCheckedFor(Clock::duration span)
    {
        const auto end = Clock::now() + span;
        passUntil(
            [&] {
                checkPass();
                return Clock::now() > end || status() != "CONNECTED";
            },
            span + seconds(1));
        return status() == "CONNECTED";
    }

    // Requests the simulator logged, with their times, from now on.
    std::vector<double> requestTimes()
    {
        std::vector<double> times;
        for (const vetla::test::LoggedFrame& frame : reader->update()) {
            if (frame.request) {
                times.push_back(frame.seconds);
            }
        }
        return times;
    }

    static double medianGap(const std::vector<double>& times)
    {
        std::vector<double> gaps;
        for (std::size_t index = 1; index < times.size(); ++index) {
            gaps.push_back(times[index] - times[index - 1]);
        }
        if (gaps.empty()) {
            return 1e9;
        }
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
        return gaps[gaps.size() / 2];
    }

    std::string wrongReport() const
    {
        std::string report = std::to_string(wrongPasses) + " passes showed a wrong text:";
        for (const std::string& wrong : wrongTexts) {
            report += "\n  " + wrong;
        }
        return report;
    }

    std::filesystem::path directory;
    std::string logPath;
    std::unique_ptr<vetla::test::TrafficLogReader> reader;
    vetla::test::LinkWatch watch;
    std::map<std::string, std::set<std::string>> allowed;
    std::vector<std::pair<std::string, const vetla::gui::Value*>> boxes;
    std::size_t passesChecked = 0;
    std::size_t boxesChecked = 0; // over all passes
    std::size_t boxesShowingText = 0;
    std::size_t wrongPasses = 0;
    std::vector<std::string> wrongTexts;
};

std::size_t soakExchanges()
{
    const char* given = std::getenv("KORVANT_SOAK_EXCHANGES");
    return given != nullptr ? std::strtoul(given, nullptr, 10) : 10'000;
}

// How long each delay of the sweep is watched; at one request per 500 ms even 3 s see six.
long soakDelaySeconds()
{
    const char* given = std::getenv("KORVANT_SOAK_DELAY_SECONDS");
    return given != nullptr ? std::strtol(given, nullptr, 10) : 5;
}

// One answer byte in a hundred altered. The link must refuse every broken answer, so the boxes
// only ever show the simulator's values or nothing, and it must keep recovering: the run ends
// connected, with answers still arriving, and once the line is clean every box fills again.
TEST_F(FaultSoak, CorruptedAnswersNeverShowAValueTheDeviceDidNotHave)
{
    const std::size_t target = soakExchanges();
    startLoggedSimulator({"--corrupt", "0.01", "--seed", "13"});
    startAtSimulatorAddress();
    connectTo(simulator->ptyPath());
    refreshFastest();
    // The status says CONNECTED once the device has identified itself, through the corruption.
    ASSERT_TRUE(passUntil(
        [&] {
            checkPass();
            return status() == "CONNECTED";
        },
        seconds(20)))
        << status();

    const auto start = Clock::now();
    auto nextLook = start;
    passUntil(
        [&] {
            checkPass();
            if (Clock::now() > nextLook) {
                nextLook = Clock::now() + seconds(1);
                reader->update();
            }
            return reader->answers >= target || status() != "CONNECTED";
        },
        minutes(40));
    const double duration = std::chrono::duration<double>(Clock::now() - start).count();
    const vetla::test::TrafficLogReader::Corruption corrupted = reader->corruption();
    std::printf("soak: %zu exchanges (%zu requests, %zu dropped) in %.0f s, %.1f per second\n", reader->answers,
        reader->requests, reader->droppedRequests, duration, static_cast<double>(reader->answers) / duration);
    for (const auto& [reason, count] : reader->dropReasons) {
        std::printf("soak: %zu requests dropped by the simulator %s\n", count, reason.c_str());
    }
    for (const std::string& example : reader->droppedExamples) {
        std::printf("soak: dropped: %s\n", example.c_str());
    }
    std::printf("soak: %zu corrupted answers sent (%zu with a bad CRC, %zu with a valid one)\n", corrupted.frames,
        reader->answersWithBadCrc, corrupted.withValidCrc);
    std::printf("soak: %zu failed steps (%zu hold-offs, %zu late-answer waits), %zu recoveries, %zu answers taken\n",
        watch.failedSteps(), watch.holdOffs, watch.lateAnswerWaits, watch.recoveries, watch.answersTaken);
    std::printf("soak: %zu passes checked, %zu with a wrong text; the boxes showed a value %.0f %% of the time\n",
        passesChecked, wrongPasses, 100.0 * static_cast<double>(boxesShowingText) / static_cast<double>(boxesChecked));

    EXPECT_EQ(wrongPasses, 0U) << wrongReport() << "\n(" << corrupted.withValidCrc
                               << " corrupted answers kept a valid CRC)";
    ASSERT_EQ(status(), "CONNECTED");
    EXPECT_GE(reader->answers, target) << "the link stopped recovering";
    EXPECT_GT(corrupted.frames, reader->answers / 50) << "the simulator corrupted too little";
    EXPECT_GT(watch.recoveries, 0U);

    // Answers still arrive, and once the line is clean every box shows its value again.
    const std::size_t taken = watch.answersTaken;
    EXPECT_TRUE(passUntil(
        [&] {
            checkPass();
            return watch.answersTaken >= taken + 20;
        },
        seconds(30)))
        << "answers stopped arriving";
    ASSERT_TRUE(simulator->commandAndAwait("corrupt 0", "ok:"));
    EXPECT_TRUE(passUntil(
        [&] {
            checkPass();
            return showsEveryPinnedText();
        },
        seconds(30)));
    EXPECT_EQ(shownTexts(), pinnedTexts);
    EXPECT_EQ(wrongPasses, 0U) << wrongReport();
    EXPECT_EQ(status(), "CONNECTED");
}

// Answers that come just too late for the request time-out, or only just in time for short
// answers and too late for long ones. A late answer is never taken for the answer to the next
// request, so no value reaches another box; the link keeps asking, slowly, and is back at full
// speed once the device answers at once again.
TEST_F(FaultSoak, AnswersJustPastTheTimeOutNeverLandInAnotherBox)
{
    startLoggedSimulator({});
    connectAndReadAll();
    refreshFastest();
    ASSERT_TRUE(passUntil([&] { return showsEveryPinnedText(); }, seconds(10))) << wrongShownValue();
    requestTimes();
    ASSERT_TRUE(passCheckedFor(seconds(3)));
    const double quickGap = medianGap(requestTimes());

    // 48 ms: answers of a few bytes end just in time, those of a dozen bytes or more (paced at
    // 57600 baud) too late.
    for (const long delay : {48'000L, 50'000L, 53'000L, 60'000L}) {
        SCOPED_TRACE("answers " + std::to_string(delay) + " us late");
        ASSERT_TRUE(simulator->commandAndAwait("delay " + std::to_string(delay), "ok:"));
        requestTimes();
        const std::size_t taken = watch.answersTaken;
        const std::size_t failed = watch.failedSteps();
        EXPECT_TRUE(passCheckedFor(seconds(soakDelaySeconds()))) << "status " << status();
        const std::vector<double> asked = requestTimes();
        std::printf("answers %ld us late: %zu requests in %ld s, median %.0f ms apart; %zu answers taken, %zu failed "
                    "steps\n",
            delay, asked.size(), soakDelaySeconds(), 1000 * medianGap(asked), watch.answersTaken - taken,
            watch.failedSteps() - failed);
        EXPECT_GE(asked.size(), 4U) << "the link stopped asking";
        EXPECT_EQ(wrongPasses, 0U) << wrongReport();
    }

    ASSERT_TRUE(simulator->commandAndAwait("delay 0", "ok:"));
    EXPECT_TRUE(passUntil(
        [&] {
            checkPass();
            return showsEveryPinnedText();
        },
        seconds(30)))
        << wrongShownValue();
    requestTimes();
    ASSERT_TRUE(passCheckedFor(seconds(3)));
    const double recoveredGap = medianGap(requestTimes());
    std::printf("requests median %.0f ms apart before the delay, %.0f ms after it was taken away\n", 1000 * quickGap,
        1000 * recoveredGap);
    // Full speed is one request per quiet time and answer (about 55 ms); a link still waiting
    // out late answers asks only every 500 ms.
    EXPECT_LT(recoveredGap, 0.2);
    EXPECT_EQ(wrongPasses, 0U) << wrongReport();
}

// The line goes away in the middle of an answer: the simulator hangs up its port (and comes
// back on a new one) or quits. The program shows the port failure, blanks every value, and
// Connect to the new port brings every value back.
struct LineLoss {
    const char* name;
    const char* command; // to the simulator: cut the next answer after three bytes
    bool simulatorQuits;
};

void PrintTo(const LineLoss& row, std::ostream* out)
{
    *out << row.name;
}

class LineLossMidAnswer : public FaultSoak, public ::testing::WithParamInterface<LineLoss> { };

bool midAnswer(vetla::protocol::FrameCodec::State state)
{
    using State = vetla::protocol::FrameCodec::State;
    return state == State::AwaitFunction || state == State::AwaitCount || state == State::ReceivingData
        || state == State::AwaitCrcLow || state == State::AwaitCrcHigh;
}

TEST_P(LineLossMidAnswer, BlanksEveryValueAndTheNewPortConnects)
{
    const std::string linkPath = (directory / "port").string();
    startLoggedSimulator({"--link", linkPath});
    connectAndReadAll();
    refreshFastest();
    ASSERT_TRUE(passUntil([&] { return showsEveryPinnedText(); }, seconds(10))) << wrongShownValue();

    // The new terminal may reuse the old one's number; the simulator then puts a new link in
    // the old one's place.
    const auto linkIdentity = [&] {
        struct stat link { };
        return lstat(linkPath.c_str(), &link) == 0 ? link.st_ino : ino_t{0};
    };
    const ino_t oldLink = linkIdentity();
    ASSERT_TRUE(simulator->commandAndAwait(GetParam().command, "ok:"));
    ASSERT_TRUE(passUntil([&] { return status() != "CONNECTED"; }, seconds(10)));
    const vetla::protocol::FrameCodec::State atFailure = panel().link.codec.state;
    // A terminal that went away is shown as gone, and watched for, with Disconnect kept.
    EXPECT_TRUE(status() == "READ_FAILED" || status() == "WRITE_FAILED" || status() == "PORT_GONE") << status();
    EXPECT_TRUE(midAnswer(atFailure)) << "codec state " << static_cast<int>(atFailure);
    EXPECT_FALSE(panel().port.isOpen());
    EXPECT_TRUE(panel().connectButton()->active());

    // The next pass sees the port closed: polling stops and every value goes blank.
    window->runOnce();
    for (const auto& [name, box] : valueBoxes()) {
        EXPECT_EQ(box->shownText(), "") << name;
        EXPECT_FALSE(box->valueVisible()) << name;
    }
    for (const vetla::gui::Led* led : window->values->leds) {
        EXPECT_FALSE(led->lampVisible());
    }
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(identification(index), "") << "box " << index;
    }
    for (std::size_t entry = 0; entry < window->pollTable.size(); ++entry) {
        EXPECT_FALSE(answered(entry)) << entry;
    }
    EXPECT_EQ(wrongShownValue(), "");

    std::string newPort;
    if (GetParam().simulatorQuits) {
        simulator.reset();
        startLoggedSimulator({});
        newPort = simulator->ptyPath();
    } else {
        ASSERT_TRUE(passUntil([&] { return linkIdentity() != oldLink && linkIdentity() != 0; }, seconds(10)))
            << "the simulator did not come back on a new port";
        newPort = std::filesystem::read_symlink(linkPath).string();
    }
    // A port back under its old name may have been connected again by itself; Connect to the
    // new one all the same.
    connectTo(newPort);
    EXPECT_EQ(status().substr(0, 9), "SEARCHING");
    ASSERT_TRUE(passUntil([&] { return identified(); }, seconds(20))) << describe();
    EXPECT_EQ(status(), "CONNECTED");
    EXPECT_TRUE(passUntil(
        [&] {
            checkPass();
            return showsEveryPinnedText();
        },
        seconds(20)));
    EXPECT_EQ(shownTexts(), pinnedTexts);
    EXPECT_EQ(wrongPasses, 0U) << wrongReport();
}

INSTANTIATE_TEST_SUITE_P(Cuts, LineLossMidAnswer,
    ::testing::Values(LineLoss{"hangs_up", "cut 3 200000", false}, LineLoss{"quits", "cut 3 quit", true}),
    [](const ::testing::TestParamInfo<LineLoss>& row) { return std::string("simulator_") + row.param.name; });

} // namespace
