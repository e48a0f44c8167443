// korvant-sim as a real child process on a pseudo-terminal, checked by an independent Modbus
// master (libmodbus): identification text, a write through a write id read back through the
// read id, ports closed and reopened, a hang-up with the link moving, signals and options.
#include "support/SimulatorProcess.hpp"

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
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each register carries two characters, high byte first: 0x5665 gives "V" then "e". Decoding stops
// at the first zero byte, so a text shorter than 32 characters needs its NUL; without one, all 32
// characters are returned.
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

// korvant-sim, the one built beside these tests, as a child process.
class SimulatorProcess : public vetla::test::SimulatorProcess {
public:
    // Every test starts the simulator binary named by KORVANT_SIM_PATH, with only the options it
    // gives.
    explicit SimulatorProcess(const std::vector<std::string>& options)
        : vetla::test::SimulatorProcess(KORVANT_SIM_PATH, options)
    {
    }
};

// A libmodbus RTU master on a port.
class Master {
public:
    // Master uses 57600 baud, 8N1, unit 1 and a 2 s response time-out. If the context cannot be
    // made or the port will not open, connected stays false and every call below fails without
    // touching the port.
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
    // The port is closed at scope end, so a new Master in a loop reopens it each time.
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
        // The address goes to libmodbus unchanged, as a zero-based protocol address; a short read
        // counts as a failure.
        if (!connected || modbus_read_registers(context, 40004, 16, words.data()) != 16) {
            return std::nullopt;
        }
        return manufacturerText(words);
    }
    std::optional<std::uint16_t> readOne(int address)
    {
        std::uint16_t word = 0;
        // Returns nullopt on any failure, so EXPECT_FALSE on the result checks that the read
        // failed.
        if (!connected || modbus_read_registers(context, address, 1, &word) != 1) {
            return std::nullopt;
        }
        return word;
    }
    bool writeOne(int address, std::uint16_t value)
    {
        // Uses function 16 (write multiple registers) even for one word; success means exactly one
        // register was acknowledged.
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
        // The folder name joins the process id and the test name, so parallel runs and tests do
        // not share a link or a log; leftovers under the same name are removed first.
        folder = std::filesystem::temp_directory_path()
            / ("korvant-sim-test-" + std::to_string(getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Only the path is chosen here; nothing is created at it until a test or the simulator
        // does.
        linkPath = (folder / "port").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::string linkPath;
};

TEST_F(SimProcess, IndependentMasterReadsTheManufacturerAndWritesThroughTheWriteId)
{
    SimulatorProcess simulator({"--link", linkPath, "--log", (folder / "traffic.log").string()});
    ASSERT_FALSE(simulator.ptyPath().empty());
    // The link must be a symlink whose target is the simulator's own pty path.
    EXPECT_EQ(std::filesystem::read_symlink(linkPath).string(), simulator.ptyPath());

    Master master(linkPath);
    ASSERT_TRUE(master.connected);
    EXPECT_EQ(master.manufacturer(), "Vetla Energy");
    // The value written through the write id must read back through the read id.
    EXPECT_TRUE(master.writeOne(40407, 123)); // id 120, the write id of UDCLOW
    EXPECT_EQ(master.readOne(40297), 123);    // id 50, its read id
    EXPECT_EQ(master.readOne(40124), 4);      // device type: solar by default

    std::ifstream log(folder / "traffic.log");
    std::string first;
    std::getline(log, first);
    // The first logged request is the manufacturer read: unit 01, function 03, start 0x9C44 =
    // 40004, count 0x0010 = 16.
    EXPECT_NE(first.find(" RX 01 03 9C 44 00 10 "), std::string::npos) << first;
}

TEST_F(SimProcess, SurvivesThePortBeingClosedAndReopened)
{
    SimulatorProcess simulator({});
    ASSERT_FALSE(simulator.ptyPath().empty());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Master master(simulator.ptyPath());
        ASSERT_TRUE(master.connected);
        EXPECT_EQ(master.manufacturer(), "Vetla Energy");
    }
    // Opening and closing the port three times must not stop the simulator.
    EXPECT_TRUE(simulator.running());
}

TEST_F(SimProcess, HangUpComesBackOnANewPortAndMovesTheLink)
{
    SimulatorProcess simulator({"--link", linkPath, "--type", "82"});
    ASSERT_FALSE(simulator.ptyPath().empty());
    Master before(linkPath);
    ASSERT_TRUE(before.connected);
    // The --type value is read back from the device-type register.
    EXPECT_EQ(before.readOne(40124), 82);

    // The new port's path is the next output line that names one; command replies come there too.
    const std::string secondPort = simulator.ask("hangup", "/", std::chrono::seconds(10));
    ASSERT_FALSE(secondPort.empty());
    EXPECT_EQ(std::filesystem::read_symlink(linkPath).string(), secondPort);
    // The master opened before the hang-up still points at the old port, so its read must fail.
    EXPECT_FALSE(before.readOne(40124)) << "the old port is unplugged";

    Master after(linkPath);
    ASSERT_TRUE(after.connected);
    EXPECT_EQ(after.readOne(40124), 82);
}

TEST_F(SimProcess, KeepsRunningAfterStdinEndsAndStopsCleanlyOnSigterm)
{
    SimulatorProcess simulator({"--link", linkPath});
    ASSERT_FALSE(simulator.ptyPath().empty());
    // With stdin closed and no --exit-on-eof, the simulator must keep answering.
    simulator.closeInput();
    Master master(linkPath);
    EXPECT_EQ(master.manufacturer(), "Vetla Energy") << "still answering after stdin ended";
    EXPECT_EQ(simulator.waitForExit(SIGTERM), 0);
    // After the stop, the symlink at the link path must be gone.
    EXPECT_FALSE(std::filesystem::is_symlink(linkPath)) << "the link goes with the simulator";
}

TEST_F(SimProcess, ExitsOnStdinEndWhenAsked)
{
    SimulatorProcess simulator({"--exit-on-eof"});
    ASSERT_FALSE(simulator.ptyPath().empty());
    simulator.closeInput();
    EXPECT_EQ(simulator.waitForExit(), 0);
}

TEST_F(SimProcess, RefusesUnknownOptionsAndRegularFilesAsLink)
{
    SimulatorProcess unknown({"--bogus"});
    // An unknown option must give exit status 2.
    EXPECT_EQ(unknown.waitForExit(), 2);

    // A regular file stands at the link path, so the simulator must refuse it with status 1 and
    // leave its content untouched.
    std::ofstream(linkPath) << "keep me\n";
    SimulatorProcess overFile({"--link", linkPath});
    EXPECT_EQ(overFile.waitForExit(), 1);
    std::ifstream kept(linkPath);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "keep me");
}

} // namespace
