// Messages the user must read and confirm. A short one is the toolkit's alert; a long one (a
// list of reasons a file was refused) wraps in a box that scrolls, never one line wider than
// the screen.
#pragma once

#include <string>

namespace vetla::gui {

// Longer than this, or on more than one line, a message goes into the scrolled box.
inline constexpr std::size_t longestAlertLine = 100;

bool needsScrolledBox(const std::string& message);

// Shows the message and returns when the user has confirmed it. The toolkit's loop runs
// meanwhile (its timers keep the link working), as in any dialog.
void showMessage(const std::string& message);

// The question before a set of another device is used: "Cancel" or "Use the set". Return and
// Escape both answer "Cancel", the answer that changes nothing. True for "Use the set".
bool askUseTheSet(const std::string& question);

} // namespace vetla::gui
