// What the fault soaks watch: the simulator's traffic log, read as it grows, and the program's
// link, watched pass by pass for failed steps and for the answers that follow them.
#pragma once

#include "PollTable.hpp"
#include "protocol/Crc.hpp"
#include "protocol/Link.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vetla::test {

using Bytes = std::vector<std::uint8_t>;

// One line of korvant-sim's --log: "YYYY-MM-DD HH:MM:SS.uuuuuu RX|TX XX XX ...  (note)".
struct LoggedFrame {
    double seconds = 0; // of the day, continued past midnight
    bool request = false;
    Bytes bytes;
    std::string note; // why a request got no answer
};

inline bool crcHolds(const Bytes& frame)
{
    if (frame.size() < 4) {
        return false;
    }
    const std::size_t body = frame.size() - 2;
    const std::uint16_t crc = vetla::protocol::crc16(std::span<const std::uint8_t>(frame.data(), body));
    return frame[body] == (crc & 0xFF) && frame[body + 1] == (crc >> 8);
}

// Reads the lines the simulator has appended since the last call; counts requests, answers and
// the answers to each distinct request.
class TrafficLogReader {
public:
    explicit TrafficLogReader(std::string logPath)
        : path(std::move(logPath))
    {
    }

    // Takes in the complete lines written so far; returns the frames that were new.
    std::vector<LoggedFrame> update()
    {
        std::vector<LoggedFrame> fresh;
        std::ifstream file(path);
        if (!file) {
            return fresh;
        }
        file.seekg(static_cast<std::streamoff>(consumed));
        std::string line;
        while (std::getline(file, line)) {
            if (file.eof()) {
                break; // a line still being written
            }
            consumed += line.size() + 1;
            LoggedFrame frame;
            if (parse(line, frame)) {
                take(frame);
                fresh.push_back(std::move(frame));
            }
        }
        return fresh;
    }

    std::size_t requests = 0;
    std::size_t answers = 0;
    std::size_t droppedRequests = 0;
    std::map<std::string, std::size_t> dropReasons; // the simulator's note, "(bad CRC, dropped)"
    std::vector<std::string> droppedExamples;       // the first few, with their bytes
    std::size_t answersWithBadCrc = 0;
    // Every answer the simulator sent after each request (request bytes -> answer -> count).
    std::map<Bytes, std::map<Bytes, std::size_t>> answersTo;

    // Answers that differ from the one their request got most often: with fixed register
    // values, the corrupted ones. Those whose CRC still holds no receiver can tell from a real
    // answer.
    struct Corruption {
        std::size_t frames = 0;
        std::size_t withValidCrc = 0;
    };
    Corruption corruption() const
    {
        Corruption counted;
        for (const auto& [request, answered] : answersTo) {
            const auto usual = std::max_element(answered.begin(), answered.end(),
                [](const auto& left, const auto& right) { return left.second < right.second; });
            for (const auto& [answer, count] : answered) {
                if (answer != usual->first) {
                    counted.frames += count;
                    counted.withValidCrc += crcHolds(answer) ? count : 0;
                }
            }
        }
        return counted;
    }

private:
    bool parse(const std::string& line, LoggedFrame& frame)
    {
        int year = 0;
        int month = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        double second = 0;
        char direction[3] = {};
        int used = 0;
        if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%lf %2s%n", &year, &month, &day, &hour, &minute, &second,
                direction, &used)
            != 7) {
            return false;
        }
        frame.seconds = hour * 3600.0 + minute * 60.0 + second;
        if (frame.seconds + 43'200 < lastSeconds) {
            dayOffset += 86'400;
        }
        lastSeconds = frame.seconds;
        frame.seconds += dayOffset;
        frame.request = std::string(direction) == "RX";
        std::istringstream rest(line.substr(static_cast<std::size_t>(used)));
        std::string word;
        while (rest >> word) {
            if (word.starts_with("(")) {
                std::string more;
                std::getline(rest, more);
                frame.note = word + more;
                break;
            }
            frame.bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
        }
        return true;
    }

    void take(const LoggedFrame& frame)
    {
        if (frame.request) {
            ++requests;
            if (!frame.note.empty()) {
                ++droppedRequests;
                ++dropReasons[frame.note];
                if (droppedExamples.size() < 5) {
                    std::string example;
                    for (const std::uint8_t byte : frame.bytes) {
                        char hex[4];
                        std::snprintf(hex, sizeof hex, "%02X ", byte);
                        example += hex;
                    }
                    droppedExamples.push_back(example + frame.note);
                }
            }
            lastRequest = frame.bytes;
            return;
        }
        ++answers;
        answersWithBadCrc += crcHolds(frame.bytes) ? 0U : 1U;
        ++answersTo[lastRequest][frame.bytes];
    }

    std::string path;
    std::size_t consumed = 0;
    double lastSeconds = 0;
    double dayOffset = 0;
    Bytes lastRequest;
};

// Watches the link of a panel once per main-loop pass: a failed step starts a hold-off (garbage,
// an answer that does not fit) or the wait for a late answer (no answer in time); a recovery is
// the first answer a poll entry takes after a failure.
class LinkWatch {
public:
    template <class Panel, class Entries>
    void pass(const Panel& panel, const Entries& entries)
    {
        const vetla::protocol::LinkState& link = panel.link;
        if (link.holdOff && !wasHoldingOff) {
            ++holdOffs;
            failing = true;
        }
        if (link.lateAnswerUntil != 0 && !wasWaitingForLateAnswer) {
            ++lateAnswerWaits;
            failing = true;
        }
        wasHoldingOff = link.holdOff;
        wasWaitingForLateAnswer = link.lateAnswerUntil != 0;

        // A failure also stamps its entry, but leaves it without an answer.
        vetla::protocol::Microseconds latest = 0;
        for (const auto& entry : entries) {
            if (vetla::gui::holdsResponse(entry)) {
                latest = std::max(latest, entry.receivedAt);
            }
        }
        if (latest > lastAnswerAt) {
            ++answersTaken;
            if (failing) {
                ++recoveries;
                failing = false;
            }
            lastAnswerAt = latest;
        }
    }

    std::size_t failedSteps() const { return holdOffs + lateAnswerWaits; }

    std::size_t holdOffs = 0;
    std::size_t lateAnswerWaits = 0;
    std::size_t recoveries = 0;
    std::size_t answersTaken = 0; // by the poll table
    vetla::protocol::Microseconds lastAnswerAt = 0;

private:
    bool wasHoldingOff = false;
    bool wasWaitingForLateAnswer = false;
    bool failing = false;
};

} // namespace vetla::test
