// The error names the connection panel shows and the baud-rate table both ports share.
#include "platform/UartErrors.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

using namespace vetla::platform;

TEST(UartErrors, NamesByCodeAndNoneFromTenOn)
{
    const char* const names[] = {
        "INVALID_BAUDRATE",
        "INVALID_DATA_BITS",
        "INVALID_STOP_BITS",
        "COULD_NOT_OPEN_DEVICE",
        "COULD_NOT_GET_COMM_STATE",
        "COULD_NOT_SET_COMM_STATE",
        "COULD_NOT_SET_COMM_TIMEOUTS",
        "WRITE_FAILED",
        "READ_FAILED",
        "CLOSED",
    };
    for (std::uint8_t code = 0; code < 10; ++code) {
        // The assert stops this case before the next line builds a std::string, which must not be
        // given a null pointer.
        ASSERT_NE(uartErrorName(code), nullptr);
        EXPECT_EQ(std::string(uartErrorName(code)), names[code]);
    }
    // Beyond the ten named codes, both the none code and 255 give a null pointer rather than a
    // name.
    EXPECT_EQ(uartErrorName(uartError::none), nullptr);
    EXPECT_EQ(uartErrorName(255), nullptr);
}

TEST(UartErrors, BaudIndicesGiveTheirRatesAndEveryOtherIndexIsRejected)
{
    // Indices missing from this map, such as 0, 1, 3 to 5 and 9, are gaps that must be rejected.
    const std::map<int, std::int32_t> supported = {
        {2, 110},
        {6, 300},
        {7, 600},
        {8, 1200},
        {10, 2400},
        {11, 4800},
        {12, 9600},
        {13, 19200},
        {14, 38400},
        {15, 57600},
        {16, 115200},
    };
    for (int index = 0; index < 256; ++index) {
        const auto found = supported.find(index);
        // Index 12 is in the map, so 9600 is expected; index 9 is not, so -1 is expected.
        const std::int32_t expected = found == supported.end() ? -1 : found->second;
        EXPECT_EQ(baudRateOf(static_cast<std::uint8_t>(index)), expected) << "index " << index;
    }
}

} // namespace
