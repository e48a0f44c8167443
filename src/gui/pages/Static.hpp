// The "Statices" page: five pieces of device data that rarely change, in value boxes on the
// Values page's 65-pixel grid. No controls; the shell's display callbacks fill it.
//   [SW-Version][Production Date][Reduction][Module Power]
//   [BOM       ]
#pragma once

#include "gui/widgets/Value.hpp"

#include <FL/Fl_Group.H>

#include <array>
#include <cstddef>

namespace vetla::gui {

// Indices of the page's values.
namespace staticValue {
inline constexpr std::size_t softwareVersion = 0;
inline constexpr std::size_t productionDate = 1;
inline constexpr std::size_t reduction = 2;
inline constexpr std::size_t modulePower = 3;
inline constexpr std::size_t bom = 4;
inline constexpr std::size_t count = 5;
} // namespace staticValue

class Static : public Fl_Group {
public:
    Static(int x, int y, int width, int height);

    Static(const Static&) = delete;
    Static& operator=(const Static&) = delete;

    std::array<Value*, staticValue::count> values{};
};

} // namespace vetla::gui
