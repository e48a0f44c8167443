// The native save dialog both saved files go through: the title saying which file is being
// saved, the file kind's filter, a question before an existing file is replaced, and the
// proposed name filled in.
#pragma once

#include <optional>
#include <string>

namespace vetla::gui {

// The chosen path; nothing when the user cancels or the dialog fails.
std::optional<std::string> chooseSaveFile(const char* title, const char* filter, const std::string& proposedName);
// The native open dialog: an existing file chosen; nothing when the user cancels.
std::optional<std::string> chooseOpenFile(const char* title, const char* filter);

} // namespace vetla::gui
