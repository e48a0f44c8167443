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
}

Solar::~Solar() = default;

std::array<EditorRef, Solar::editorCount> Solar::editors() const
{
    return {trackingConcept};
}

NextDue Solar::nextDue() const
{
    const auto set = editors();
    return editorSetNextDue(set);
}

vetla::protocol::Request Solar::step(bool canSend, const vetla::protocol::Response& response,
    const vetla::protocol::Request& answered, vetla::protocol::Microseconds now)
{
    const auto set = editors();
    return editorSetStep(set, rotatingIndex, canSend, response, answered, now);
}

void Solar::start()
{
    startEditors(editors());
}

void Solar::withdraw()
{
    withdrawEditors(editors());
}

} // namespace vetla::gui
