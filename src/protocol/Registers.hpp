// The device's register catalogue. The program names registers by a one-byte id (0..184);
// the catalogue gives each id its Modbus address, its type (and so its size) and whether
// it may be read or written.
#pragma once

#include <cstdint>

namespace vetla::protocol {

using RegisterId = std::uint8_t;

inline constexpr RegisterId registerCatalogueSize = 185;
inline constexpr RegisterId invalidRegisterId = 185;

enum class RegisterType : std::uint8_t {
    U16 = 0,
    S16 = 1,
    ScaleFactor = 2,
    U32 = 4,
    Acc32 = 5,
    Text16 = 7,
    Text32 = 8,
    Invalid = 9,
};

// Identification texts read right after connecting.
inline constexpr RegisterId manufacturerRegister = 0;
inline constexpr RegisterId modelRegister = 1;
inline constexpr RegisterId versionRegister = 2;
inline constexpr RegisterId serialNumberRegister = 3;

RegisterType registerType(RegisterId id);
// Number of 16-bit registers the id occupies; 0 for invalid ids.
std::uint8_t registerCount(RegisterId id);
// Bytes a value of this type takes (2 for the one-register types, 0 for Invalid).
std::uint8_t registerTypeSize(RegisterType type);
// Only meaningful for catalogue ids; 0 otherwise.
std::uint16_t registerAddress(RegisterId id);
// The id at this address, or invalidRegisterId.
RegisterId registerIdOfAddress(std::uint16_t address);
bool isReadable(RegisterId id);
bool isWritable(RegisterId id);

} // namespace vetla::protocol
