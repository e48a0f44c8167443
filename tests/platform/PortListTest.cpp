// The port picker's list: a fake /dev and /sys tree with adapters, built-in ports with and
// without a UART behind them, and simulator links to real pseudo-terminals (live and dead).
#include "platform/PortList.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vetla::platform::SerialPortEntry;

// A pseudo-terminal pair, open for the test's life; the slave's path stands in for a device.
struct PseudoTerminal {
    // Opens a pseudo-terminal pair; if openpty fails, both descriptors stay -1 and path stays
    // empty, which the first test checks before it builds any links.
    PseudoTerminal()
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
        }
    }
    ~PseudoTerminal()
    {
        ::close(master);
        ::close(slave);
    }
    // Copying is deleted so that no two objects close the same descriptors.
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    int master = -1;
    int slave = -1;
    std::string path;
};

// Builds a fake /dev and /sys tree under a temporary folder whose name carries the process ID, so
// parallel runs do not share it; places points listSerialPorts at this tree instead of the real
// one.
class PortList : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("korvant-ports-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "dev/serial/by-id");
        fs::create_directories(root / "tmp");
        // The sys folder is only created by builtIn, so a test that adds no built-in port has no
        // /sys tree at all.
        places.dev = (root / "dev").string();
        places.sys = (root / "sys").string();
        places.simulatorFolders = {(root / "tmp").string()};
    }
    void TearDown() override { fs::remove_all(root); }

    // A device node stand-in: a link to a real pseudo-terminal, as the kernel's node would be.
    void device(const std::string& name) const { fs::create_symlink(terminal.path, root / "dev" / name); }
    // Writes the UART type the kernel reports for a built-in port; type 0, the placeholder, keeps
    // ttyS1 off the list while type 4 keeps ttyS0 and ttyS3 on it.
    void builtIn(const std::string& name, int uartType) const
    {
        device(name);
        fs::create_directories(root / "sys/class/tty" / name);
        std::ofstream(root / "sys/class/tty" / name / "type") << uartType << "\n";
    }

    fs::path root;
    vetla::platform::PortListPlaces places;
    PseudoTerminal terminal;
};

// Expected order: adapters with the flag true, numbered by value (ttyUSB2 before ttyUSB10), then
// built-in ports with COM numbered one up (ttyS3 is COM4), then only the exact live simulator
// link; the suffixed, dead and foreign links are left out.
TEST_F(PortList, AdaptersByNameThenRealBuiltInPortsThenLiveSimulatorLinks)
{
    ASSERT_FALSE(terminal.path.empty());
    device("ttyUSB10");
    device("ttyUSB2");
    device("ttyACM0");
    device("ttyUSB");    // no number: not a port
    device("ttyUSBx");   // nor this
    device("ttyprintk"); // not serial at all
    // The relative by-id link resolves to ttyUSB2, which gives that adapter its vendor name
    // instead of the generic one.
    fs::create_symlink("../../ttyUSB2", root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    builtIn("ttyS0", 4); // a 16550A
    builtIn("ttyS1", 0); // the kernel's placeholder without a UART
    builtIn("ttyS3", 4);
    device("ttyS2"); // no /sys entry: not known to be real
    fs::create_symlink(terminal.path, root / "tmp/korvant-sim-port");
    fs::create_symlink(terminal.path, root / "tmp/korvant-sim-port.korvant-sim-99"); // being replaced
    fs::create_symlink("/dev/pts/999999", root / "tmp/korvant-sim-dead");            // simulator gone
    fs::create_symlink(terminal.path, root / "tmp/other-link");

    const std::string dev = places.dev + "/";
    const std::string tmp = places.simulatorFolders.front() + "/";
    const std::vector<SerialPortEntry> expected = {
        {dev + "ttyACM0", "USB serial adapter (ttyACM0)", true},
        {dev + "ttyUSB2", "FTDI FT232R USB UART A50285BI (ttyUSB2)", true},
        {dev + "ttyUSB10", "USB serial adapter (ttyUSB10)", true},
        {dev + "ttyS0", "Built-in serial port COM1 (ttyS0)", false},
        {dev + "ttyS3", "Built-in serial port COM4 (ttyS3)", false},
        {tmp + "korvant-sim-port", "Simulated converter (korvant-sim-port)", false},
    };
    EXPECT_EQ(vetla::platform::listSerialPorts(places), expected);
    // With a non-empty list, the first entry is proposed in place of the default.
    EXPECT_EQ(vetla::platform::proposedPort(expected, "COM1"), dev + "ttyACM0");
}

TEST_F(PortList, AnEmptyMachineListsNothingAndProposesTheDefault)
{
    const auto ports = vetla::platform::listSerialPorts(places);
    EXPECT_TRUE(ports.empty());
    EXPECT_EQ(vetla::platform::proposedPort(ports, "COM1"), "COM1");
    // Folders that do not exist still yield an empty list rather than an error.
    places.dev = (root / "missing").string();
    places.simulatorFolders = {(root / "missing").string()};
    EXPECT_TRUE(vetla::platform::listSerialPorts(places).empty());
}

// Worked cases: the leading "usb-" or "pci-" and the trailing "-ifNN" and "-portN" are dropped and
// each underscore becomes a space, so a double underscore gives two spaces.
TEST(PortListNames, AdapterNamesFromByIdLinks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FTDI FT232R USB UART A50285BI"},
        {"usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0",
            "Silicon Labs CP2102 USB to UART Bridge Controller 0001"},
        {"usb-1a86_USB_Serial-if00-port0", "1a86 USB Serial"},
        {"usb-Arduino__www.arduino.cc__0043_7523-if00", "Arduino  www.arduino.cc  0043 7523"},
        {"pci-WCH_PCIe_Serial-if02", "WCH PCIe Serial"},
        {"plain", "plain"},
    };
    for (const auto& [byId, name] : cases) {
        EXPECT_EQ(vetla::platform::adapterNameOf(byId), name) << byId;
    }
}

// The system's device name picks the label: VCP, USBSER and Silabser count as USB adapters with
// the flag true, Serial as a built-in port, and anything else keeps the bare COM name.
TEST(PortListNames, WindowsPortsFromTheSystemsList)
{
    const std::vector<std::pair<std::pair<const char*, const char*>, SerialPortEntry>> cases = {
        {{"COM5", "\\Device\\VCP0"}, {"COM5", "COM5 - USB serial adapter", true}},
        {{"COM7", "\\Device\\USBSER000"}, {"COM7", "COM7 - USB serial adapter", true}},
        {{"COM3", "\\Device\\Silabser0"}, {"COM3", "COM3 - USB serial adapter", true}},
        {{"COM1", "\\Device\\Serial0"}, {"COM1", "COM1 - built-in serial port", false}},
        {{"COM9", "\\Device\\Something"}, {"COM9", "COM9", false}},
    };
    for (const auto& [names, entry] : cases) {
        EXPECT_EQ(vetla::platform::windowsPortEntry(names.first, names.second), entry) << names.second;
    }
}

} // namespace
