// A parameter page's editors seen as a list of parameters: each register input with its
// label, registers, range, step, unit and conversion, in the order of the page's editor set
// (the points of a curve first to last). The parameter sets work on this list, so they stay
// free of the editors' widgets.
#pragma once

#include "SetFile.hpp"

#include "gui/editors/EditorSet.hpp"
#include "gui/editors/RegisterInput.hpp"

#include <span>
#include <vector>

namespace vetla::gui::sets {

struct PageParameters {
    std::vector<RegisterInput*> inputs;
    std::vector<ParameterDefinition> definitions; // one per input, same order
};

PageParameters pageParameters(std::span<const EditorRef> editors);

} // namespace vetla::gui::sets
