// The Windows serial port over the Win32 communications calls. The port is opened for synchronous
// I/O, and the time-outs (interval MAXDWORD, all totals 0) make ReadFile return at once with what
// has arrived, possibly nothing, so one-byte reads and writes never stall the main loop.
#include "platform/WindowsUart.hpp"

#include "platform/PortNames.hpp"
#include "platform/UartErrors.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <windows.h>

namespace vetla::windows {

static_assert(std::is_same_v<HANDLE, void*>, "Uart::handle holds a HANDLE");
static_assert(sizeof(DCB) == 28, "DCBlength is 28");

namespace {

using namespace vetla::platform;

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
    // Only the line settings change; flow control and the rest stay as the driver has them.
    settings.BaudRate = static_cast<DWORD>(rate);
    settings.ByteSize = static_cast<BYTE>(dataBits + 5);
    settings.Parity = parityOf(parity);
    settings.StopBits = static_cast<BYTE>(stopBits * 2); // ONESTOPBIT 0, TWOSTOPBITS 2
    if (!SetCommState(opened, &settings)) {
        uart.failWith(uartError::couldNotSetCommState);
        return uart;
    }

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(opened, &timeouts)) {
        uart.failWith(uartError::couldNotSetCommTimeouts);
        return uart;
    }
    return uart;
}

Uart::Uart(Uart&& other) noexcept
    : handle(std::exchange(other.handle, nullptr))
    , error(other.error)
{
}

Uart& Uart::operator=(Uart&& other) noexcept
{
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, nullptr);
        error = other.error;
    }
    return *this;
}

Uart::~Uart()
{
    close();
}

bool Uart::write(std::uint8_t byte)
{
    if (!isOpen()) {
        return false;
    }
    DWORD written = 0;
    if (WriteFile(handle, &byte, 1, &written, nullptr)) {
        return written == 1;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
        return false; // Nothing went out yet: the caller tries again next pass.
    }
    failWith(uartError::writeFailed);
    return false;
}

std::optional<std::uint8_t> Uart::read()
{
    if (!isOpen()) {
        return std::nullopt;
    }
    std::uint8_t byte = 0;
    DWORD count = 0;
    if (ReadFile(handle, &byte, 1, &count, nullptr)) {
        if (count == 1) {
            return byte;
        }
        return std::nullopt;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        failWith(uartError::readFailed);
    }
    return std::nullopt;
}

void Uart::close()
{
    if (!isOpen()) {
        return;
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
