// The page the set fuzzer loads files for: one parameter of each kind of conversion, and the
// device they are meant for. Shared by the harness and its seed writer.
#pragma once

#include "gui/sets/SetFile.hpp"

#include <vector>

namespace vetla::gui::sets::fuzzing {

inline std::vector<ParameterDefinition> fuzzPage()
{
    return {
        {"UDCLOW", std::nullopt, 50, 120, 0.1, 6550.0, 0.1, "V", [](std::uint16_t word) { return word / 10.0; }},
        {"MODUS", std::nullopt, 43, 43, 0, 255.0, 1.0, "", [](std::uint16_t word) { return double(word); }},
        {"Z_usolbatfilt", std::nullopt, 112, 112, 0, 0.5, 0.02, "s", [](std::uint16_t word) { return word * 0.02; }},
        {"Ext10V_RED", 0, 151, 151, -100.0, 100.0, 1.0, "%", [](std::uint16_t word) { return word - 100.0; }},
    };
}

inline DeviceIdentity fuzzDevice()
{
    return {"Vetla Energy", "VX-5000", "SN0001234", "1.0.0", 82, 1};
}

} // namespace vetla::gui::sets::fuzzing
