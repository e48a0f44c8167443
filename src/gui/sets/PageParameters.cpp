// The parameters of a page's editor set; see PageParameters.hpp.
#include "PageParameters.hpp"

#include <FL/Fl_Spinner.H>

#include <optional>
#include <type_traits>
#include <variant>

namespace vetla::gui::sets {

namespace {

// Builds one parameter's definition from a register input. A null label or unit becomes an empty
// text, and the step is read from the input's spinner. The conversion captures the input by
// reference, so each later call of fromWord goes to that input's wordValue. A definition is
// therefore usable only while the editor that owns the input exists.
ParameterDefinition definitionOf(
    const RegisterInput& input, const char* label, const char* unit, std::optional<int> point)
{
    return ParameterDefinition{label == nullptr ? "" : label, point, input.readRegister(), input.writeRegister(),
        input.minimum(), input.maximum(), input.spinner()->step(), unit == nullptr ? "" : unit,
        [&input](std::uint16_t word) { return input.wordValue(word); }};
}

} // namespace

// Visits each editor of the set in order. A WriteSingle adds one entry with no point. Any other
// editor adds one entry per point, numbered 0 upward. Because every push goes to inputs and
// definitions together, an index means the same parameter in both lists.
PageParameters pageParameters(std::span<const EditorRef> editors)
{
    PageParameters parameters;
    for (const EditorRef& editor : editors) {
        std::visit(
            [&](auto* container) {
                const char* label = container->labelBox->label();
                const char* unit = container->sendButton->unit()->label();
                if constexpr (std::is_same_v<decltype(container), WriteSingle*>) {
                    parameters.inputs.push_back(container->input.get());
                    parameters.definitions.push_back(definitionOf(*container->input, label, unit, std::nullopt));
                } else {
                    int point = 0;
                    for (const auto& input : container->points) {
                        parameters.inputs.push_back(input.get());
                        parameters.definitions.push_back(definitionOf(*input, label, unit, point++));
                    }
                }
            },
            editor);
    }
    return parameters;
}

} // namespace vetla::gui::sets
