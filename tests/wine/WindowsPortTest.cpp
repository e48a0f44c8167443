// The Windows serial port and clock, built with mingw-w64 and run under Wine by WinePortDriver,
// which links COM1 and COM12 to a pseudo-terminal and plays the device on its master side.
// GoogleTest is not built for mingw here, so a few lines of checking and reporting stand in for
// it; the exit code is the verdict.
//
// Not tested: a second open of a held port. Wine does not enforce share mode 0 on serial
// devices, so the refusal that Windows gives cannot be shown here. Nor that the time-outs found
// at open come back at close: Wine keeps time-outs with the handle, so every open starts with
// zeros and a restored value cannot be read back; the line settings can, and are.
#include "LineExchange.hpp"
#include "platform/UartErrors.hpp"
#include "platform/WindowsTime.hpp"
#include "platform/WindowsUart.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <utility>
#include <vector>
#include <windows.h>

namespace {

using vetla::windows::Uart;
namespace uartError = vetla::platform::uartError;
namespace exchange = vetla::winetest;

using vetla::platform::baud57600;
using vetla::platform::eightDataBits;
using vetla::platform::noParity;
using vetla::platform::oneStopBit;

class Report {
public:
    void check(bool passed, const char* what)
    {
        ++checks;
        if (!passed) {
            ++failures;
            std::printf("FAILED: %s\n", what);
        }
    }
    int finish() const
    {
        std::printf("windows port test: %d checks, %d failed\n", checks, failures);
        std::fflush(stdout);
        return failures == 0 ? 0 : 1;
    }

private:
    int checks = 0;
    int failures = 0;
};

struct CreateCase {
    const char* what;
    const char* port;
    std::uint8_t baud;
    std::uint8_t dataBits;
    std::uint8_t stopBits;
    std::uint8_t error;
};

// Rows that must fail, in the order of the checks; COM9 and COM13 do not exist in the test's
// prefix.
void checkRejectedSettings(Report& report)
{
    const CreateCase cases[] = {
        {"baud index 9 is a gap", "COM1", 9, 3, 0, uartError::invalidBaudrate},
        {"baud index 0", "COM1", 0, 3, 0, uartError::invalidBaudrate},
        {"baud index 17", "COM1", 17, 3, 0, uartError::invalidBaudrate},
        {"baud before data bits", "COM9", 9, 4, 2, uartError::invalidBaudrate},
        {"data-bits code 4 before the open of a bad port", "COM9", 15, 4, 0, uartError::invalidDataBits},
        {"stop-bits code 2", "COM1", 15, 3, 2, uartError::invalidStopBits},
        {"bad port name COM9", "COM9", 15, 3, 0, uartError::couldNotOpenDevice},
        {"bad port name COM13", "COM13", 15, 3, 0, uartError::couldNotOpenDevice},
    };
    for (const auto& row : cases) {
        const Uart uart = Uart::create(row.port, row.baud, noParity, row.dataBits, row.stopBits);
        report.check(uart.error == row.error, row.what);
        report.check(uart.handle == nullptr, row.what);
    }
}

bool writeAll(Uart& uart, const std::vector<std::uint8_t>& bytes)
{
    for (const auto byte : bytes) {
        int attempts = 0;
        while (!uart.write(byte)) {
            if (!uart.isOpen() || ++attempts > 5000) {
                return false;
            }
            Sleep(1);
        }
    }
    return true;
}

// Bytes from the port until `count` have come or a generous bound for the driver has passed.
std::vector<std::uint8_t> readSome(Uart& uart, std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    const ULONGLONG giveUpAt = GetTickCount64() + 10000;
    while (bytes.size() < count && uart.isOpen() && GetTickCount64() < giveUpAt) {
        if (const auto byte = uart.read()) {
            bytes.push_back(*byte);
        } else {
            Sleep(1);
        }
    }
    return bytes;
}

// What has arrived, read as a whole frame would be: at most `count` bytes a call. Returns the
// bytes and how many reads brought some.
std::pair<std::vector<std::uint8_t>, int> readPieces(Uart& uart, std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    int pieces = 0;
    std::vector<std::uint8_t> into(count);
    const ULONGLONG giveUpAt = GetTickCount64() + 10000;
    while (bytes.size() < count && uart.isOpen() && GetTickCount64() < giveUpAt) {
        const std::size_t asked = count - bytes.size();
        const std::size_t got = uart.read(std::span<std::uint8_t>(into).first(asked));
        if (got > asked) {
            break; // more than there was room for: the caller sees the wrong bytes
        }
        if (got > 0) {
            bytes.insert(bytes.end(), into.begin(), into.begin() + static_cast<std::ptrdiff_t>(got));
            ++pieces;
        } else {
            Sleep(1);
        }
    }
    return {bytes, pieces};
}

void checkReadWithNothingWaiting(Report& report, Uart& uart, const char* what)
{
    // The driver sends nothing unasked, so a read that waited would hang the test here.
    const ULONGLONG before = GetTickCount64();
    const std::optional<std::uint8_t> byte = uart.read();
    const ULONGLONG took = GetTickCount64() - before;
    report.check(!byte.has_value(), what);
    report.check(took < 1000, what);
    report.check(uart.isOpen(), what);
}

// Bytes that have arrived and wait to be read, as the driver counts them.
DWORD bytesWaiting(Uart& uart)
{
    COMSTAT status{};
    DWORD errors = 0;
    return ClearCommError(uart.handle, &errors, &status) ? status.cbInQue : MAXDWORD;
}

// Flow control off: a held line or an XOFF byte in an answer must never stop the output.
bool noFlowControl(const DCB& settings)
{
    return !settings.fOutxCtsFlow && !settings.fOutxDsrFlow && !settings.fDsrSensitivity && !settings.fOutX
        && !settings.fInX && settings.fDtrControl == DTR_CONTROL_ENABLE && settings.fRtsControl == RTS_CONTROL_ENABLE;
}

// The fields Wine keeps on the line (in the pseudo-terminal's settings) from one handle to the next.
bool sameLine(const DCB& left, const DCB& right)
{
    return left.BaudRate == right.BaudRate && left.ByteSize == right.ByteSize && left.Parity == right.Parity
        && left.StopBits == right.StopBits && left.fOutxCtsFlow == right.fOutxCtsFlow
        && left.fOutxDsrFlow == right.fOutxDsrFlow && left.fDsrSensitivity == right.fDsrSensitivity
        && left.fOutX == right.fOutX && left.fInX == right.fInX && left.fDtrControl == right.fDtrControl
        && left.fRtsControl == right.fRtsControl && left.XonChar == right.XonChar && left.XoffChar == right.XoffChar;
}

// The driver left bytes waiting before this program started; the first open must drop them.
void checkInputFromBeforeIsDiscarded(Report& report)
{
    Uart uart = Uart::create("COM1", baud57600, noParity, eightDataBits, oneStopBit);
    report.check(uart.isOpen(), "COM1 opens with stale bytes waiting");
    report.check(bytesWaiting(uart) == 0, "no stale byte waits after the open");
    checkReadWithNothingWaiting(report, uart, "read after the open finds no stale byte");
}

// Through a handle of the test's own, as another program would leave and find the line.
std::optional<DCB> lineSettings(const DCB* replacement)
{
    const HANDLE port = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    DCB settings{};
    settings.DCBlength = sizeof(DCB);
    bool done = true;
    if (replacement != nullptr) {
        settings = *replacement;
        done = SetCommState(port, &settings) != 0;
    }
    done = done && GetCommState(port, &settings) != 0;
    CloseHandle(port);
    return done ? std::optional<DCB>(settings) : std::nullopt;
}

void checkSettingsFoundAtOpenComeBackAtClose(Report& report)
{
    const std::optional<DCB> original = lineSettings(nullptr);
    report.check(original.has_value(), "line settings readable through a plain handle");
    if (!original) {
        return;
    }
    // Another program's settings: 2400 baud, two stop bits, both kinds of flow control.
    DCB foreign = *original;
    foreign.BaudRate = 2400;
    foreign.StopBits = TWOSTOPBITS;
    foreign.fOutxCtsFlow = TRUE;
    foreign.fRtsControl = RTS_CONTROL_HANDSHAKE;
    foreign.fOutX = TRUE;
    foreign.fInX = TRUE;
    const std::optional<DCB> before = lineSettings(&foreign);
    report.check(before && before->fOutxCtsFlow && before->fOutX && before->fInX, "foreign settings in place");
    if (!before) {
        return;
    }

    Uart uart = Uart::create("COM1", baud57600, noParity, eightDataBits, oneStopBit);
    report.check(uart.isOpen(), "COM1 opens over foreign settings");
    DCB during{};
    during.DCBlength = sizeof(DCB);
    report.check(GetCommState(uart.handle, &during) != 0 && noFlowControl(during) && during.BaudRate == 57600,
        "the open turns flow control off");
    uart.close();

    const std::optional<DCB> after = lineSettings(nullptr);
    report.check(after && sameLine(*after, *before), "the foreign settings are back after close");
    lineSettings(&*original);
}

// What the driver reports for the open port. A pseudo-terminal forces 8 data bits and no parity,
// so only the rate and one-versus-more stop bits show what was set (Wine reads 1.5 back as 2).
void checkLineSettings(Report& report, std::uint8_t baud, std::uint8_t stopBits, DWORD rate, BYTE stopBitsSetting)
{
    Uart uart = Uart::create("COM1", baud, 0, 2, stopBits);
    report.check(uart.isOpen(), "COM1 opens with other line settings");
    if (!uart.isOpen()) {
        return;
    }
    DCB settings{};
    settings.DCBlength = sizeof(DCB);
    report.check(GetCommState(uart.handle, &settings) != 0, "line settings readable");
    report.check(settings.BaudRate == rate, "baud rate as asked");
    report.check(settings.StopBits == stopBitsSetting, "stop bits as asked");
    report.check(noFlowControl(settings), "no flow control, DTR and RTS on");
    COMMTIMEOUTS timeouts{};
    report.check(GetCommTimeouts(uart.handle, &timeouts) != 0, "time-outs readable");
    report.check(timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == 0
            && timeouts.ReadTotalTimeoutConstant == 0,
        "reads return at once");
    // Short enough that a write on a stalled line never freezes the window.
    report.check(timeouts.WriteTotalTimeoutMultiplier == 0 && timeouts.WriteTotalTimeoutConstant > 0
            && timeouts.WriteTotalTimeoutConstant <= 100,
        "writes give up within 100 ms");
}

// The stale bytes that follow each answer, dropped unread.
void dropStale(Report& report, Uart& uart)
{
    const ULONGLONG giveUpAt = GetTickCount64() + 10000;
    while (bytesWaiting(uart) < exchange::stale.size() && GetTickCount64() < giveUpAt) {
        Sleep(1);
    }
    report.check(bytesWaiting(uart) == exchange::stale.size(), "the stale bytes after the answer arrived");
    uart.discardInput();
    report.check(bytesWaiting(uart) == 0, "discardInput leaves no byte waiting");
    report.check(uart.isOpen() && uart.error == uartError::none, "discardInput keeps the port open");
    checkReadWithNothingWaiting(report, uart, "read after discardInput returns no byte at once");
}

// Over COM12, which Windows opens only as \\.\COM12: the exchange shows that the name reached
// the pseudo-terminal that the prefix maps it to.
void checkExchange(Report& report)
{
    Uart opened = Uart::create("COM12", baud57600, noParity, eightDataBits, oneStopBit);
    report.check(opened.isOpen(), "COM12 opens");
    report.check(opened.error == uartError::none, "COM12 opens without error");
    if (!opened.isOpen()) {
        return;
    }
    Uart uart = std::move(opened);
    report.check(!opened.isOpen() && opened.error == uartError::none, "moved-from port is closed");
    checkReadWithNothingWaiting(report, uart, "read before any traffic returns no byte at once");

    const std::vector<std::uint8_t> greeting(exchange::greeting.begin(), exchange::greeting.end());
    const std::vector<std::uint8_t> expected(exchange::answer.begin(), exchange::answer.end());

    // Whole frames: the greeting leaves in one write, the answer comes in as few reads as the
    // line hands it over, none bigger than asked for.
    report.check(
        uart.write(std::span<const std::uint8_t>(greeting)) == greeting.size(), "greeting written in one call");
    const auto [answer, pieces] = readPieces(uart, expected.size());
    std::printf("the answer came in %d read(s)\n", pieces);
    report.check(answer == expected, "answer read in pieces unchanged");
    dropStale(report, uart);

    // Byte by byte, as before whole frames.
    report.check(writeAll(uart, greeting), "greeting written byte by byte");
    report.check(readSome(uart, expected.size()) == expected, "answer read byte by byte unchanged");
    dropStale(report, uart);

    uart.close();
    uart.close();
    report.check(uart.handle == nullptr, "closed twice: no handle");
    report.check(uart.error == uartError::none, "closed twice: error unchanged");
    report.check(!uart.write(0x01), "write on a closed port");
    report.check(!uart.read().has_value(), "read on a closed port");
    const std::uint8_t frame[] = {0x01, 0x03};
    report.check(uart.write(std::span<const std::uint8_t>(frame)) == 0, "whole-frame write on a closed port");
    std::uint8_t into[4] = {};
    report.check(uart.read(std::span<std::uint8_t>(into)) == 0, "read of several bytes on a closed port");
    uart.discardInput();
    report.check(uart.handle == nullptr && uart.error == uartError::none, "discardInput on a closed port");
}

// The clock never steps, so nothing is assumed of the wall clock: over 200 ms of the system's
// tick count (which never steps either) Time::now never runs backwards and advances by as
// many microseconds, give or take the tick count's coarse steps.
void checkClock(Report& report)
{
    const ULONGLONG ticksAtStart = GetTickCount64();
    const std::int64_t start = vetla::windows::Time::now();
    std::int64_t previous = start;
    bool backwards = false;
    long readings = 0;
    ULONGLONG ticks = ticksAtStart;
    while (ticks - ticksAtStart < 200) {
        const std::int64_t next = vetla::windows::Time::now();
        backwards = backwards || next < previous;
        previous = next;
        ++readings;
        ticks = GetTickCount64();
    }
    const std::int64_t advanced = vetla::windows::Time::now() - start;
    const auto tickMicroseconds = static_cast<std::int64_t>(ticks - ticksAtStart) * 1'000;
    std::printf("Time::now: %ld readings, advanced %lld us in %lld us of tick count\n", readings,
        static_cast<long long>(advanced), static_cast<long long>(tickMicroseconds));
    report.check(!backwards, "Time::now never runs backwards");
    report.check(advanced > tickMicroseconds - 50'000 && advanced < tickMicroseconds + 50'000,
        "Time::now advances in microseconds");
}

} // namespace

int main()
{
    Report report;
    checkRejectedSettings(report);
    checkClock(report);
    checkInputFromBeforeIsDiscarded(report);
    checkSettingsFoundAtOpenComeBackAtClose(report);
    checkLineSettings(report, 12, 1, 9600, TWOSTOPBITS);
    checkLineSettings(report, 15, 0, 57600, ONESTOPBIT);
    checkExchange(report);
    return report.finish();
}
