// What each system opens for a typed port name: "COMn" maps on both, anything else is opened as
// typed. Both mappings in one table, so a change to what counts as "COMn" shows on both sides.
#include "platform/PortNames.hpp"
#include "platform/PosixUart.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct NameCase {
    const char* typed;
    const char* posixPath;
    const char* windowsName;
};

TEST(PortNames, ComNamesMapToEachSystemsSerialDevices)
{
    const NameCase cases[] = {
        {"COM1", "/dev/ttyS0", "COM1"},
        {"COM2", "/dev/ttyS1", "COM2"},
        {"COM9", "/dev/ttyS8", "COM9"}, // the last DOS name
        {"COM10", "/dev/ttyS9", "\\\\.\\COM10"},
        {"COM12", "/dev/ttyS11", "\\\\.\\COM12"},
        {"COM256", "/dev/ttyS255", "\\\\.\\COM256"},
        {"COM999999999", "/dev/ttyS999999998", "\\\\.\\COM999999999"},
        {"COM0", "COM0", "COM0"},
        {"COM01", "COM01", "COM01"},
        {"COM010", "COM010", "COM010"},
        {"COM", "COM", "COM"},
        {"COM1x", "COM1x", "COM1x"},
        {"COM1 ", "COM1 ", "COM1 "},
        {"COM-1", "COM-1", "COM-1"},
        {"com1", "com1", "com1"},
        {"com12", "com12", "com12"},
        {" COM1", " COM1", " COM1"},
        {"COM1234567890", "COM1234567890", "COM1234567890"},
        {"\\\\.\\COM12", "\\\\.\\COM12", "\\\\.\\COM12"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", "", ""},
        {nullptr, "", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.typed == nullptr ? "(null)" : row.typed);
        EXPECT_EQ(vetla::posix::devicePathOf(row.typed), row.posixPath);
        EXPECT_EQ(vetla::platform::windowsDeviceNameOf(row.typed), row.windowsName);
    }
}

} // namespace

namespace {

TEST(PortNames, ABareNameOfADeviceMeansThatDevice)
{
    namespace fs = std::filesystem;
    const fs::path devices = fs::temp_directory_path() / ("korvant-dev-" + std::to_string(::getpid()));
    fs::create_directories(devices / "serial");
    std::ofstream(devices / "ttyUSB0") << "";
    std::ofstream(devices / "COM1") << "";
    const std::string dev = devices.string();
    const std::pair<const char*, std::string> cases[] = {
        {"ttyUSB0", dev + "/ttyUSB0"},
        {"ttyUSB1", "ttyUSB1"}, // no such device: as typed, and the open says so
        {"serial", "serial"},   // a folder is no device
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"./ttyUSB0", "./ttyUSB0"},
        {"COM1", "COM1"}, // the port's own rule, even with a file of that name
        {"", ""},
        {"..", ".."},
    };
    for (const auto& [typed, opened] : cases) {
        EXPECT_EQ(vetla::platform::openedPortName(typed, dev), opened) << typed;
    }
    fs::remove_all(devices);
}

} // namespace
