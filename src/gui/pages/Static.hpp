// The "Statices" page: five pieces of device data that rarely change, in value boxes on the
// Values page's 65-pixel grid. No controls; the shell's display callbacks fill it.
//   [SW-Version][Production Date][Reduction][Module Power]
//   [BOM       ]
#pragma once

#include "gui/pages/ValueBoxes.hpp"
#include "gui/widgets/Value.hpp"

#include <FL/Fl_Group.H>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vetla::gui {

class Static : public Fl_Group {
public:
    Static(int x, int y, int width, int height);

    Static(const Static&) = delete;
    Static& operator=(const Static&) = delete;

    // A value box (a staticValue index) shows text with unit; an empty text hides the box.
    void showValue(std::size_t box, std::string_view text, const char* unit);
    // The text a value box shows.
    const std::string& shownText(std::size_t box) const;

    std::array<Value*, staticValue::count> values{};
};

} // namespace vetla::gui
