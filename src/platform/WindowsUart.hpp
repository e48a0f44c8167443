// The serial port on Windows: a non-blocking byte pipe over a COM port. It is opened and set up
// once, then writes whole frames and reads what has arrived, without waiting. A
// failure is kept as a one-byte code (platform/UartErrors.hpp), and a failing write or read closes
// the port by itself, so the owner only has to look at the code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vetla::windows {

class Uart {
public:
    // Checks the line-setting codes, opens the port exclusively ("COM10" and above as \\.\COMn,
    // see platform/PortNames.hpp), sets rate, data bits, parity and stop bits with no flow
    // control, makes reads return at once and writes give up after a short time, and discards
    // input waiting from before. On failure the result is closed with the code.
    static Uart create(
        const char* port, std::uint8_t baud, std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits);

    Uart() = default;
    Uart(const Uart&) = delete;
    Uart& operator=(const Uart&) = delete;
    Uart(Uart&& other) noexcept;
    Uart& operator=(Uart&& other) noexcept;
    ~Uart();

    // True if exactly one byte went out. I/O pending is not a failure; any other failure closes
    // the port with WRITE_FAILED.
    bool write(std::uint8_t byte);
    // Writes the bytes with one WriteFile (and one more for a rest it left) and returns how
    // many went out; the caller keeps the rest. Failures as for one byte.
    std::size_t write(std::span<const std::uint8_t> bytes);
    // A byte if one has arrived; never waits. A failure other than I/O pending closes the port
    // with READ_FAILED.
    std::optional<std::uint8_t> read();
    // Reads what has arrived, at most into.size() bytes, with one ReadFile; 0 at once when
    // nothing has. Failures as for one byte.
    std::size_t read(std::span<std::uint8_t> into);
    // Drops every byte that has arrived and not yet been read; nothing on a closed port.
    void discardInput();
    // Puts back the line settings and time-outs found at open and closes the handle, if there is
    // one; `error` stays as it is.
    void close();
    bool isOpen() const { return handle != nullptr; }

    // The port's HANDLE, or null when closed. Declared as void* (what HANDLE is) so that this
    // header does not pull <windows.h> and its macros into every file of the program.
    void* handle = nullptr;
    std::uint8_t error = 10;

private:
    void failWith(std::uint8_t code);

    // The DCB and COMMTIMEOUTS the port had before create() changed them, kept as their bytes
    // for the same reason as the handle's type.
    std::array<unsigned char, 28> foundState{};
    std::array<unsigned char, 20> foundTimeouts{};
    bool restoreStateAtClose = false;
    bool restoreTimeoutsAtClose = false;
};

} // namespace vetla::windows
