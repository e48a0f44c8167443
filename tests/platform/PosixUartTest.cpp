// The POSIX serial port over real pseudo-terminals: the test holds the master side and plays the
// device, the Uart opens the slave side as if it were a serial port.
#include "platform/PosixUart.hpp"
#include "platform/PosixLineSettings.hpp"
#include "platform/UartErrors.hpp"
#include "support/OtherProgram.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <span>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using vetla::posix::Uart;
namespace uartError = vetla::platform::uartError;

using vetla::platform::baud57600;
using vetla::platform::eightDataBits;
using vetla::platform::noParity;
using vetla::platform::oneStopBit;

// A pseudo-terminal whose slave side stands in for the serial port. Only the Uart holds the
// slave open, so closing the master is a hang-up as a pulled USB adapter would make it.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        int slave = -1;
        std::array<char, 128> name{};
        if (::openpty(&master, &slave, name.data(), nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        slavePath = name.data();
        ::close(slave);
    }
    ~PseudoTerminal() { closeMaster(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    void closeMaster()
    {
        if (master != -1) {
            ::close(master);
            master = -1;
        }
    }

    Uart open() const { return Uart::create(slavePath.c_str(), baud57600, noParity, eightDataBits, oneStopBit); }

    void send(const std::vector<std::uint8_t>& bytes) const
    {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Whatever the Uart wrote, up to `count` bytes, waiting at most a few seconds for them.
    std::vector<std::uint8_t> receive(std::size_t count) const
    {
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < count) {
            pollfd watched{master, POLLIN, 0};
            if (::poll(&watched, 1, 5000) != 1) {
                break;
            }
            std::array<std::uint8_t, 512> chunk{};
            const ssize_t got = ::read(master, chunk.data(), std::min(chunk.size(), count - bytes.size()));
            if (got <= 0) {
                break;
            }
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        }
        return bytes;
    }

    int master = -1;
    std::string slavePath;
};

// The next byte from the Uart: the pty moves bytes to the slave asynchronously, so an empty read
// is retried after waiting (bounded) for the slave to become readable.
std::optional<std::uint8_t> nextByte(Uart& uart)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (const auto byte = uart.read()) {
            return byte;
        }
        if (!uart.isOpen()) {
            return std::nullopt;
        }
        pollfd watched{uart.handle, POLLIN, 0};
        ::poll(&watched, 1, 100);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> everyByteValue()
{
    std::vector<std::uint8_t> bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

TEST(PosixUart, CarriesEveryByteValueBothWaysUnchanged)
{
    // All 256 values: a cooked line would turn 0x0A into 0x0D 0x0A, swallow 0x11/0x13 as flow
    // control, or raise a signal on 0x03.
    const PseudoTerminal terminal;
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    EXPECT_EQ(uart.error, uartError::none);

    const auto bytes = everyByteValue();
    for (const auto byte : bytes) {
        ASSERT_TRUE(uart.write(byte)) << int{byte};
    }
    EXPECT_EQ(terminal.receive(bytes.size()), bytes);

    terminal.send(bytes);
    std::vector<std::uint8_t> received;
    while (const auto byte = nextByte(uart)) {
        received.push_back(*byte);
        if (received.size() == bytes.size()) {
            break;
        }
    }
    EXPECT_EQ(received, bytes);
    EXPECT_TRUE(uart.isOpen());
}

TEST(PosixUart, ReadWithNothingWaitingReturnsNoByteAndStaysOpen)
{
    const PseudoTerminal terminal;
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(uart.read(), std::nullopt);
    }
    EXPECT_TRUE(uart.isOpen());
    EXPECT_EQ(uart.error, uartError::none);
}

constexpr tcflag_t softwareFlowControl = IXON | IXOFF | IXANY;

// Settings unlike the Uart's in every field it sets: cooked at 2400 baud with both kinds of
// flow control, as another program might have left the line. Set through the master side,
// which sets the slave's.
termios foreignSettings(const PseudoTerminal& terminal)
{
    termios settings{};
    EXPECT_EQ(::tcgetattr(terminal.master, &settings), 0);
    settings.c_iflag |= softwareFlowControl | ICRNL;
    settings.c_cflag |= CRTSCTS | CSTOPB | HUPCL;
    settings.c_lflag |= ICANON | ECHO | ISIG;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 7;
    ::cfsetispeed(&settings, B2400);
    ::cfsetospeed(&settings, B2400);
    EXPECT_EQ(::tcsetattr(terminal.master, TCSANOW, &settings), 0);
    EXPECT_EQ(::tcgetattr(terminal.master, &settings), 0); // as the driver keeps them
    return settings;
}

TEST(PosixUart, OpensTheLineRawAtTheAskedRateWithoutFlowControl)
{
    const PseudoTerminal terminal;
    foreignSettings(terminal);
    Uart uart = Uart::create(terminal.slavePath.c_str(), 12, noParity, eightDataBits, oneStopBit);
    ASSERT_TRUE(uart.isOpen());
    termios settings{};
    ASSERT_EQ(::tcgetattr(uart.handle, &settings), 0);
    EXPECT_EQ(::cfgetospeed(&settings), B9600);
    EXPECT_EQ(::cfgetispeed(&settings), B9600);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(settings.c_iflag & softwareFlowControl, 0u);
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(settings.c_cc[VMIN], 0);
    EXPECT_EQ(settings.c_cc[VTIME], 0);
}

bool sameSettings(const termios& left, const termios& right)
{
    return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag && left.c_cflag == right.c_cflag
        && left.c_lflag == right.c_lflag && std::equal(std::begin(left.c_cc), std::end(left.c_cc), right.c_cc)
        && ::cfgetispeed(&left) == ::cfgetispeed(&right) && ::cfgetospeed(&left) == ::cfgetospeed(&right);
}

TEST(PosixUart, PutsTheLineSettingsFoundAtOpenBackWhenItCloses)
{
    // Every way an open Uart lets go of its port.
    const std::pair<const char*, void (*)(Uart &&)> endings[] = {
        {"close", [](Uart&& uart) { uart.close(); }},
        {"destructor", [](Uart&& uart) { const Uart ending = std::move(uart); }},
        {"replaced by another port", [](Uart&& uart) { uart = Uart(); }},
    };
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        const PseudoTerminal terminal;
        const termios before = foreignSettings(terminal);
        Uart uart = terminal.open();
        ASSERT_TRUE(uart.isOpen());
        termios during{};
        ASSERT_EQ(::tcgetattr(terminal.master, &during), 0);
        EXPECT_FALSE(sameSettings(during, before)) << "the open changed nothing, so the test shows nothing";

        end(std::move(uart));
        termios after{};
        ASSERT_EQ(::tcgetattr(terminal.master, &after), 0);
        EXPECT_TRUE(sameSettings(after, before));
    }
}

TEST(PosixUart, InputWaitingFromBeforeTheOpenIsDiscarded)
{
    const PseudoTerminal terminal;
    // A raw line, so the stale bytes are readable as they arrive, not held back as an
    // unfinished line of text.
    termios raw{};
    ASSERT_EQ(::tcgetattr(terminal.master, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(terminal.master, TCSANOW, &raw), 0);
    terminal.send({0x01, 0x03, 0x20, 0x4B, 0x56, 0x2D, 0x33, 0x30, 0x30, 0x30});
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    terminal.send({0x7E});
    EXPECT_EQ(nextByte(uart), std::optional<std::uint8_t>{0x7E});
}

TEST(PosixUart, DiscardInputDropsWhatHasArrivedAndNothingLater)
{
    const PseudoTerminal terminal;
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    terminal.send({0x11, 0x22, 0x33});
    pollfd watched{uart.handle, POLLIN, 0};
    ASSERT_EQ(::poll(&watched, 1, 5000), 1) << "the bytes never arrived";
    uart.discardInput();
    EXPECT_TRUE(uart.isOpen());
    terminal.send({0x44});
    EXPECT_EQ(nextByte(uart), std::optional<std::uint8_t>{0x44});

    uart.close();
    uart.discardInput();
    EXPECT_FALSE(uart.isOpen());
    EXPECT_EQ(uart.error, uartError::none);
}

struct LineCase {
    std::uint8_t baud;
    std::uint8_t parity;
    std::uint8_t dataBits;
    std::uint8_t stopBits;
    speed_t speed;
    tcflag_t characterSize;
    tcflag_t parityFlags; // PARENB and PARODD as expected
    bool twoStopBits;
};

TEST(PosixLineSettings, ReplaceRateDataBitsParityAndStopBits)
{
    // The starting settings have every one of those fields set the other way.
    termios opposite{};
    opposite.c_iflag = IXON | IXOFF | IXANY;
    opposite.c_cflag = CS8 | PARENB | PARODD | CSTOPB | HUPCL | CRTSCTS;
    opposite.c_lflag = ICANON | ECHO | ISIG;
    opposite.c_cc[VMIN] = 1;
    opposite.c_cc[VTIME] = 5;
    const LineCase cases[] = {
        {baud57600, noParity, eightDataBits, oneStopBit, B57600, CS8, 0, false},
        {12, 0, 2, 1, B9600, CS7, PARENB, true},
        {2, 1, 0, 0, B110, CS5, PARENB | PARODD, false},
        {16, 255, 1, 1, B115200, CS6, 0, true},
        {6, 0, 3, 0, B300, CS8, PARENB, false},
    };
    for (const auto& line : cases) {
        SCOPED_TRACE(::testing::Message() << "baud index " << int{line.baud} << " parity " << int{line.parity});
        termios settings = opposite;
        vetla::posix::applyLineSettings(settings, line.baud, line.parity, line.dataBits, line.stopBits);
        EXPECT_EQ(::cfgetospeed(&settings), line.speed);
        EXPECT_EQ(::cfgetispeed(&settings), line.speed);
        EXPECT_EQ(settings.c_cflag & CSIZE, line.characterSize);
        EXPECT_EQ(settings.c_cflag & (PARENB | PARODD), line.parityFlags);
        EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, line.twoStopBits);
        EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
        EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(settings.c_iflag & softwareFlowControl, 0u);
        EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(settings.c_cc[VMIN], 0);
        EXPECT_EQ(settings.c_cc[VTIME], 0);
    }
}

struct CreateCase {
    const char* what;
    bool realPort; // the pseudo-terminal, else a name that does not exist
    std::uint8_t baud;
    std::uint8_t dataBits;
    std::uint8_t stopBits;
    std::uint8_t error;
};

TEST(PosixUart, ChecksLineSettingsBeforeOpeningInOrder)
{
    const CreateCase cases[] = {
        {"57600 8N1", true, baud57600, eightDataBits, oneStopBit, uartError::none},
        {"index 9 is a gap", true, 9, 3, 0, uartError::invalidBaudrate},
        {"index 0", true, 0, 3, 0, uartError::invalidBaudrate},
        {"index 1", true, 1, 3, 0, uartError::invalidBaudrate},
        {"index 2 is the lowest", true, 2, 3, 0, uartError::none},
        {"index 16 is the highest", true, 16, 3, 0, uartError::none},
        {"index 17", true, 17, 3, 0, uartError::invalidBaudrate},
        {"index 255", true, 255, 3, 0, uartError::invalidBaudrate},
        {"baud before data bits", true, 9, 4, 2, uartError::invalidBaudrate},
        {"data-bits code 4", true, 15, 4, 0, uartError::invalidDataBits},
        {"data-bits code 4 before the open", false, 15, 4, 0, uartError::invalidDataBits},
        {"data bits before stop bits", false, 15, 4, 2, uartError::invalidDataBits},
        {"data-bits code 0", true, 15, 0, 0, uartError::none},
        {"stop-bits code 2", true, 15, 3, 2, uartError::invalidStopBits},
        {"stop-bits code 2 before the open", false, 15, 3, 2, uartError::invalidStopBits},
        {"stop-bits code 1", true, 15, 3, 1, uartError::none},
        {"no such port", false, 15, 3, 0, uartError::couldNotOpenDevice},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const PseudoTerminal terminal;
        const std::string port = row.realPort ? terminal.slavePath : "/dev/korvant-no-such-port";
        const Uart uart = Uart::create(port.c_str(), row.baud, noParity, row.dataBits, row.stopBits);
        EXPECT_EQ(uart.error, row.error);
        EXPECT_EQ(uart.isOpen(), row.error == uartError::none);
        if (row.error != uartError::none) {
            EXPECT_EQ(uart.handle, -1);
        }
    }
}

TEST(PosixUart, RefusesWhatIsNotATerminalAndLeavesNothingOpen)
{
    const auto file = std::filesystem::temp_directory_path() / ("korvant-not-a-port-" + std::to_string(::getpid()));
    std::FILE* created = std::fopen(file.c_str(), "w");
    ASSERT_NE(created, nullptr);
    std::fclose(created);

    const Uart uart = Uart::create(file.c_str(), baud57600, noParity, eightDataBits, oneStopBit);
    EXPECT_EQ(uart.error, uartError::couldNotGetCommState);
    EXPECT_EQ(uart.handle, -1);
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    // /dev/null is held open by every shell: it is refused as no terminal, not as in use.
    const Uart null = Uart::create("/dev/null", baud57600, noParity, eightDataBits, oneStopBit);
    EXPECT_EQ(null.error, uartError::couldNotGetCommState);
    EXPECT_EQ(null.handle, -1);
    std::filesystem::remove(file);
}

// The tty's own exclusive flag, read through a descriptor of the test's (root passes TIOCEXCL).
bool exclusive(const PseudoTerminal& terminal)
{
    const int probe = ::open(terminal.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int flag = 0;
    EXPECT_EQ(::ioctl(probe, TIOCGEXCL, &flag), 0);
    ::close(probe);
    return flag != 0;
}

TEST(PosixUart, SecondOpenOfAHeldPortIsRefusedUntilItIsClosed)
{
    // The tests run as root, which TIOCEXCL does not stop: this proves the flock.
    const PseudoTerminal terminal;
    Uart first = terminal.open();
    ASSERT_TRUE(first.isOpen());

    const Uart second = terminal.open();
    EXPECT_EQ(second.error, uartError::couldNotOpenDevice);
    EXPECT_EQ(second.handle, -1);
    EXPECT_TRUE(exclusive(terminal)) << "the refused open released the holder's exclusive flag";

    EXPECT_TRUE(first.write(0x42));
    EXPECT_EQ(terminal.receive(1), std::vector<std::uint8_t>{0x42});

    first.close();
    const Uart third = terminal.open();
    EXPECT_TRUE(third.isOpen());
}

TEST(PosixUart, APortThatAnotherProgramHoldsIsRefusedUntilItLetsGo)
{
    const PseudoTerminal terminal;
    const auto link = std::filesystem::temp_directory_path() / ("korvant-port-link-" + std::to_string(::getpid()));
    std::filesystem::remove(link);
    std::filesystem::create_symlink(terminal.slavePath, link);
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal.master, &before), 0);

    // It holds the port only: the test's master side stays out of it.
    ASSERT_EQ(::fcntl(terminal.master, F_SETFD, FD_CLOEXEC), 0);
    vetla::test::OtherProgram other(terminal.slavePath);
    EXPECT_TRUE(other.running()) << "could not start the other program";
    for (const std::string& port : {terminal.slavePath, link.string()}) {
        SCOPED_TRACE(port);
        const Uart refused = Uart::create(port.c_str(), baud57600, noParity, eightDataBits, oneStopBit);
        EXPECT_EQ(refused.error, uartError::couldNotOpenDevice);
        EXPECT_EQ(refused.handle, -1);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal.master, &after), 0);
    EXPECT_TRUE(sameSettings(after, before)) << "the refused open changed the other program's line";
    EXPECT_FALSE(exclusive(terminal)) << "the refused open set the exclusive flag";

    // It still holds the master side, which is another device: the port is free.
    other.end();
    EXPECT_TRUE(terminal.open().isOpen());
    std::filesystem::remove(link);
}

