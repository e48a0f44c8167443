// The native save dialog both saved files go through: the title saying which file is being
// saved, the file kind's filter, a question before an existing file is replaced, and the
// proposed name filled in.
#pragma once

#include <optional>
#include <string>

namespace vetla::gui {

// The chosen path; nothing when the user cancels or the dialog fails.
std::optional<std::string> chooseSaveFile(const char* title, const char* filter, const std::string& proposedName);

// Work that must go on while a save dialog is open (the main loop's passes). The toolkit's
// GTK dialog runs GTK's loop, where the toolkit's timeouts and watched descriptors do not
// fire; there the work is called about every millisecond instead. Null: nothing to do.
using DialogWork = void (*)(void* data);
void keepWorkingInDialogs(DialogWork work, void* data);

} // namespace vetla::gui
