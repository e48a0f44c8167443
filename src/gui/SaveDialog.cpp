// The save dialog; see SaveDialog.hpp.
#include "gui/SaveDialog.hpp"

#include <FL/Fl_Native_File_Chooser.H>

namespace vetla::gui {

namespace {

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

std::optional<std::string> chooseSaveFile(const char* title, const char* filter, const std::string& proposedName)
{
    Fl_Native_File_Chooser chooser;
    chooser.title(title);
    chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.filter(filter);
    chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
    chooser.preset_file(proposedName.c_str());
    return chosenPath(chooser);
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
