// Save set…, Compare… and Restore… of one parameter page, and Read again: four buttons with a progress bar
// and a status line, placed beside the page's editors, and the work behind them, stepped by
// the main loop like the editors themselves.
//
// All three first wait until every editor of the page holds its value, with progress (Save
// reads the fields not read yet, Compare and Restore read every field afresh); a field still
// unread after some seconds without progress is listed. Save then writes the values as the device last reported them.
// Compare and Restore load a file first, refuse a bad one with its reason, ask before using a set of another model or
// serial number, and show the compare window. A restore writes the ticked parameters one at a time, each through its
// editor's own cycle: the spinner takes the file's value, the editor's send writes it at the page's turn, and the
// editor reads it back at once after the answer; the result comes from the write's answer and that read-back. Nothing
// is written while the link is down, and a lost link or Disconnect stops the restore, saying what was and was not
// written.
#pragma once

#include "PageParameters.hpp"
#include "SetCompare.hpp"
#include "SetFile.hpp"
#include "SetTableWindow.hpp"

#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <FL/Fl_Group.H>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class Fl_Box;
class Fl_Button;
class Fl_Progress;
class Fl_Widget;

namespace vetla::gui::sets {

// How long reading waits without any field being read before it lists the unread ones, and
// how long a restore waits for a write's answer or its read-back.
inline constexpr vetla::protocol::Microseconds readPatience = 5'000'000;
inline constexpr vetla::protocol::Microseconds writePatience = 10'000'000;

class SetTool : public Fl_Group {
public:
    enum class Task : std::uint8_t { None, Save, Compare, Restore };
    enum class Phase : std::uint8_t { Idle, Reading, TableShown, Restoring };

    // A row of three buttons over a progress bar and a status line, `width` wide.
    SetTool(int x, int y, int width, std::span<const EditorRef> editors);
    ~SetTool() override;

    SetTool(const SetTool&) = delete;
    SetTool& operator=(const SetTool&) = delete;

    // One pass of the main loop: connected is whether the link polls the device; the answer
    // of the pass as the editors see it.
    void step(bool connected, const vetla::protocol::Response& response, const vetla::protocol::Request& answered,
        vetla::protocol::Microseconds now);

    // The buttons' actions.
    void saveSet();
    void compareSet();
    void restoreSet();
    // "Restore ticked" of the restore window.
    void startRestore();
    // "Read again": every field that holds the device's value reads it afresh, so a change
    // made at the device shows. A field with an edit not yet sent keeps the edit.
    void readAgain();
    // A row's "Read" after a restore that left the device's value unknown: reads the parameter
    // afresh and judges the write by it.
    void readRowAgain(std::size_t parameter);

    Phase phase() const { return currentPhase; }
    const std::string& status() const { return statusText; }
    SetTableWindow* table() const { return tableWindow.get(); }
    // One result per planned write of the last restore.
    const std::vector<WriteResult>& results() const { return writeResults; }
    const PageParameters& parameters() const { return page; }
    Fl_Button* saveButton() const { return save; }
    Fl_Button* compareButton() const { return compare; }
    Fl_Button* restoreButton() const { return restore; }
    Fl_Button* readAgainButton() const { return readAgainWidget; }

    // Set by the shell: the connected device, and the Commands page brought to the front.
    std::function<DeviceIdentity()> identity;
    std::function<void()> showCommands;
    // The dialogs, replaceable so that a test can answer them.
    std::function<std::optional<std::string>(const std::string& proposedName)> chooseSavePath;
    std::function<std::optional<std::string>()> chooseOpenPath;
    std::function<bool(const std::string& question)> acceptOtherDevice;
    std::function<void(const std::string& message)> alert;

private:
    enum class WritePhase : std::uint8_t { Begin, AwaitAnswer, AwaitSettle, AwaitReadBack };
    // A read asked for by a row's "Read": the planned write it judges, and whether its editor
    // has been told to read.
    struct ReadCheck {
        std::size_t planIndex = 0;
        bool started = false;
    };

    void startReading(Task task);
    void readStep(bool connected, vetla::protocol::Microseconds now);
    void finishReading();
    void saveRead(const std::vector<std::optional<std::uint16_t>>& words, const std::vector<std::string>& unread);
    void showTable(const std::vector<std::optional<std::uint16_t>>& words, const std::vector<std::string>& unread);
    bool loadChosenSet();
    void restoreStep(bool connected, const vetla::protocol::Response& response,
        const vetla::protocol::Request& answered, vetla::protocol::Microseconds now);
    void recordResult(WriteResult result);
    void checkStep();
    void stopRestore(const std::string& reason);
    void finishRestore(const std::string& reason);
    bool pageWithdrawn() const;
    void setStatus(const std::string& text);
    void setBusy(bool busy);
    static void buttonPressed(Fl_Widget* widget, void* data);

    PageParameters page;
    Fl_Button* save = nullptr;
    Fl_Button* compare = nullptr;
    Fl_Button* restore = nullptr;
    Fl_Button* readAgainWidget = nullptr;
    Fl_Progress* progress = nullptr;
    Fl_Box* statusBox = nullptr;
    std::string statusText;

    Phase currentPhase = Phase::Idle;
    Task task = Task::None;
    bool connected = false;
    std::size_t readCount = 0;
    std::optional<vetla::protocol::Microseconds> readDeadline;
    std::string loadedPath;
    LoadedSet loaded;
    std::vector<CompareRow> rows;
    std::unique_ptr<SetTableWindow> tableWindow;

    std::vector<PlannedWrite> plan;
    std::vector<WriteResult> writeResults;
    std::size_t current = 0;
    WritePhase writePhase = WritePhase::Begin;
    WriteAnswer answer = WriteAnswer::Pending;
    std::vector<ReadCheck> checks;
    std::optional<vetla::protocol::Microseconds> writeDeadline;
};

} // namespace vetla::gui::sets
