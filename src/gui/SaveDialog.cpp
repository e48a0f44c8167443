// The file dialogs; see SaveDialog.hpp.
//
// The toolkit shows GTK's file chooser where GTK is found (loaded at run time) and then turns
// GTK's loop, handling only its own windows' drawing in between: its timeouts and watched
// descriptors wait until the dialog closes. A GLib timeout, which GTK's loop does run, calls
// the work meanwhile. GLib is looked up at run time as the toolkit finds GTK; where it is
// missing the toolkit's own dialog is used, whose loop runs the toolkit's callbacks anyway.
#include "gui/SaveDialog.hpp"

#include <FL/Fl_Native_File_Chooser.H>

#include <map>
#include <sys/stat.h>

#if defined(__unix__) && !defined(__APPLE__)
#include <dlfcn.h>
#endif

namespace vetla::gui {

namespace {

DialogWork dialogWork = nullptr;
void* dialogWorkData = nullptr;

#if defined(__unix__) && !defined(__APPLE__)
// While it exists, GLib's default loop calls the dialog work every millisecond.
class GtkLoopPulse {
public:
    GtkLoopPulse()
    {
        if (dialogWork == nullptr) {
            return;
        }
        // Already loaded by the toolkit when it uses GTK; not loaded otherwise, and then not needed.
        glib = ::dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        if (glib == nullptr) {
            return;
        }
        const auto add = reinterpret_cast<AddTimeout>(::dlsym(glib, "g_timeout_add"));
        remove = reinterpret_cast<RemoveSource>(::dlsym(glib, "g_source_remove"));
        if (add != nullptr && remove != nullptr) {
            source = add(pulseMilliseconds, pulse, nullptr);
        }
    }
    ~GtkLoopPulse()
    {
        if (source != 0) {
            remove(source);
        }
        if (glib != nullptr) {
            ::dlclose(glib);
        }
    }
    GtkLoopPulse(const GtkLoopPulse&) = delete;
    GtkLoopPulse& operator=(const GtkLoopPulse&) = delete;

private:
    // GLib's guint g_timeout_add(guint, GSourceFunc, gpointer) and gboolean g_source_remove(guint).
    using SourceFunction = int (*)(void*);
    using AddTimeout = unsigned int (*)(unsigned int, SourceFunction, void*);
    using RemoveSource = int (*)(unsigned int);

    static constexpr unsigned int pulseMilliseconds = 1;

    static int pulse(void*)
    {
        if (dialogWork != nullptr) {
            dialogWork(dialogWorkData);
        }
        return 1; // G_SOURCE_CONTINUE
    }

    void* glib = nullptr;
    RemoveSource remove = nullptr;
    unsigned int source = 0;
};
#else
// Elsewhere the native dialog's loop dispatches the toolkit's own timers.
struct GtkLoopPulse { };
#endif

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
    [[maybe_unused]] const GtkLoopPulse pulse;
    // 0: a file was chosen; 1: cancelled; -1: the dialog failed.
    const bool chosen = chooser.show() == 0 && chooser.filename() != nullptr && *chooser.filename() != '\0';
    if (!chosen) {
        return std::nullopt;
    }
    return std::string(chooser.filename());
}

} // namespace

void keepWorkingInDialogs(DialogWork work, void* data)
{
    dialogWork = work;
    dialogWorkData = data;
}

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
