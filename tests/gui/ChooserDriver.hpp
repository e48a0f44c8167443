// Runs ChooseFile.sh beside a call that opens the save dialog, so a test goes through the
// real dialog: start the driver, make the call (which returns once the dialog is answered),
// then wait for the driver's exit status.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace vetla::test {

class ChooserDriver {
public:
    // answer: "keep-name <folder>", "type <path>" or "cancel", as ChooseFile.sh takes them,
    // optionally after "--title" and the title the dialog must have.
    explicit ChooserDriver(std::vector<std::string> answer)
    {
        std::vector<std::string> words{KORVANT_CHOOSE_FILE_SCRIPT};
        words.insert(words.end(), answer.begin(), answer.end());
        std::vector<char*> arguments;
        for (std::string& word : words) {
            arguments.push_back(word.data());
        }
        arguments.push_back(nullptr);
        started = posix_spawn(&process, arguments[0], nullptr, nullptr, arguments.data(), environ) == 0;
    }
    ~ChooserDriver() { finish(); }
    ChooserDriver(const ChooserDriver&) = delete;
    ChooserDriver& operator=(const ChooserDriver&) = delete;

    // The driver's exit status: 0 when it answered the dialog and saw it close.
    int finish()
    {
        if (started) {
            started = false;
            int status = 0;
            waitpid(process, &status, 0);
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exitStatus;
    }

private:
    pid_t process = 0;
    bool started = false;
    int exitStatus = -1;
};

} // namespace vetla::test
