// The Statices page; see Static.hpp.
#include "gui/pages/Static.hpp"

#include "gui/pages/PageGrid.hpp"

namespace vetla::gui {

namespace {

// One label per staticValue index, in that order.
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
    // The cells start one row below the page's top.
    const PageGrid grid(x, y + PageGrid::rowHeight, width);
    // Cells are numbered row by row, so index 4 ("BOM") is cell 4, which starts the second row in
    // column 0.
    for (std::size_t index = 0; index < values.size(); ++index) {
        const int cell = static_cast<int>(index);
        values[index]
            = new Value(grid.cellX(cell), grid.cellY(cell), grid.columnWidth, PageGrid::rowHeight, labels[index], 30);
    }
    end();
    show();
}

void Static::showValue(std::size_t box, std::string_view text, const char* unit)
{
    // box must be below staticValue::count; the array is indexed without a check.
    values[box]->set(text, unit);
}

const std::string& Static::shownText(std::size_t box) const
{
    // The reference points into the Value box and changes with its next set.
    return values[box]->shownText();
}

} // namespace vetla::gui
