// The function codes on the wire: the two standard Modbus functions the device serves, its
// vendor functions, and the bit that turns a function code into an exception answer. The
// encoder, codec, parser, simulator and tests all name them from here.
#pragma once

#include <cstdint>

namespace vetla::protocol {

namespace functionCode {
inline constexpr std::uint8_t readHoldingRegisters = 0x03;
inline constexpr std::uint8_t writeMultipleRegisters = 0x10;
inline constexpr std::uint8_t readFactoryValues = 0x31;
inline constexpr std::uint8_t readData33 = 0x33;
inline constexpr std::uint8_t inverterOff = 0x34;
inline constexpr std::uint8_t inverterOn = 0x35;
inline constexpr std::uint8_t command36 = 0x36;
inline constexpr std::uint8_t command37 = 0x37;
inline constexpr std::uint8_t cvModeOn = 0x38;
inline constexpr std::uint8_t cvModeOff = 0x39;
inline constexpr std::uint8_t command3b = 0x3B;
inline constexpr std::uint8_t readOperatingData3e = 0x3E;
inline constexpr std::uint8_t command3f = 0x3F;
inline constexpr std::uint8_t readErrorLog = 0x40;
inline constexpr std::uint8_t command44 = 0x44;
} // namespace functionCode

// Set in the function code of an answer that reports an exception.
inline constexpr std::uint8_t exceptionBit = 0x80;

// The vendor functions whose answers carry a fixed record of fields.
constexpr bool isVendorAnswerFunction(std::uint8_t function)
{
    switch (function) {
    case functionCode::readFactoryValues:
    case functionCode::readData33:
    case functionCode::readOperatingData3e:
    case functionCode::readErrorLog:
        return true;
    default:
        return false;
    }
}

// The vendor functions whose answer is a one-byte acknowledgement.
constexpr bool isAcknowledgedCommand(std::uint8_t function)
{
    switch (function) {
    case functionCode::inverterOff:
    case functionCode::inverterOn:
    case functionCode::command36:
    case functionCode::command37:
    case functionCode::cvModeOn:
    case functionCode::cvModeOff:
    case functionCode::command3b:
    case functionCode::command3f:
    case functionCode::command44:
        return true;
    default:
        return false;
    }
}

// Every vendor function: a count byte follows the function code in request and answer.
constexpr bool isVendorFunction(std::uint8_t function)
{
    return isVendorAnswerFunction(function) || isAcknowledgedCommand(function);
}

} // namespace vetla::protocol
