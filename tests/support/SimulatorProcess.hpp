// korvant-sim as a child process, for the simulator's own tests, the end-to-end tests and the
// benchmarks: its first output line is the path of its pseudo-terminal, and lines written to
// its standard input are commands, some of which it answers on its standard output. Free of
// FLTK and of GoogleTest, so that a benchmark can use it as well as a test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vetla::test {

class SimulatorProcess {
public:
    using Clock = std::chrono::steady_clock;

    // Starts `program` with the options and waits for its pseudo-terminal's path; ptyPath() is
    // empty when it could not be started or named none.
    SimulatorProcess(const std::string& program, const std::vector<std::string>& options)
    {
        std::array<int, 2> input{-1, -1};
        std::array<int, 2> output{-1, -1};
        if (pipe2(input.data(), O_CLOEXEC) != 0 || pipe2(output.data(), O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> words{program};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> arguments;
        for (std::string& word : words) {
            arguments.push_back(word.data());
        }
        arguments.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const int spawned = posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        commands = input[1];
        replies = output[0];
        if (spawned != 0) {
            pid = -1;
            return;
        }
        path = readLine(std::chrono::seconds(10));
        // From here on its output is only drained, so that it can never block on a full pipe.
        fcntl(replies, F_SETFL, fcntl(replies, F_GETFL) | O_NONBLOCK);
    }

    ~SimulatorProcess()
    {
        closeInput();
        if (pid > 0 && !exited) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (replies != -1) {
            ::close(replies);
        }
    }

    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    const std::string& ptyPath() const { return path; }

    // Writes one command line; false when it could not be written whole.
    bool command(std::string_view line) const
    {
        const std::string text = std::string(line) + "\n";
        return ::write(commands, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Ends its standard input, as a closed pipe does.
    void closeInput()
    {
        if (commands != -1) {
            ::close(commands);
            commands = -1;
        }
    }

    // Throws away whatever it has printed so far.
    void drain() const
    {
        std::array<char, 256> buffer{};
        while (::read(replies, buffer.data(), buffer.size()) > 0) { }
    }

    // Sends a control line and returns the first line of output that starts with `prefix`
    // ("status:" for "status"), skipping any other; empty when none comes within `bound` or the
    // line could not be sent.
    std::string ask(
        std::string_view line, std::string_view prefix, Clock::duration bound = std::chrono::seconds(5)) const
    {
        drain();
        if (!command(line)) {
            return {};
        }
        const auto end = Clock::now() + bound;
        while (Clock::now() < end) {
            std::string reply = readLine(end - Clock::now());
            if (reply.starts_with(prefix)) {
                return reply;
            }
        }
        return {};
    }

    // Sends a command and waits for its reply, so that the command has taken effect before the
    // caller goes on; false when none came.
    bool commandAndAwait(
        std::string_view line, std::string_view reply, Clock::duration bound = std::chrono::seconds(5)) const
    {
        return !ask(line, reply, bound).empty();
    }

    bool running() { return pid > 0 && !ended(); }

    // Its exit status once it has ended, by itself or after `signal` (0: none is sent); 128 plus
    // the signal's number when a signal ended it; -1 when it did not end within `bound`.
    int waitForExit(int signal = 0, Clock::duration bound = std::chrono::seconds(10))
    {
        if (pid <= 0) {
            return -1;
        }
        if (signal != 0 && !ended()) {
            kill(pid, signal);
        }
        const auto end = Clock::now() + bound;
        while (!ended()) {
            if (Clock::now() >= end) {
                return -1;
            }
            poll(nullptr, 0, 10);
        }
        return exitStatus;
    }

private:
    // Whether it has ended, collecting its exit status the first time.
    bool ended()
    {
        int status = 0;
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited;
    }

    std::string readLine(Clock::duration bound) const
    {
        const auto end = Clock::now() + bound;
        std::string line;
        while (Clock::now() < end) {
            pollfd waiting{replies, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0) {
                continue;
            }
            char character = 0;
            if (::read(replies, &character, 1) != 1) {
                break;
            }
            if (character == '\n') {
                return line;
            }
            line.push_back(character);
        }
        return {};
    }

    pid_t pid = -1;
    int commands = -1;
    int replies = -1;
    std::string path;
    bool exited = false;
    int exitStatus = -1;
};

} // namespace vetla::test
