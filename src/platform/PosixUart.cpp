// The POSIX serial port. Exclusivity takes two locks: TIOCEXCL refuses further opens of the tty
// by other users, but root passes it, so an flock on the open device makes a second open fail for
// everyone. Neither shows a program that already holds the port without them; lock files and the
// open descriptors of other processes do (PosixPortUsers.hpp). A hung-up line (a USB adapter
// pulled, the far end of a pseudo-terminal closed) must end as READ_FAILED or WRITE_FAILED, never
// as endless silence, because the owner only looks at the error code.
#include "platform/PosixUart.hpp"

#include "platform/PortNames.hpp"
#include "platform/PosixLineSettings.hpp"
#include "platform/PosixPortUsers.hpp"
#include "platform/UartErrors.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace vetla::posix {

namespace {

using namespace vetla::platform;

struct SpeedOfRate {
    std::int32_t rate;
    speed_t speed;
};

constexpr SpeedOfRate speeds[] = {
    {110, B110},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
};

speed_t speedOf(std::int32_t rate)
{
    for (const auto& entry : speeds) {
        if (entry.rate == rate) {
            return entry.speed;
        }
    }
    return B0; // Not reached: every rate of the baud table has an entry above.
}

constexpr tcflag_t characterSizes[] = {CS5, CS6, CS7, CS8};

bool wouldBlock(int errorNumber)
{
    return errorNumber == EAGAIN || errorNumber == EWOULDBLOCK || errorNumber == EINTR;
}

} // namespace

void applyLineSettings(
    termios& settings, std::uint8_t baud, std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits)
{
    // Raw bytes: no echo, no line editing, no character translation, no signals.
    ::cfmakeraw(&settings);
    const speed_t speed = speedOf(baudRateOf(baud));
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    settings.c_cflag |= characterSizes[dataBits];
    if (parity == evenParity) {
        settings.c_cflag |= PARENB;
    } else if (parity == oddParity) {
        settings.c_cflag |= PARENB | PARODD;
    }
    if (stopBits == 1) {
        settings.c_cflag |= CSTOPB;
    }
    // Ignore modem control lines so a missing carrier neither blocks nor hangs up the line.
    settings.c_cflag |= CLOCAL | CREAD;
    // The device uses no flow control: a CTS line held low or an XOFF byte in an answer must
    // never stop the output, and 0x11/0x13 are ordinary data bytes.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
}

std::string devicePathOf(const char* port)
{
    const std::string name = port == nullptr ? "" : port;
    const auto number = comPortNumber(name);
    return number ? "/dev/ttyS" + std::to_string(*number - 1) : name;
}

Uart Uart::create(
    const char* port, std::uint8_t baud, std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits)
{
    Uart uart;
    uart.error = checkLineSettings(baud, dataBits, stopBits);
    if (uart.error != uartError::none) {
        return uart;
    }

    // Non-blocking from the start: opening a serial port may otherwise wait for carrier.
    const std::string path = devicePathOf(port);
    uart.handle = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (uart.handle == -1) {
        uart.error = uartError::couldNotOpenDevice;
        return uart;
    }
    // The lock comes first: a refused open must not touch the holder's exclusive flag, which
    // close() clears.
    if (::flock(uart.handle, LOCK_EX | LOCK_NB) != 0) {
        ::close(std::exchange(uart.handle, -1));
        uart.error = uartError::couldNotOpenDevice;
        return uart;
    }
    // What is no terminal at all (a file, /dev/null) is refused before anyone holding it is
    // looked for: every shell holds /dev/null, which would otherwise read as "in use".
    if (::isatty(uart.handle) == 0) {
        uart.failWith(uartError::couldNotGetCommState);
        return uart;
    }
    // A program that takes neither lock (a Modbus poller, a terminal) may hold the port all the
    // same, and then both would read each other's answers. Checked before the exclusive flag is
    // set, so that a refused open leaves the other program's port as it was.
    if (lockedByAnotherProcess(path, lockFileDirectories) || openInAnotherProcess(uart.handle)) {
        ::close(std::exchange(uart.handle, -1));
        uart.error = uartError::couldNotOpenDevice;
        return uart;
    }
    // TIOCEXCL fails on what is not a tty; reading the line settings below reports that.
    ::ioctl(uart.handle, TIOCEXCL);

    termios settings{};
    if (::tcgetattr(uart.handle, &settings) != 0) {
        uart.failWith(uartError::couldNotGetCommState);
        return uart;
    }
    // From here on close() puts these back, also when a later step fails.
    uart.foundSettings = settings;
    uart.restoreAtClose = true;
    applyLineSettings(settings, baud, parity, dataBits, stopBits);
    if (::tcsetattr(uart.handle, TCSANOW, &settings) != 0) {
        uart.failWith(uartError::couldNotSetCommState);
        return uart;
    }

    // Reads and writes must return at once; the open asked for it, this makes sure it holds.
    const int flags = ::fcntl(uart.handle, F_GETFL);
    if (flags == -1 || ::fcntl(uart.handle, F_SETFL, flags | O_NONBLOCK) == -1) {
        uart.failWith(uartError::couldNotSetCommTimeouts);
        return uart;
    }
    // Bytes that arrived before the open (a late answer to another program, line noise at the
    // old rate) would be taken as the start of the first answer.
    uart.discardInput();
    return uart;
}

