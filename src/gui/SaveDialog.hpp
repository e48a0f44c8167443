// The native file dialogs the saved and loaded files go through: the title saying which file
// is being saved, the file kind's filter, a question before an existing file is replaced, and
// the proposed name filled in. Each kind opens in the folder it was last saved in.
#pragma once

#include <optional>
#include <string>

namespace vetla::gui {

// The filters of the two kinds of saved file (as the pages pass them); each kind remembers its
// own folder.
inline constexpr const char* csvFileFilter = "CSV\t*.csv\n";
inline constexpr const char* errorLogFileFilter = "TXT\t*.txt\n";

// The chosen path; nothing when the user cancels or the dialog fails.
std::optional<std::string> chooseSaveFile(const char* title, const char* filter, const std::string& proposedName);
// The native open dialog: an existing file chosen; nothing when the user cancels.
std::optional<std::string> chooseOpenFile(const char* title, const char* filter);

// The folder the dialog opens in for files of `filter` ("" for the dialog's own choice), and
// its change: each save moves it to the chosen file's folder; the settings restore it at start.
std::string saveFolder(const char* filter);
void setSaveFolder(const char* filter, const std::string& folder);

// Work that must go on while a file dialog is open (the main loop's passes). The toolkit's
// GTK dialog runs GTK's loop, where the toolkit's timeouts and watched descriptors do not
// fire; there the work is called about every millisecond instead. Null: nothing to do.
using DialogWork = void (*)(void* data);
void keepWorkingInDialogs(DialogWork work, void* data);

} // namespace vetla::gui
