// What the three parameter pages share: a group whose N editors form one editor set in a fixed
// order, and the page's turn of the main loop over that set. A page builds its editors in its
// constructor and fills the set with them, in member order.
#pragma once

#include "gui/editors/EditorSet.hpp"
#include "gui/editors/NextDue.hpp"

#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <FL/Fl_Group.H>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vetla::gui {

template <std::size_t N>
class EditorPage : public Fl_Group {
public:
    static constexpr std::size_t editorCount = N;

    EditorPage(const EditorPage&) = delete;
    EditorPage& operator=(const EditorPage&) = delete;

    // The page's turn of the main loop: the editor-set step over its editors.
    // When an editor of the page next has something to do.
    NextDue nextDue() const { return editorSetNextDue(editorSet); }
    vetla::protocol::Request step(bool canSend, const vetla::protocol::Response& response,
        const vetla::protocol::Request& answered, vetla::protocol::Microseconds now)
    {
        return editorSetStep(editorSet, rotatingIndex, canSend, response, answered, now);
    }
    // When the tab is added: every input reads its value again.
    void start() { startEditors(editorSet); }
    // When the tab is removed: every input stops and hides.
    void withdraw() { withdrawEditors(editorSet); }
    // The editor set in member order.
    std::array<EditorRef, N> editors() const { return editorSet; }

    std::uint64_t rotatingIndex = 0; // the editor asked first at the next send turn

protected:
    EditorPage(int x, int y, int width, int height)
        : Fl_Group(x, y, width, height)
    {
    }
    ~EditorPage() override = default;

    std::array<EditorRef, N> editorSet{}; // filled by the page with its editors, in member order
};

} // namespace vetla::gui
