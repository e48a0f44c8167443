// The parameter page of a solar device (device type 4): one editor, the tracking concept of
// the solar input (0 to 2), where the first single editor of the other parameter pages is.
#pragma once

#include "gui/editors/RegisterWord.hpp"

#include "gui/editors/WriteSingle.hpp"

#include "EditorPage.hpp"

#include <cstdint>

namespace vetla::gui {

// The editor set is the one editor; its rotating index stays 0.
class Solar : public EditorPage<1> {
public:
    struct ToRegisterSbioOff {
        std::uint16_t operator()(double value) const { return registerWord(value); }
    };
    struct FromRegistersSbioOff {
        double operator()(std::uint16_t word) const { return word; }
    };

    Solar(int x, int y, int width, int height);
    ~Solar() override;

    WriteSingle* trackingConcept = nullptr;
};

} // namespace vetla::gui
