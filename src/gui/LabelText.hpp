// Labels for texts that come from outside the program, such as the device's identification.
// FLTK reads an '@' in a label as the start of a symbol name (an arrow, a circle, ...): "A@B"
// would be drawn as "A" alone, "AB@C" as "AB" and a symbol. Such texts are data, so every '@'
// is doubled, which FLTK draws as one '@'. Every widget that shows them takes its label from
// here and keeps the text itself for whoever reads it.
#pragma once

#include <string>
#include <string_view>

namespace vetla::gui {

// The label under which FLTK draws `text` exactly as it is.
inline std::string labelText(std::string_view text)
{
    std::string label;
    label.reserve(text.size());
    for (const char character : text) {
        label.push_back(character);
        if (character == '@') {
            label.push_back('@');
        }
    }
    return label;
}

} // namespace vetla::gui
