// The native save dialog both saved files go through: the same title for the CSV log and the
// error log, the file kind's filter, a question before an existing file is replaced, and the
// proposed name filled in.
#pragma once

#include <optional>
#include <string>

namespace vetla::gui {

// The chosen path; nothing when the user cancels or the dialog fails.
std::optional<std::string> chooseSaveFile(const char* filter, const std::string& proposedName);
// The same with its own title, for files beyond the CSV log and the error log.
std::optional<std::string> chooseSaveFile(const char* title, const char* filter, const std::string& proposedName);
// The native open dialog: an existing file chosen; nothing when the user cancels.
std::optional<std::string> chooseOpenFile(const char* title, const char* filter);

} // namespace vetla::gui
