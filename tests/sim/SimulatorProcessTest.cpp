// korvant-sim as a real child process on a pseudo-terminal, checked by an independent Modbus
// master (libmodbus): identification text, a write through a write id read back through the
// read id, ports closed and reopened, a hang-up with the link moving, signals and options.
#include <gtest/gtest.h>
#include <modbus.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int generousWaitMilliseconds = 10'000;

std::string manufacturerText(const std::array<std::uint16_t, 16>& words)
{
    std::string text;
    for (const std::uint16_t word : words) {
        for (const int shift : {8, 0}) {
            const char character = static_cast<char>((word >> shift) & 0xFF);
            if (character == '\0') {
                return text;
            }
            text.push_back(character);
        }
    }
    return text;
}

// A korvant-sim child with pipes on its stdin and stdout.
class SimulatorProcess {
public:
    explicit SimulatorProcess(const std::vector<std::string>& arguments)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            return;
        }
        processId = fork();
        if (processId == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            close(toChild[0]);
            close(toChild[1]);
            close(fromChild[0]);
            close(fromChild[1]);
            std::vector<char*> argv{const_cast<char*>(KORVANT_SIM_PATH)};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(KORVANT_SIM_PATH, argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        input = toChild[1];
        output = fromChild[0];
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;
    ~SimulatorProcess()
    {
        if (processId > 0 && !exited) {
            kill(processId, SIGKILL);
            waitpid(processId, nullptr, 0);
        }
        if (input >= 0) {
            close(input);
        }
        if (output >= 0) {
            close(output);
        }
    }

    // The next stdout line, or nothing when none comes within the generous wait.
    std::optional<std::string> readLine()
    {
        while (true) {
            const std::size_t end = buffered.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered.substr(0, end);
                buffered.erase(0, end + 1);
                return line;
            }
            pollfd watched{output, POLLIN, 0};
            if (poll(&watched, 1, generousWaitMilliseconds) <= 0) {
                return std::nullopt;
            }
            char chunk[256];
            const ssize_t got = read(output, chunk, sizeof chunk);
            if (got <= 0) {
                return std::nullopt;
            }
            buffered.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // The next line that names a port (the simulator prints command replies on stdout too).
    std::optional<std::string> readPortLine()
    {
        while (auto line = readLine()) {
            if (!line->empty() && line->front() == '/') {
                return line;
            }
        }
        return std::nullopt;
    }

    void sendLine(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(write(input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Exit status after a signal or by itself, waiting generously; -1 when it does not end.
    int waitForExit(int signal = 0)
    {
        if (signal != 0) {
            kill(processId, signal);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(generousWaitMilliseconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(processId, &status, WNOHANG) == processId) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            poll(nullptr, 0, 10);
        }
        return -1;
    }

    bool running()
    {
        int status = 0;
        return waitpid(processId, &status, WNOHANG) == 0;
    }

    void closeInput()
    {
        close(input);
        input = -1;
    }

private:
    pid_t processId = -1;
    int input = -1;
    int output = -1;
    std::string buffered;
    bool exited = false;
};

// A libmodbus RTU master on a port.
class Master {
public:
    explicit Master(const std::string& port)
        : context(modbus_new_rtu(port.c_str(), 57600, 'N', 8, 1))
    {
        if (context != nullptr) {
            modbus_set_slave(context, 1);
            modbus_set_response_timeout(context, 2, 0);
            connected = modbus_connect(context) == 0;
        }
    }
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;
    ~Master()
    {
        if (context != nullptr) {
            modbus_close(context);
            modbus_free(context);
        }
    }

    std::optional<std::string> manufacturer()
    {
        std::array<std::uint16_t, 16> words{};
        if (!connected || modbus_read_registers(context, 40004, 16, words.data()) != 16) {
            return std::nullopt;
        }
        return manufacturerText(words);
    }
    std::optional<std::uint16_t> readOne(int address)
    {
        std::uint16_t word = 0;
        if (!connected || modbus_read_registers(context, address, 1, &word) != 1) {
            return std::nullopt;
        }
        return word;
    }
    bool writeOne(int address, std::uint16_t value)
    {
        return connected && modbus_write_registers(context, address, 1, &value) == 1;
    }

    bool connected = false;

private:
    modbus_t* context;
};

class SimProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path()
            / ("korvant-sim-test-" + std::to_string(getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        linkPath = (folder / "port").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::string linkPath;
};

TEST_F(SimProcess, IndependentMasterReadsTheManufacturerAndWritesThroughTheWriteId)
{
    SimulatorProcess simulator({"--link", linkPath, "--log", (folder / "traffic.log").string()});
    const auto port = simulator.readLine();
    ASSERT_TRUE(port);
    EXPECT_EQ(std::filesystem::read_symlink(linkPath).string(), *port);

    Master master(linkPath);
    ASSERT_TRUE(master.connected);
    EXPECT_EQ(master.manufacturer(), "Vetla Energy");
    EXPECT_TRUE(master.writeOne(40407, 123)); // id 120, the write id of UDCLOW
    EXPECT_EQ(master.readOne(40297), 123);    // id 50, its read id
    EXPECT_EQ(master.readOne(40124), 4);      // device type: solar by default

    std::ifstream log(folder / "traffic.log");
    std::string first;
    std::getline(log, first);
    EXPECT_NE(first.find(" RX 01 03 9C 44 00 10 "), std::string::npos) << first;
}

TEST_F(SimProcess, SurvivesThePortBeingClosedAndReopened)
{
    SimulatorProcess simulator({});
    const auto port = simulator.readLine();
    ASSERT_TRUE(port);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Master master(*port);
        ASSERT_TRUE(master.connected);
        EXPECT_EQ(master.manufacturer(), "Vetla Energy");
    }
    EXPECT_TRUE(simulator.running());
}

TEST_F(SimProcess, HangUpComesBackOnANewPortAndMovesTheLink)
{
    SimulatorProcess simulator({"--link", linkPath, "--type", "82"});
    const auto firstPort = simulator.readLine();
    ASSERT_TRUE(firstPort);
    Master before(linkPath);
    ASSERT_TRUE(before.connected);
    EXPECT_EQ(before.readOne(40124), 82);

    simulator.sendLine("hangup");
    const auto secondPort = simulator.readPortLine();
    ASSERT_TRUE(secondPort);
    EXPECT_EQ(std::filesystem::read_symlink(linkPath).string(), *secondPort);
    EXPECT_FALSE(before.readOne(40124)) << "the old port is unplugged";

    Master after(linkPath);
    ASSERT_TRUE(after.connected);
    EXPECT_EQ(after.readOne(40124), 82);
}

TEST_F(SimProcess, KeepsRunningAfterStdinEndsAndStopsCleanlyOnSigterm)
{
    SimulatorProcess simulator({"--link", linkPath});
    ASSERT_TRUE(simulator.readLine());
    simulator.closeInput();
    Master master(linkPath);
    EXPECT_EQ(master.manufacturer(), "Vetla Energy") << "still answering after stdin ended";
    EXPECT_EQ(simulator.waitForExit(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(linkPath)) << "the link goes with the simulator";
}

TEST_F(SimProcess, ExitsOnStdinEndWhenAsked)
{
    SimulatorProcess simulator({"--exit-on-eof"});
    ASSERT_TRUE(simulator.readLine());
    simulator.closeInput();
    EXPECT_EQ(simulator.waitForExit(), 0);
}

TEST_F(SimProcess, RefusesUnknownOptionsAndRegularFilesAsLink)
{
    SimulatorProcess unknown({"--bogus"});
    EXPECT_EQ(unknown.waitForExit(), 2);

    std::ofstream(linkPath) << "keep me\n";
    SimulatorProcess overFile({"--link", linkPath});
    EXPECT_EQ(overFile.waitForExit(), 1);
    std::ifstream kept(linkPath);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "keep me");
}

} // namespace
