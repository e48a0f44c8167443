// The four-column grid the pages lay their boxes and editors on: columns (width - 25) / 4
// wide, 5 apart and 5 in from the page's left edge, rows 65 high from the grid's top. With
// the page at x = 15 and 670 wide the columns are 161 wide and start at 20, 186, 352 and 518.
// Cells are numbered row by row, four to a row.
#pragma once

namespace vetla::gui {

struct PageGrid {
    static constexpr int columns = 4;
    static constexpr int rowHeight = 65;

    constexpr PageGrid(int pageX, int gridTop, int pageWidth)
        : left(pageX + 5)
        , top(gridTop)
        , columnWidth((pageWidth - 25) / columns)
    {
    }

    constexpr int columnX(int column) const { return left + column * (columnWidth + 5); }
    constexpr int rowY(int row) const { return top + rowHeight * row; }
    constexpr int cellX(int cell) const { return columnX(cell % columns); }
    constexpr int cellY(int cell) const { return rowY(cell / columns); }

    int left;        // the first column's left edge
    int top;         // the first row's top edge
    int columnWidth; // the width of every column
};

} // namespace vetla::gui