Uart::Uart(Uart&& other) noexcept
    : handle(std::exchange(other.handle, -1))
    , error(other.error)
    , foundSettings(other.foundSettings)
    , restoreAtClose(std::exchange(other.restoreAtClose, false))
{
}

Uart& Uart::operator=(Uart&& other) noexcept
{
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, -1);
        error = other.error;
        foundSettings = other.foundSettings;
        restoreAtClose = std::exchange(other.restoreAtClose, false);
    }
    return *this;
}

Uart::~Uart()
{
    close();
}

bool Uart::write(std::uint8_t byte)
{
    return write(std::span<const std::uint8_t>(&byte, 1)) == 1;
}

std::size_t Uart::write(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    // A tty may take part of a frame when its output buffer is nearly full: the rest follows
    // at once, so that no gap opens inside the frame while the buffer has room.
    while (isOpen() && done < bytes.size()) {
        const ssize_t written = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && !wouldBlock(errno)) {
            failWith(uartError::writeFailed);
        }
        break; // The output buffer is full: the caller tries the rest again next pass.
    }
    return done;
}

std::optional<std::uint8_t> Uart::read()
{
    std::uint8_t byte = 0;
    if (read(std::span<std::uint8_t>(&byte, 1)) == 1) {
        return byte;
    }
    return std::nullopt;
}

std::size_t Uart::read(std::span<std::uint8_t> into)
{
    if (!isOpen() || into.empty()) {
        return 0;
    }
    // A tty with VMIN 0 reads 0 bytes both when nothing has arrived and after a hang-up, so ask
    // poll which of the two it is before reading.
    pollfd watched{handle, POLLIN, 0};
    const int ready = ::poll(&watched, 1, 0);
    if (ready == -1) {
        if (errno != EINTR) {
            failWith(uartError::readFailed);
        }
        return 0;
    }
    if (ready == 0) {
        return 0;
    }
    const bool hungUp = (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if ((watched.revents & POLLIN) == 0) {
        if (hungUp) {
            failWith(uartError::readFailed);
        }
        return 0;
    }

    const ssize_t count = ::read(handle, into.data(), into.size());
    if (count > 0) {
        return static_cast<std::size_t>(count);
    }
    if (count == 0) {
        if (hungUp) {
            failWith(uartError::readFailed);
        }
        return 0;
    }
    if (!wouldBlock(errno)) {
        failWith(uartError::readFailed);
    }
    return 0;
}

void Uart::discardInput()
{
    if (isOpen()) {
        ::tcflush(handle, TCIFLUSH);
    }
}

void Uart::close()
{
    if (!isOpen()) {
        return;
    }
    // Leave the line as it was found: the next program (a console on /dev/ttyS0, for one) expects
    // its own settings, not 57600 raw. At once rather than after draining, because a stuck adapter
    // would never drain and closing must not hang the window. Output still queued (the tail of
    // a request nobody waits for now) is dropped first: with flow control back on, the close
    // would otherwise wait for a CTS line that may never come. A failure changes nothing: the
    // port is going anyway.
    if (restoreAtClose) {
        ::tcflush(handle, TCOFLUSH);
        ::tcsetattr(handle, TCSANOW, &foundSettings);
        restoreAtClose = false;
    }
    // Leave the tty open to others again: its exclusive flag outlives this descriptor while the
    // far end of a pseudo-terminal stays open. The flock goes with the descriptor.
    ::ioctl(handle, TIOCNXCL);
    ::close(handle);
    handle = -1;
}

void Uart::failWith(std::uint8_t code)
{
    close();
    error = code;
}

} // namespace vetla::posix
