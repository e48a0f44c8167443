// The register catalogue as data: runs of ids over addresses, folded at compile time into
// one address per id; types and the readable and writable sets follow fixed id rules.
#include "Registers.hpp"

#include <array>

namespace vetla::protocol {

namespace {

// Each row maps a run of consecutive ids one to one onto the listed addresses.
struct AddressRun {
    RegisterId firstId;
    RegisterId lastId;
    std::uint16_t firstAddress;
    std::uint16_t step;
};

// Rows with step 2 hold two-register values; ids 52/53 and 114/115 are out of address order.
constexpr std::array<AddressRun, 33> addressRuns{{
    {0, 1, 40004, 16},
    {2, 2, 40044, 0},
    {3, 3, 40052, 0},
    {4, 4, 40068, 0},
    {5, 9, 40072, 1},
    {32, 33, 40108, 1},
    {34, 37, 40110, 2},
    {38, 38, 40124, 0},
    {39, 39, 40152, 0},
    {40, 40, 40187, 0},
    {41, 41, 40203, 0},
    {42, 42, 40256, 0},
    {43, 43, 40282, 0},
    {44, 45, 40286, 1},
    {46, 46, 40291, 0},
    {47, 51, 40294, 1},
    {52, 52, 40331, 0},
    {53, 53, 40324, 0},
    {54, 55, 40327, 1},
    {56, 59, 40334, 1},
    {60, 60, 40338, 0},
    {61, 78, 40340, 1},
    {79, 111, 40360, 1},
    {112, 112, 40394, 0},
    {113, 113, 40399, 0},
    {114, 114, 40402, 0},
    {115, 115, 40401, 0},
    {116, 121, 40403, 1},
    {122, 137, 40410, 1},
    {138, 150, 40430, 1},
    {151, 166, 40451, 1},
    {167, 182, 40477, 1},
    {183, 184, 40496, 1},
}};

// Ids 10..31 of the inverter block, whose scale factors sit at uneven gaps.
constexpr std::array<std::uint16_t, 22> irregularAddresses{
    40080,
    40081,
    40082,
    40083,
    40084,
    40085,
    40086,
    40087,
    40088,
    40089,
    40090,
    40091,
    40092,
    40093,
    40094,
    40096,
    40099,
    40100,
    40101,
    40102,
    40103,
    40107,
};

constexpr std::uint16_t computeAddress(RegisterId id)
{
    if (id >= 10 && id <= 31) {
        return irregularAddresses[static_cast<std::size_t>(id - 10)];
    }
    for (const AddressRun& run : addressRuns) {
        if (id >= run.firstId && id <= run.lastId) {
            return static_cast<std::uint16_t>(run.firstAddress + (id - run.firstId) * run.step);
        }
    }
    return 0;
}

constexpr std::array<std::uint16_t, registerCatalogueSize> buildAddressTable()
{
    std::array<std::uint16_t, registerCatalogueSize> table{};
    for (std::size_t id = 0; id < table.size(); ++id) {
        table[id] = computeAddress(static_cast<RegisterId>(id));
    }
    return table;
}

constexpr auto addressTable = buildAddressTable();

} // namespace

RegisterType registerType(RegisterId id)
{
    switch (id) {
    case 0:
    case 1:
    case 3:
        return RegisterType::Text32;
    case 2:
        return RegisterType::Text16;
    case 24:
        return RegisterType::Acc32;
    case 9:
    case 13:
    case 15:
    case 17:
    case 19:
    case 21:
    case 23:
    case 25:
    case 27:
    case 29:
    case 31:
        return RegisterType::ScaleFactor;
    case 14:
    case 22:
    case 28:
    case 30:
        return RegisterType::S16;
    case 34:
    case 35:
    case 36:
    case 37:
    case 40:
    case 41:
    case 60:
        return RegisterType::U32;
    default:
        return id < registerCatalogueSize ? RegisterType::U16 : RegisterType::Invalid;
    }
}

std::uint8_t registerTypeSize(RegisterType type)
{
    // Bytes per type code 0..8; types 3 and 6 exist only in this table.
    constexpr std::array<std::uint8_t, 9> sizes{2, 2, 2, 2, 4, 4, 8, 16, 32};
    const auto index = static_cast<std::size_t>(type);
    return index < sizes.size() ? sizes[index] : 0;
}

std::uint8_t registerCount(RegisterId id)
{
    return static_cast<std::uint8_t>(registerTypeSize(registerType(id)) / 2);
}

std::uint16_t registerAddress(RegisterId id)
{
    return id < registerCatalogueSize ? addressTable[id] : 0;
}

RegisterId registerIdOfAddress(std::uint16_t address)
{
    for (std::size_t id = 0; id < addressTable.size(); ++id) {
        if (addressTable[id] == address) {
            return static_cast<RegisterId>(id);
        }
    }
    return invalidRegisterId;
}

bool isReadable(RegisterId id)
{
    return id <= 113 || (id >= 141 && id <= 166) || id == 183 || id == 184;
}

bool isWritable(RegisterId id)
{
    switch (id) {
    case 4:
    case 39:
    case 42:
    case 43:
    case 52:
    case 53:
    case 54:
    case 55:
        return true;
    default:
        return (id >= 61 && id <= 79) || (id >= 112 && id <= 153) || (id >= 157 && id <= 184);
    }
}

} // namespace vetla::protocol
