// The Statices page; see Static.hpp.
#include "gui/pages/Static.hpp"

namespace vetla::gui {

namespace {

constexpr std::array<const char*, staticValue::count> labels{
    "SW-Version",
    "Production Date",
    "Reduction",
    "Module Power",
    "BOM",
};

} // namespace

Static::Static(int x, int y, int width, int height)
    : Fl_Group(x, y, width, height)
{
    constexpr int cellHeight = 65;
    const int cellWidth = (width - 25) / 4;
    for (std::size_t index = 0; index < values.size(); ++index) {
        const int cell = static_cast<int>(index);
        values[index] = new Value(x + 5 + (cell % 4) * (cellWidth + 5), y + cellHeight * (cell / 4 + 1), cellWidth,
            cellHeight, labels[index], 30);
    }
    end();
    show();
}

void Static::showValue(std::size_t box, std::string_view text, const char* unit)
{
    values[box]->set(text, unit);
}

const std::string& Static::shownText(std::size_t box) const
{
    return values[box]->shownText();
}

} // namespace vetla::gui
