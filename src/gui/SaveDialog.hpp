// The native save dialog both saved files go through: the same title for the CSV log and the
// error log, the file kind's filter, a question before an existing file is replaced, and the
// proposed name filled in. Each kind opens in the folder it was last saved in.
#pragma once

#include <optional>
#include <string>

namespace vetla::gui {

// The filters of the two kinds of saved file (as the pages pass them); each kind remembers its
// own folder.
inline constexpr const char* csvFileFilter = "CSV\t*.csv\n";
inline constexpr const char* errorLogFileFilter = "TXT\t*.txt\n";

// The chosen path; nothing when the user cancels or the dialog fails.
std::optional<std::string> chooseSaveFile(const char* filter, const std::string& proposedName);

// The folder the dialog opens in for files of `filter` ("" for the dialog's own choice), and
// its change: each save moves it to the chosen file's folder; the settings restore it at start.
std::string saveFolder(const char* filter);
void setSaveFolder(const char* filter, const std::string& folder);

} // namespace vetla::gui
