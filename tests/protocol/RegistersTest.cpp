// The register catalogue and the CRC: lookups at the edges of the catalogue and its sets.
#include "protocol/Registers.hpp"
#include "protocol/Crc.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string_view>

namespace vetla::protocol {
namespace {

// Expected address, type and register count of one catalogue id.
struct AddressCase {
    RegisterId id;
    std::uint16_t address;
    RegisterType type;
    std::uint8_t count;
};

// The count follows from the type: Text32 spans 16 registers, Text16 spans 8, U32 and Acc32 span
// 2, and the other types 1. Ids 52 and 53 (40331, 40324) and 114 and 115 (40402, 40401) show that
// addresses do not rise with the id, so the reverse lookup is checked for every row.
TEST(Registers, AddressTypeAndCountAtTheEdges)
{
    const AddressCase cases[] = {
        {0, 40004, RegisterType::Text32, 16},
        {1, 40020, RegisterType::Text32, 16},
        {2, 40044, RegisterType::Text16, 8},
        {3, 40052, RegisterType::Text32, 16},
        {9, 40076, RegisterType::ScaleFactor, 1},
        {14, 40084, RegisterType::S16, 1},
        {24, 40094, RegisterType::Acc32, 2},
        {25, 40096, RegisterType::ScaleFactor, 1},
        {31, 40107, RegisterType::ScaleFactor, 1},
        {34, 40110, RegisterType::U32, 2},
        {37, 40116, RegisterType::U32, 2},
        {52, 40331, RegisterType::U16, 1},
        {53, 40324, RegisterType::U16, 1},
        {60, 40338, RegisterType::U32, 2},
        {114, 40402, RegisterType::U16, 1},
        {115, 40401, RegisterType::U16, 1},
        {182, 40492, RegisterType::U16, 1},
        {184, 40497, RegisterType::U16, 1},
    };
    for (const AddressCase& entry : cases) {
        SCOPED_TRACE(static_cast<int>(entry.id));
        EXPECT_EQ(registerAddress(entry.id), entry.address);
        EXPECT_EQ(registerType(entry.id), entry.type);
        EXPECT_EQ(registerCount(entry.id), entry.count);
        EXPECT_EQ(registerIdOfAddress(entry.address), entry.id);
    }
}

TEST(Registers, InvalidIdsAndAddresses)
{
    // Ids from 185 up are outside the catalogue and give Invalid, count 0 and neither access.
    for (const RegisterId id : {RegisterId{185}, RegisterId{200}, RegisterId{255}}) {
        EXPECT_EQ(registerType(id), RegisterType::Invalid);
        EXPECT_EQ(registerCount(id), 0);
        EXPECT_FALSE(isReadable(id));
        EXPECT_FALSE(isWritable(id));
    }
    // The low half of the Acc32 counter at 40094 is not an entry of its own.
    for (const std::uint16_t address : {std::uint16_t{40095}, std::uint16_t{0}, std::uint16_t{40003},
             std::uint16_t{40498}, std::uint16_t{40097}, std::uint16_t{0xFFFF}}) {
        EXPECT_EQ(registerIdOfAddress(address), invalidRegisterId) << address;
    }
    // 40328 is 0x9D88, the address the write frames for id 55 carry.
    EXPECT_EQ(registerIdOfAddress(40328), 55);
}

// Every id's address lies inside the catalogue range, no two ids share an address, and each
// address maps back to its own id.
TEST(Registers, EveryAddressOccursOnceAndInRange)
{
    std::set<std::uint16_t> addresses;
    for (int id = 0; id < registerCatalogueSize; ++id) {
        const std::uint16_t address = registerAddress(static_cast<RegisterId>(id));
        EXPECT_GE(address, 40004);
        EXPECT_LE(address, 40497);
        EXPECT_TRUE(addresses.insert(address).second) << "address " << address << " twice";
        EXPECT_EQ(registerIdOfAddress(address), id);
    }
}

TEST(Registers, ReadableAndWritableSets)
{
    // An id is in the set when it falls within any inclusive pair.
    const auto inRanges = [](int id, std::initializer_list<std::pair<int, int>> ranges) {
        for (const auto& [first, last] : ranges) {
            if (id >= first && id <= last) {
                return true;
            }
        }
        return false;
    };
    for (int id = 0; id < 256; ++id) {
        const auto registerId = static_cast<RegisterId>(id);
        SCOPED_TRACE(id);
        // The sets overlap only in part: 114 to 140 can be written but not read, and ids below 4
        // can be read but not written.
        EXPECT_EQ(isReadable(registerId), inRanges(id, {{0, 113}, {141, 166}, {183, 184}}));
        const bool writable = inRanges(id, {{4, 4}, {39, 39}, {42, 43}, {52, 55}, {61, 79}, {112, 153}, {157, 184}});
        EXPECT_EQ(isWritable(registerId), writable);
        // Writes always carry one register.
        if (writable) {
            EXPECT_EQ(registerType(registerId), RegisterType::U16);
        }
    }
}

TEST(Crc, CheckValueAndByteOrder)
{
    // The nine ASCII digits are the usual CRC-16 check input.
    constexpr std::string_view check = "123456789";
    std::array<std::uint8_t, 9> bytes{};
    for (std::size_t index = 0; index < check.size(); ++index) {
        bytes[index] = static_cast<std::uint8_t>(check[index]);
    }
    EXPECT_EQ(crc16(bytes), 0x4B37);
    // Running a frame's CRC through the CRC, low byte first, leaves 0.
    const std::array<std::uint8_t, 8> frame{0x01, 0x03, 0x9C, 0x44, 0x00, 0x10, 0x2A, 0x43};
    EXPECT_EQ(crc16(std::span(frame).first(6)), 0x432A);
    EXPECT_EQ(crc16(frame), 0);
}

} // namespace
} // namespace vetla::protocol
