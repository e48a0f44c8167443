#include "EditorSet.hpp"

namespace vetla::gui {

vetla::protocol::Request editorSetStep(std::span<const EditorRef> editors, std::uint64_t& rotatingIndex, bool canSend,
    const vetla::protocol::Response& response, const vetla::protocol::Request& answered,
    vetla::protocol::Microseconds now)
{
    vetla::protocol::Request result;
    const std::uint64_t count = editors.size();
    std::uint64_t next = rotatingIndex;
    for (std::uint64_t offset = 0; offset < count; ++offset) {
        const std::uint64_t index = (rotatingIndex + offset) % count;
        const bool may = canSend && !vetla::protocol::isPresent(result);
        const vetla::protocol::Request request
            = std::visit([&](auto* editor) { return editor->step(may, response, answered, now); }, editors[index]);
        if (vetla::protocol::isPresent(request)) {
            result = request;
            next = (index + 1) % count;
        }
    }
    rotatingIndex = next;
    return result;
}

NextDue editorSetNextDue(std::span<const EditorRef> editors)
{
    NextDue due;
    for (const EditorRef& editor : editors) {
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
