// The rows a parameter page builds its editors from: what each editor edits (label, unit,
// range, registers and the page's converter pair), so a page's table reads like its list of
// parameters and its constructor only places the editors. Every editor of the parameter pages
// is a floating-point spinner row 65 high with a send button 30 wide.
#pragma once

#include "PageGrid.hpp"

#include "gui/editors/Curve.hpp"
#include "gui/editors/RegisterInput.hpp"
#include "gui/editors/WriteSingle.hpp"

#include "protocol/Registers.hpp"

#include <FL/Fl_Input_.H>

#include <array>
#include <cstddef>
#include <utility>

namespace vetla::gui {

// A page's converter pair. A constexpr row names it by the address of converterPair<To, From>
// with the page's own converter types.
struct ConverterPair {
    ToConverter toRegister;
    FromConverter fromRegister;
};
using ConverterPairOf = ConverterPair (*)();

template <class To, class From>
ConverterPair converterPair()
{
    return {To{}, From{}};
}

struct EditorRange {
    double minimum;
    double maximum;
    double step;
};

// What one editor edits. A curve's points read and write neighbouring registers: point i uses
// readId + i and writeId + i.
struct EditorRow {
    const char* label;
    const char* unit;
    EditorRange range;
    vetla::protocol::RegisterId readId;
    vetla::protocol::RegisterId writeId;
    ConverterPairOf converters;
};

// A single editor and its cell in its page's grid.
struct SingleRow {
    EditorRow editor;
    int row;
    int column;
};

inline constexpr int editorHeight = PageGrid::rowHeight;
inline constexpr int editorSendButtonWidth = 30;

// The single editors in their grid cells, one column wide, in the order of the rows; built in
// the current toolkit group.
template <std::size_t N>
std::array<WriteSingle*, N> makeSingles(const std::array<SingleRow, N>& rows, const PageGrid& grid)
{
    std::array<WriteSingle*, N> singles{};
    for (std::size_t index = 0; index < N; ++index) {
        const EditorRow& editor = rows[index].editor;
        ConverterPair converters = editor.converters();
        singles[index] = new WriteSingle(grid.columnX(rows[index].column), grid.rowY(rows[index].row), grid.columnWidth,
            editorHeight, FL_FLOAT_INPUT, editor.range.minimum, editor.range.maximum, editor.range.step, editor.readId,
            editor.writeId, std::move(converters.toRegister), std::move(converters.fromRegister), editorSendButtonWidth,
            editor.unit, editor.label);
    }
    return singles;
}

// A curve of N points at (x, y), width wide; built in the current toolkit group.
template <std::size_t N>
Curve<N>* makeCurve(const EditorRow& row, int x, int y, int width)
{
    const ConverterPair converters = row.converters();
    return new Curve<N>(x, y, width, editorHeight, FL_FLOAT_INPUT, row.range.minimum, row.range.maximum, row.range.step,
        consecutiveRegisterIds<N>(row.readId), consecutiveRegisterIds<N>(row.writeId), converters.toRegister,
        converters.fromRegister, editorSendButtonWidth, row.unit, row.label);
}

} // namespace vetla::gui
