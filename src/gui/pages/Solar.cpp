#include "Solar.hpp"

#include <FL/Fl_Input_.H>

namespace vetla::gui {

Solar::Solar(int x, int y, int width, int height)
    : EditorPage(x, y, width, height)
{
    // A fixed place: where the first single editor of the Battery and Wind pages stands.
    trackingConcept = new WriteSingle(20, 260, 161, 65, FL_FLOAT_INPUT, 0, 2.0, 1.0, 52, 52, ToRegisterSbioOff{},
        FromRegistersSbioOff{}, 30, "", "Tracking Concept");
    end();
    editorSet = {trackingConcept};
}

Solar::~Solar() = default;

} // namespace vetla::gui
