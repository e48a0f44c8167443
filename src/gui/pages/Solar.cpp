#include "Solar.hpp"

#include <FL/Fl_Input_.H>

namespace vetla::gui {

Solar::Solar(int x, int y, int width, int height)
    : Fl_Group(x, y, width, height)
{
    // A fixed place: where the first single editor of the Battery and Wind pages stands.
    trackingConcept = new WriteSingle(20, 260, 161, 65, FL_FLOAT_INPUT, 0, 2.0, 1.0, 52, 52, ToRegisterSbioOff{},
        FromRegistersSbioOff{}, 30, "", "Tracking Concept");
    end();
    editorSet = {trackingConcept};
}

Solar::~Solar() = default;

std::array<EditorRef, Solar::editorCount> Solar::editors() const
{
    return editorSet;
}

NextDue Solar::nextDue() const
{
    return editorSetNextDue(editorSet);
}

vetla::protocol::Request Solar::step(bool canSend, const vetla::protocol::Response& response,
    const vetla::protocol::Request& answered, vetla::protocol::Microseconds now)
{
    return editorSetStep(editorSet, rotatingIndex, canSend, response, answered, now);
}

void Solar::start()
{
    startEditors(editorSet);
}

void Solar::withdraw()
{
    withdrawEditors(editorSet);
}

} // namespace vetla::gui
