// The editor set of a parameter page: its single editors and curves in a fixed order, and the
// round-robin choice of the one request the page hands out per pass.
//
// Every editor runs its step in every pass, so each input sees every answer whether or not the
// page may send. At most one request leaves the page per pass: the editors are asked from the
// one after the editor that sent last, and within a curve from the point after the point that
// sent last, so every editor and every point comes round.
#pragma once

#include "Curve.hpp"
#include "WriteSingle.hpp"

#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <cstdint>
#include <span>
#include <variant>

namespace vetla::gui {

// One member of a page's editor set.
using EditorRef = std::variant<WriteSingle*, Curve<3>*, Curve<5>*, Curve<8>*, Curve<10>*>;

// The page's step: rotatingIndex is the page's own index (0 at construction), the editor asked
// first; it moves on past the editor that hands out a request.
vetla::protocol::Request editorSetStep(std::span<const EditorRef> editors, std::uint64_t& rotatingIndex, bool canSend,
    const vetla::protocol::Response& response, const vetla::protocol::Request& answered,
    vetla::protocol::Microseconds now);

// When any editor of the set next has something to do.
NextDue editorSetNextDue(std::span<const EditorRef> editors);

// Every input reads its value again.
void startEditors(std::span<const EditorRef> editors);
// Every input stops and hides; the send buttons show their units.
void withdrawEditors(std::span<const EditorRef> editors);

} // namespace vetla::gui
