// The file dialogs; see SaveDialog.hpp.
#include "gui/SaveDialog.hpp"

#include <FL/Fl_Native_File_Chooser.H>

#include <map>
#include <sys/stat.h>

namespace vetla::gui {

namespace {

// The last folder of each kind of file, by its filter. The dialog is the program's one place
// that asks for folders, so it keeps them, as native dialogs keep theirs.
std::map<std::string, std::string>& folders()
{
    static std::map<std::string, std::string> lastFolders;
    return lastFolders;
}

bool isFolder(const std::string& path)
{
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string folderOf(const std::string& path)
{
    const auto separator = path.find_last_of("/\\");
    if (separator == std::string::npos) {
        return "";
    }
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

std::optional<std::string> chosenPath(Fl_Native_File_Chooser& chooser)
{
    // 0: a file was chosen; 1: cancelled; -1: the dialog failed.
    const bool chosen = chooser.show() == 0 && chooser.filename() != nullptr && *chooser.filename() != '\0';
    if (!chosen) {
        return std::nullopt;
    }
    return std::string(chooser.filename());
}

} // namespace

std::string saveFolder(const char* filter)
{
    const auto found = folders().find(filter);
    return found == folders().end() ? "" : found->second;
}

void setSaveFolder(const char* filter, const std::string& folder)
{
    folders()[filter] = folder;
}

std::optional<std::string> chooseSaveFile(const char* title, const char* filter, const std::string& proposedName)
{
    Fl_Native_File_Chooser chooser;
    chooser.title(title);
    chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.filter(filter);
    chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
    // A folder that has gone since (an unplugged stick) leaves the choice to the dialog.
    const std::string folder = saveFolder(filter);
    if (isFolder(folder)) {
        chooser.directory(folder.c_str());
    }
    chooser.preset_file(proposedName.c_str());
    std::optional<std::string> path = chosenPath(chooser);
    if (path) {
        setSaveFolder(filter, folderOf(*path));
    }
    return path;
}

std::optional<std::string> chooseOpenFile(const char* title, const char* filter)
{
    Fl_Native_File_Chooser chooser;
    chooser.title(title);
    chooser.type(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.filter(filter);
    return chosenPath(chooser);
}

} // namespace vetla::gui
