/*
 * Drives a page's editors through their EditorRef variants. Each function uses std::visit to call
 * the same member on whichever WriteSingle or Curve size the entry points at. editorSetStep hands
 * the page's rotatingIndex to rotatingStep, which decides which editor may hand out a request. The
 * other functions visit every editor in list order.
 */
#include "EditorSet.hpp"

#include "RotatingStep.hpp"

namespace vetla::gui {

vetla::protocol::Request editorSetStep(std::span<const EditorRef> editors, std::uint64_t& rotatingIndex, bool canSend,
    const vetla::protocol::Response& response, const vetla::protocol::Request& answered,
    vetla::protocol::Microseconds now)
{
    return rotatingStep(editors.size(), rotatingIndex, canSend, [&](std::uint64_t index, bool may) {
        return handedOut(
            std::visit([&](auto* editor) { return editor->step(may, response, answered, now); }, editors[index]));
    });
}

NextDue editorSetNextDue(std::span<const EditorRef> editors)
{
    NextDue due;
    for (const EditorRef& editor : editors) {
        // The earliest due time over all editors is kept, and a turn is wanted if any editor wants
        // one.
        due.merge(std::visit([](auto* container) { return container->nextDue(); }, editor));
    }
    return due;
}

void startEditors(std::span<const EditorRef> editors)
{
    for (const EditorRef& editor : editors) {
        std::visit([](auto* container) { container->start(); }, editor);
    }
}

void withdrawEditors(std::span<const EditorRef> editors)
{
    for (const EditorRef& editor : editors) {
        std::visit([](auto* container) { container->withdraw(); }, editor);
    }
}

} // namespace vetla::gui
