// The simulator's frame log read back as the requests the program sent, each with the answer
// logged right after it, and the register inputs of a parameter page: what the end-to-end
// tests of the parameter pages and the parameter sets check the wire against.
#pragma once

#include "support/FileTestSupport.hpp"

#include "gui/editors/EditorSet.hpp"
#include "gui/editors/RegisterInput.hpp"
#include "protocol/Registers.hpp"

#include <cctype>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace vetla::test {

// One frame of the simulator's log: a request it received, or an answer it sent.
struct Frame {
    bool isRequest = false;
    std::vector<std::uint8_t> bytes;
};

// The frames of every complete line, oldest first. A line is "date time RX|TX bytes", with a
// note in brackets after the bytes of a request that got no answer.
inline std::vector<Frame> loggedFrames(const std::string& path)
{
    const std::string text = vetla::test::fileBytes(path).value_or("");
    std::vector<Frame> frames;
    std::size_t start = 0;
    // A last line without its line end is still being written.
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        std::istringstream words(text.substr(start, end - start));
        start = end + 1;
        std::string date;
        std::string time;
        std::string direction;
        words >> date >> time >> direction;
        Frame frame{direction == "RX", {}};
        std::string word;
        while (words >> word && word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0]))
            && std::isxdigit(static_cast<unsigned char>(word[1]))) {
            frame.bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// A request of the program with the answer logged right after it, if any.
struct Exchange {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> answer;

    bool isRead() const { return request.size() == 8 && request[1] == 0x03; }
    bool isWrite() const { return request.size() == 11 && request[1] == 0x10; }
    int registerId() const
    {
        return vetla::protocol::registerIdOfAddress(static_cast<std::uint16_t>(request[2] << 8 | request[3]));
    }
    std::uint16_t writtenWord() const { return static_cast<std::uint16_t>(request[7] << 8 | request[8]); }
    // The word of a one-register read's answer (address, 0x03, 2, high, low, CRC).
    std::optional<std::uint16_t> readWord() const
    {
        if (answer.size() != 7 || answer[1] != 0x03) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(answer[3] << 8 | answer[4]);
    }
    bool acknowledged() const { return answer.size() == 8 && answer[1] == 0x10; }
    bool answeredWithException() const { return answer.size() >= 2 && answer[1] == (0x10 | 0x80); }
};

inline std::vector<Exchange> loggedExchanges(const std::string& path)
{
    const std::vector<Frame> frames = loggedFrames(path);
    std::vector<Exchange> exchanges;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        if (!frames[index].isRequest) {
            continue;
        }
        Exchange exchange{frames[index].bytes, {}};
        if (index + 1 < frames.size() && !frames[index + 1].isRequest) {
            exchange.answer = frames[index + 1].bytes;
        }
        exchanges.push_back(std::move(exchange));
    }
    return exchanges;
}

// Every input of a page, in the order of its editor set, the points of a curve first to last.
template <class Page>
std::vector<vetla::gui::RegisterInput*> inputsOf(const Page& page)
{
    std::vector<vetla::gui::RegisterInput*> inputs;
    for (const vetla::gui::EditorRef& editor : page.editors()) {
        std::visit(
            [&](auto* container) {
                if constexpr (std::is_same_v<decltype(container), vetla::gui::WriteSingle*>) {
                    inputs.push_back(container->input.get());
                } else {
                    for (const auto& point : container->points) {
                        inputs.push_back(point.get());
                    }
                }
            },
            editor);
    }
    return inputs;
}

} // namespace vetla::test
