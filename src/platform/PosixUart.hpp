// The serial port on Linux and other POSIX systems: a non-blocking byte pipe over a tty with the
// same operations, error codes and meaning as the Windows port, so the application runs unchanged.
// "COMn" names the n-th serial port (/dev/ttyS(n-1)); any other text is opened as a device path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <termios.h>

namespace vetla::posix {

// The device path opened for a port name.
std::string devicePathOf(const char* port);

class Uart {
public:
    // Checks the line-setting codes, opens the device exclusively and sets the line to raw bytes
    // without flow control, with reads that never wait; input waiting from before is discarded.
    // On failure the result is closed and `error` holds the code.
    static Uart create(
        const char* port, std::uint8_t baud, std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits);

    Uart() = default;
    Uart(const Uart&) = delete;
    Uart& operator=(const Uart&) = delete;
    Uart(Uart&& other) noexcept;
    Uart& operator=(Uart&& other) noexcept;
    ~Uart();

    // True if exactly one byte went out. A line that cannot take a byte right now is not a
    // failure; any other failure closes the port with WRITE_FAILED.
    bool write(std::uint8_t byte);
    // Writes as much of bytes as the line takes now, in one go, and returns that count; the
    // caller keeps the rest. Failures as for one byte.
    std::size_t write(std::span<const std::uint8_t> bytes);
    // A byte if one has arrived; never waits. A failed or hung-up line closes with READ_FAILED.
    std::optional<std::uint8_t> read();
    // Reads what has arrived, at most into.size() bytes, in one call; 0 at once when nothing
    // has. Failures as for one byte.
    std::size_t read(std::span<std::uint8_t> into);
    // Drops every byte that has arrived and not yet been read; nothing on a closed port.
    void discardInput();
    // Puts back the line settings found at open and closes the device, if it is open; `error`
    // stays as it is.
    void close();
    bool isOpen() const { return handle != -1; }

    int handle = -1;
    std::uint8_t error = 10;

private:
    void failWith(std::uint8_t code);

    // The line settings the device had before create() changed them.
    termios foundSettings{};
    bool restoreAtClose = false;
};

} // namespace vetla::posix
