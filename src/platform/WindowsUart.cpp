// The Windows serial port over the Win32 communications calls. The port is opened for synchronous
// I/O, and the time-outs (read interval MAXDWORD, read totals 0, a short write total) make
// ReadFile return at once with what has arrived, possibly nothing, and WriteFile give up soon on
// a line that takes no bytes, so reads and whole-frame writes never stall the main loop.
#include "platform/WindowsUart.hpp"

#include "platform/PortNames.hpp"
#include "platform/UartErrors.hpp"

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <windows.h>

namespace vetla::windows {

static_assert(std::is_same_v<HANDLE, void*>, "Uart::handle holds a HANDLE");
static_assert(sizeof(DCB) == 28, "DCBlength is 28");

namespace {

using namespace vetla::platform;

// The longest a one-byte WriteFile may take: far above the 0.2 ms a byte needs at 57600 baud and
// the 37 ms at 300, short enough that a stalled line never freezes the window. A write that
// runs out returns with nothing written, which the caller retries on its next pass.
constexpr DWORD writeTimeoutMilliseconds = 50;

BYTE parityOf(std::uint8_t parity)
{
    if (parity == evenParity) {
        return EVENPARITY;
    }
    if (parity == oddParity) {
        return ODDPARITY;
    }
    return NOPARITY;
}

} // namespace

Uart Uart::create(
    const char* port, std::uint8_t baud, std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits)
{
    Uart uart;
    uart.error = checkLineSettings(baud, dataBits, stopBits);
    if (uart.error != uartError::none) {
        return uart;
    }
    const std::int32_t rate = baudRateOf(baud);

    // Share mode 0: no other program may open the port while this one holds it.
    const std::string name = windowsDeviceNameOf(port);
    const HANDLE opened
        = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        uart.error = uartError::couldNotOpenDevice;
        return uart;
    }
    uart.handle = opened;

    DCB settings{};
    settings.DCBlength = sizeof(DCB);
    if (!GetCommState(opened, &settings)) {
        uart.failWith(uartError::couldNotGetCommState);
        return uart;
    }
    // From here on close() puts these back, also when a later step fails.
    static_assert(sizeof settings == sizeof uart.foundState && sizeof(COMMTIMEOUTS) == sizeof uart.foundTimeouts);
    std::memcpy(uart.foundState.data(), &settings, sizeof settings);
    uart.restoreStateAtClose = true;
    COMMTIMEOUTS foundTimeouts{};
    if (GetCommTimeouts(opened, &foundTimeouts)) {
        std::memcpy(uart.foundTimeouts.data(), &foundTimeouts, sizeof foundTimeouts);
        uart.restoreTimeoutsAtClose = true;
    }

    settings.BaudRate = static_cast<DWORD>(rate);
    settings.ByteSize = static_cast<BYTE>(dataBits + 5);
    settings.Parity = parityOf(parity);
    settings.StopBits = static_cast<BYTE>(stopBits * 2); // ONESTOPBIT 0, TWOSTOPBITS 2
    // The device uses no flow control: a CTS or DSR line held low, or an XOFF byte in an answer,
    // must never stop the output, and 0x11/0x13 are ordinary data bytes. DTR and RTS are raised:
    // many adapters need them up, and some draw their power from them.
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDsrSensitivity = FALSE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(opened, &settings)) {
        uart.failWith(uartError::couldNotSetCommState);
        return uart;
    }

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = writeTimeoutMilliseconds;
    if (!SetCommTimeouts(opened, &timeouts)) {
        uart.failWith(uartError::couldNotSetCommTimeouts);
        return uart;
    }
    // Bytes that arrived before the open (a late answer to another program, line noise at the
    // old rate) would be taken as the start of the first answer.
    uart.discardInput();
    return uart;
}

Uart::Uart(Uart&& other) noexcept
    : handle(std::exchange(other.handle, nullptr))
    , error(other.error)
    , foundState(other.foundState)
    , foundTimeouts(other.foundTimeouts)
    , restoreStateAtClose(std::exchange(other.restoreStateAtClose, false))
    , restoreTimeoutsAtClose(std::exchange(other.restoreTimeoutsAtClose, false))
{
}

Uart& Uart::operator=(Uart&& other) noexcept
{
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, nullptr);
        error = other.error;
        foundState = other.foundState;
        foundTimeouts = other.foundTimeouts;
        restoreStateAtClose = std::exchange(other.restoreStateAtClose, false);
        restoreTimeoutsAtClose = std::exchange(other.restoreTimeoutsAtClose, false);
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
    // One WriteFile with the whole frame; a write that took only part (its time-out ran out)
    // is followed at once by one more for the rest, so no gap opens inside the frame while the
    // driver has room. What it still leaves is the caller's to try again next pass.
    for (int attempt = 0; attempt < 2 && isOpen() && done < bytes.size(); ++attempt) {
        DWORD written = 0;
        const DWORD wanted = static_cast<DWORD>(bytes.size() - done);
        if (!WriteFile(handle, bytes.data() + done, wanted, &written, nullptr)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                failWith(uartError::writeFailed);
            }
            break; // Pending: nothing more went out yet.
        }
        done += written;
        if (written == 0) {
            break;
        }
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
    DWORD count = 0;
    if (ReadFile(handle, into.data(), static_cast<DWORD>(into.size()), &count, nullptr)) {
        return count;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        failWith(uartError::readFailed);
    }
    return 0;
}

void Uart::discardInput()
{
    if (isOpen()) {
        PurgeComm(handle, PURGE_RXCLEAR);
    }
}

void Uart::close()
{
    if (!isOpen()) {
        return;
    }
    // Leave the port as it was found, for the next program. A failure changes nothing: the port
    // is going anyway.
    if (restoreStateAtClose) {
        DCB settings{};
        std::memcpy(&settings, foundState.data(), sizeof settings);
        SetCommState(handle, &settings);
        restoreStateAtClose = false;
    }
    if (restoreTimeoutsAtClose) {
        COMMTIMEOUTS timeouts{};
        std::memcpy(&timeouts, foundTimeouts.data(), sizeof timeouts);
        SetCommTimeouts(handle, &timeouts);
        restoreTimeoutsAtClose = false;
    }
    CloseHandle(handle);
    handle = nullptr;
}

void Uart::failWith(std::uint8_t code)
{
    close();
    error = code;
}

} // namespace vetla::windows