// A program that holds the master side of the same pseudo-terminal as well is the other end
// of the line (socat keeps both ends of its terminals open), not a rival for the port.
TEST(PosixUart, AProgramHoldingBothEndsOfThePseudoTerminalIsTheOtherEnd)
{
    const PseudoTerminal terminal;
    const int flags = ::fcntl(terminal.master, F_GETFD);
    ASSERT_EQ(::fcntl(terminal.master, F_SETFD, flags & ~FD_CLOEXEC), 0);
    vetla::test::OtherProgram other(terminal.slavePath); // inherits the master side
    ASSERT_TRUE(other.running()) << "could not start the other program";
    const Uart port = terminal.open();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.error, uartError::none);
}

TEST(PosixUart, ThisProgramsOwnDescriptorsOfThePortDoNotCount)
{
    const PseudoTerminal terminal;
    const int ownDescriptor = ::open(terminal.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_NE(ownDescriptor, -1);
    EXPECT_TRUE(terminal.open().isOpen());
    ::close(ownDescriptor);
}

TEST(PosixUart, HoldsTheTerminalExclusiveOnlyWhileOpen)
{
    // The flag outlives the Uart's descriptor while the master stays open, and would keep every
    // other user out of a port the program no longer holds.
    const PseudoTerminal terminal;
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    EXPECT_TRUE(exclusive(terminal));
    uart.close();
    EXPECT_FALSE(exclusive(terminal));
}

TEST(PosixUart, HangUpEndsReadingWithReadFailed)
{
    PseudoTerminal terminal;
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    terminal.closeMaster();

    int calls = 0;
    while (uart.isOpen() && calls < 10) {
        EXPECT_EQ(uart.read(), std::nullopt);
        ++calls;
    }
    EXPECT_FALSE(uart.isOpen()) << "still open after " << calls << " reads of a hung-up line";
    EXPECT_EQ(uart.error, uartError::readFailed);
    EXPECT_FALSE(uart.write(0x01));
    EXPECT_EQ(uart.read(), std::nullopt);
    EXPECT_EQ(uart.error, uartError::readFailed);
}

TEST(PosixUart, HangUpEndsWritingWithWriteFailed)
{
    PseudoTerminal terminal;
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    terminal.closeMaster();

    int calls = 0;
    while (uart.isOpen() && calls < 10) {
        EXPECT_FALSE(uart.write(0x55));
        ++calls;
    }
    EXPECT_FALSE(uart.isOpen());
    EXPECT_EQ(uart.error, uartError::writeFailed);
    EXPECT_FALSE(uart.write(0x55));
    EXPECT_EQ(uart.read(), std::nullopt);
    EXPECT_EQ(uart.error, uartError::writeFailed);
}

// Whole frames: one write call puts every byte of a frame on the line, and one read call takes
// everything that has arrived, up to the room given.
TEST(PosixUart, WritesAFrameInOneCallAndReadsWhatHasArrivedInOne)
{
    const PseudoTerminal terminal;
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    const auto bytes = everyByteValue();
    EXPECT_EQ(uart.write(std::span<const std::uint8_t>(bytes.data(), bytes.size())), bytes.size());
    EXPECT_EQ(terminal.receive(bytes.size()), bytes);

    terminal.send(bytes);
    terminal.send({0x01, 0x02, 0x03});
    std::array<std::uint8_t, 256> into{};
    std::vector<std::uint8_t> received;
    for (int call = 0; call < 1000 && received.size() < bytes.size() + 3; ++call) {
        const std::size_t count = uart.read(std::span<std::uint8_t>(into));
        ASSERT_LE(count, into.size());
        received.insert(received.end(), into.begin(), into.begin() + static_cast<std::ptrdiff_t>(count));
    }
    std::vector<std::uint8_t> expected(bytes.begin(), bytes.end());
    expected.insert(expected.end(), {0x01, 0x02, 0x03});
    EXPECT_EQ(received, expected);
    EXPECT_EQ(uart.read(std::span<std::uint8_t>(into)), 0u) << "nothing more, at once";
    EXPECT_TRUE(uart.isOpen());
}

// A line that stops taking bytes (nobody reads the far end) takes part of a frame, then
// nothing: neither is a failure, and what it took arrives in order once the far end reads.
TEST(PosixUart, ALineThatStopsTakingBytesTakesPartOfAFrameThenNothingWithoutFailing)
{
    const PseudoTerminal terminal;
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    std::vector<std::uint8_t> frame(256);
    for (std::size_t index = 0; index < frame.size(); ++index) {
        frame[index] = static_cast<std::uint8_t>(index);
    }
    std::size_t taken = 0;
    bool partial = false;
    for (int call = 0; call < 100'000; ++call) {
        const std::size_t count = uart.write(std::span<const std::uint8_t>(frame));
        taken += count;
        if (count < frame.size()) {
            partial = true;
            break;
        }
    }
    ASSERT_TRUE(partial) << "the line kept taking bytes";
    EXPECT_EQ(uart.write(std::span<const std::uint8_t>(frame)), 0u) << "a full line takes nothing more";
    EXPECT_TRUE(uart.isOpen());
    EXPECT_EQ(uart.error, uartError::none);
    const std::vector<std::uint8_t> arrived = terminal.receive(taken);
    ASSERT_EQ(arrived.size(), taken);
    for (std::size_t index = 0; index < arrived.size(); ++index) {
        ASSERT_EQ(arrived[index], static_cast<std::uint8_t>(index % frame.size())) << "at " << index;
    }
}

// The far end goes away in the middle of an answer: the bytes that came are read, then the
// hang-up ends the port with READ_FAILED, and a frame written then fails with it.
TEST(PosixUart, HangUpMidFrameGivesTheBytesThatCameThenReadFailed)
{
    PseudoTerminal terminal;
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    terminal.send({0x01, 0x03, 0x02});
    std::array<std::uint8_t, 256> into{};
    std::vector<std::uint8_t> received;
    for (int call = 0; call < 1000 && received.size() < 3; ++call) {
        const std::size_t count = uart.read(std::span<std::uint8_t>(into));
        received.insert(received.end(), into.begin(), into.begin() + static_cast<std::ptrdiff_t>(count));
    }
    EXPECT_EQ(received, (std::vector<std::uint8_t>{0x01, 0x03, 0x02}));
    terminal.closeMaster();
    for (int call = 0; call < 10 && uart.isOpen(); ++call) {
        EXPECT_EQ(uart.read(std::span<std::uint8_t>(into)), 0u);
    }
    EXPECT_FALSE(uart.isOpen());
    EXPECT_EQ(uart.error, uartError::readFailed);
    const std::array<std::uint8_t, 8> frame{};
    EXPECT_EQ(uart.write(std::span<const std::uint8_t>(frame)), 0u);
    EXPECT_EQ(uart.error, uartError::readFailed);
}

TEST(PosixUart, CloseKeepsTheErrorAndTwiceDoesNothing)
{
    const PseudoTerminal terminal;
    Uart uart = terminal.open();
    ASSERT_TRUE(uart.isOpen());
    uart.close();
    uart.close();
    EXPECT_EQ(uart.handle, -1);
    EXPECT_EQ(uart.error, uartError::none);
    EXPECT_FALSE(uart.write(0x01));
    EXPECT_EQ(uart.read(), std::nullopt);

    Uart failed = Uart::create("/dev/korvant-no-such-port", baud57600, noParity, eightDataBits, oneStopBit);
    failed.close();
    EXPECT_EQ(failed.error, uartError::couldNotOpenDevice);
}

TEST(PosixUart, MovingHandsOverThePortAndReleasesTheReplacedOne)
{
    const PseudoTerminal firstTerminal;
    const PseudoTerminal secondTerminal;
    Uart holder = firstTerminal.open();
    ASSERT_TRUE(holder.isOpen());

    Uart moved = std::move(holder);
    EXPECT_FALSE(holder.isOpen()); // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(holder.error, uartError::none);
    EXPECT_TRUE(moved.write(0x7E));
    EXPECT_EQ(firstTerminal.receive(1), std::vector<std::uint8_t>{0x7E});

    // Replacing the open port must release it, or the next open of it would be refused.
    moved = secondTerminal.open();
    ASSERT_TRUE(moved.isOpen());
    EXPECT_TRUE(firstTerminal.open().isOpen());

    Uart failed = Uart::create("/dev/korvant-no-such-port", baud57600, noParity, eightDataBits, oneStopBit);
    moved = std::move(failed);
    EXPECT_FALSE(moved.isOpen());
    EXPECT_EQ(moved.error, uartError::couldNotOpenDevice);
    EXPECT_TRUE(secondTerminal.open().isOpen());
}

} // namespace
