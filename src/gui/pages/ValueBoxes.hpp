// Which box of the Values and Statices pages shows what, by index: the pages build their boxes
// in this order, and the shell's display table names its targets by these numbers. No FLTK
// here, so the FLTK-free display table can name the boxes too.
#pragma once

#include <cstddef>

namespace vetla::gui {

// Indices of `liveValues`.
namespace liveValue {
inline constexpr std::size_t acPower = 0;
inline constexpr std::size_t acCurrent = 1;
inline constexpr std::size_t acVoltage = 2;
inline constexpr std::size_t frequency = 3;
inline constexpr std::size_t pmax = 4;
inline constexpr std::size_t dcPower = 5;
inline constexpr std::size_t dcVoltage = 6;
inline constexpr std::size_t energy = 7;
inline constexpr std::size_t temperature = 8;
inline constexpr std::size_t operatingStateNumber = 9;
inline constexpr std::size_t operatingStateName = 10;
inline constexpr std::size_t uptime = 11;
inline constexpr std::size_t nightShutdown = 12;
inline constexpr std::size_t startCountdown = 13;
inline constexpr std::size_t powerFactorTarget = 14;
inline constexpr std::size_t cosphi = 15;
inline constexpr std::size_t dac = 16;
inline constexpr std::size_t count = 17;
} // namespace liveValue

// Indices of `leds`.
namespace statusLed {
inline constexpr std::size_t relayOn = 0;
inline constexpr std::size_t gridVoltageOk = 1;
inline constexpr std::size_t frequencyOk = 2;
inline constexpr std::size_t inverterWorking = 3;
inline constexpr std::size_t pmaxActive = 4;
inline constexpr std::size_t count = 5;
} // namespace statusLed

// Indices of the page's values.
namespace staticValue {
inline constexpr std::size_t softwareVersion = 0;
inline constexpr std::size_t productionDate = 1;
inline constexpr std::size_t reduction = 2;
inline constexpr std::size_t modulePower = 3;
inline constexpr std::size_t bom = 4;
inline constexpr std::size_t count = 5;
} // namespace staticValue

} // namespace vetla::gui
