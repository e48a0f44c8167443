// Another program holding a port open with no lock of any kind, as a Modbus poller does: a
// process of its own (sleep) with the port as its standard input, until it is ended. It also
// inherits every descriptor the test holds without close-on-exec, as a real program started
// beside it might.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

extern char** environ;

namespace vetla::test {

class OtherProgram {
public:
    explicit OtherProgram(const std::string& port)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK, 0);
        std::array<char*, 3> arguments{const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
        // Returns once the program runs, so the port is open by then.
        if (posix_spawnp(&pid, "sleep", &actions, nullptr, arguments.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~OtherProgram() { end(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool running() const { return pid > 0; }

    // Once the process has been reaped its descriptors are closed.
    void end()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
        }
    }

private:
    pid_t pid = -1;
};

} // namespace vetla::test
