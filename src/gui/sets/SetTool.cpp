// Save, compare and restore of a page's parameters; see SetTool.hpp.
#include "SetTool.hpp"

#include "gui/FileNames.hpp"
#include "gui/LabelText.hpp"
#include "gui/MessageBox.hpp"
#include "gui/SaveDialog.hpp"
#include "gui/TextFile.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Spinner.H>
#include <FL/fl_ask.H>
#include <FL/fl_utf8.h>

#include <algorithm>

namespace vetla::gui::sets {

namespace {

using vetla::protocol::Microseconds;
using vetla::protocol::Request;
using vetla::protocol::RequestKind;
using vetla::protocol::Response;
using vetla::protocol::ResponseKind;
using State = RegisterInput::State;

// Passed to both the save and the open chooser, so both offer the same JSON filter; a tab
// separates the label from the pattern.
constexpr const char* setFilter = "JSON\t*.json\n";
constexpr int buttonWidth = 110;
constexpr int buttonHeight = 26;

// Puts ", " between the items but not before the first, so {"A", "B"} gives "A, B" and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

// Keeps what follows the last forward or back slash, so both separator styles work:
// "C:\sets\a.json" gives "a.json", and a path without any slash comes back whole.
std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Lays the four buttons side by side, each buttonWidth plus 8 pixels from the last, with the
// progress bar under the first and the status box beside the bar, all inside the 50-pixel-high
// group. end() closes the group so later widgets are not added to it. The dialog hooks get their
// defaults last, and the shell or a test may replace them afterwards.
SetTool::SetTool(int x, int y, int width, std::span<const EditorRef> editors)
    : Fl_Group(x, y, width, 50)
    , page(pageParameters(editors))
{
    save = new Fl_Button(x, y, buttonWidth, buttonHeight, "Save set\u2026");
    compare = new Fl_Button(x + buttonWidth + 8, y, buttonWidth, buttonHeight, "Compare\u2026");
    restore = new Fl_Button(x + 2 * (buttonWidth + 8), y, buttonWidth, buttonHeight, "Restore\u2026");
    readAgainWidget = new Fl_Button(x + 3 * (buttonWidth + 8), y, buttonWidth, buttonHeight, "Read again");
    // All four share one callback with this tool as its data, and buttonPressed tells them apart
    // by the widget pointer.
    for (Fl_Button* button : {save, compare, restore, readAgainWidget}) {
        button->labelsize(13);
        button->callback(buttonPressed, this);
    }
    // The range 0 to 1 lets readStep and recordResult set the fraction done directly; the bar
    // stays hidden until setBusy(true).
    progress = new Fl_Progress(x, y + 32, buttonWidth, 16);
    progress->minimum(0.0f);
    progress->maximum(1.0f);
    progress->hide();
    // Spans from beside the progress bar to the group's right edge; the clip alignment cuts a long
    // status off at the box instead of drawing past it.
    statusBox = new Fl_Box(x + buttonWidth + 8, y + 30, width - buttonWidth - 8, 20);
    statusBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    statusBox->labelsize(12);
    end();

    chooseSavePath
        = [](const std::string& proposedName) { return chooseSaveFile("Save parameter set", setFilter, proposedName); };
    chooseOpenPath = [] { return chooseOpenFile("Open parameter set", setFilter); };
    acceptOtherDevice = [](const std::string& question) { return askUseTheSet(question); };
    alert = [](const std::string& message) { showMessage(message); };
}

SetTool::~SetTool() = default;

// Any widget other than save, compare and readAgainWidget falls through to restoreSet, so only
// these four may carry this callback.
void SetTool::buttonPressed(Fl_Widget* widget, void* data)
{
    auto* tool = static_cast<SetTool*>(data);
    if (widget == tool->save) {
        tool->saveSet();
    } else if (widget == tool->compare) {
        tool->compareSet();
    } else if (widget == tool->readAgainWidget) {
        tool->readAgain();
    } else {
        tool->restoreSet();
    }
}

void SetTool::saveSet()
{
    startReading(Task::Save);
}

// Only fields that are Ready and hold no unsent edit are restarted, so an edit or a read already
// under way is left alone. Unlike startReading, this changes no phase and shows no progress.
void SetTool::readAgain()
{
    if (!connected || pageWithdrawn()) {
        alert("Connect to the device first: the values are read from it.");
        return;
    }
    for (RegisterInput* input : page.inputs) {
        if (input->state() == State::Ready && !input->differs()) {
            input->start();
        }
    }
}

void SetTool::compareSet()
{
    // Refused while reading or restoring, so a second file cannot replace loaded or rows under the
    // running work; from TableShown a new file starts over.
    if (currentPhase == Phase::Idle || currentPhase == Phase::TableShown) {
        if (loadChosenSet()) {
            startReading(Task::Compare);
        }
    }
}

void SetTool::restoreSet()
{
    if (currentPhase == Phase::Idle || currentPhase == Phase::TableShown) {
        if (loadChosenSet()) {
            startReading(Task::Restore);
        }
    }
}

// Each pass first records whether the link is up, then serves the rows' read requests, then
// advances whichever phase is running. A pass without link, or with the page withdrawn, drops
// every pending row read and puts back each row's earlier result from writeResults, so the row can
// offer its read again later.
void SetTool::step(bool linkUp, const Response& response, const Request& answered, Microseconds now)
{
    connected = linkUp;
    if (!linkUp || pageWithdrawn()) {
        // A read cut off by the connection is offered again.
        for (const ReadCheck& check : checks) {
            tableWindow->setResult(plan[check.planIndex].parameter, writeResults[check.planIndex]);
        }
        checks.clear();
    } else {
        // Runs whatever the phase, so a row's read can complete while the table is merely shown.
        checkStep();
    }
    switch (currentPhase) {
    case Phase::Reading:
        readStep(linkUp, now);
        break;
    case Phase::Restoring:
        restoreStep(linkUp, response, answered, now);
        break;
    case Phase::TableShown:
        // A table of a device that has gone (Disconnect, a lost port, perhaps another device
        // at the next Connect) must not be restored.
        if (!linkUp || pageWithdrawn()) {
            currentPhase = Phase::Idle;
            tableWindow->showStale();
        }
        break;
    case Phase::Idle:
        break;
    }
}

// Loads the file the technician chooses; false (after saying why) when there is nothing to
// compare or restore.
bool SetTool::loadChosenSet()
{
    // Checked before the dialog opens, so the technician does not pick a file that could not be
    // compared anyway.
    if (!connected || pageWithdrawn()) {
        alert("Connect to the device first: a set is compared with the values read from it.");
        return false;
    }
    const auto path = chooseOpenPath();
    if (!path) {
        return false;
    }
    // Without an identity hook the file is checked against a default DeviceIdentity.
    const DeviceIdentity device = identity ? identity() : DeviceIdentity{};
    LoadedSet set = loadSetFile(openRegularFile(*path), page.definitions, device);
    if (!set.accepted()) {
        setStatus("Not used: " + fileNameOf(*path));
        alert(fileNameOf(*path) + ": " + set.message);
        return false;
    }
    // A set from another device is used only after a yes; the question is loadSetFile's
    // explanation with the query appended.
    if (set.otherDevice && !acceptOtherDevice(*set.otherDevice + " Use the set anyway?")) {
        setStatus("Not used: " + fileNameOf(*path));
        return false;
    }
    // loaded and loadedPath change only on success, so a refused file leaves the previous set as
    // it was.
    loadedPath = *path;
    loaded = std::move(set);
    return true;
}

void SetTool::startReading(Task next)
{
    // Ignored while a read or restore is running, so repeated presses cannot restart the count.
    if (currentPhase == Phase::Reading || currentPhase == Phase::Restoring) {
        return;
    }
    if (!connected || pageWithdrawn()) {
        alert("Connect to the device first: the values are read from it.");
        return;
    }
    // A save takes the values as the device last reported them and reads only the fields not
    // read yet. A compare or restore reads every value afresh: the device may have changed
    // since the page read it, and a table of stale values would hide that difference from the
    // restore. A value the technician has edited but not sent keeps its editor as it is (its
    // last read value counts); one being written is waited for.
    if (next != Task::Save) {
        for (RegisterInput* input : page.inputs) {
            if (input->state() == State::Ready && !input->differs()) {
                input->start();
            }
        }
    }
    // Clearing readCount and readDeadline makes the first readStep set the deadline and the
    // progress from the current count.
    task = next;
    currentPhase = Phase::Reading;
    readCount = 0;
    readDeadline.reset();
    setBusy(true);
    setStatus("Reading the device's values\u2026");
}

// The deadline moves readPatience ahead each time the number of Ready fields changes, up or down,
// so reading ends only when all are Ready or readPatience passes with no change. Example: with 10
// fields, going from 3 to 7 Ready moves the deadline; if it then stays at 7 for more than 5 s,
// finishReading lists the 3 unread.
void SetTool::readStep(bool linkUp, Microseconds now)
{
    if (!linkUp || pageWithdrawn()) {
        currentPhase = Phase::Idle;
        setBusy(false);
        setStatus("Stopped: the connection ended before every value was read.");
        return;
    }
    const auto ready = static_cast<std::size_t>(std::count_if(page.inputs.begin(), page.inputs.end(),
        [](const RegisterInput* input) { return input->state() == State::Ready; }));
    if (!readDeadline || ready != readCount) {
        readCount = ready;
        readDeadline = now + readPatience;
        progress->value(
            page.inputs.empty() ? 1.0f : static_cast<float>(ready) / static_cast<float>(page.inputs.size()));
        setStatus(
            "Reading the device's values: " + std::to_string(ready) + " of " + std::to_string(page.inputs.size()));
    }
    if (ready == page.inputs.size() || now > *readDeadline) {
        finishReading();
    }
}

// Builds one entry per page field in page order: the field's word from nearestWord when Ready,
// otherwise an empty optional with the field's name added to unread. The same index serves inputs
// and definitions, so the two must match in length and order.
void SetTool::finishReading()
{
    std::vector<std::optional<std::uint16_t>> words;
    std::vector<std::string> unread;
    for (std::size_t index = 0; index < page.inputs.size(); ++index) {
        const RegisterInput& input = *page.inputs[index];
        if (input.state() == State::Ready) {
            words.emplace_back(nearestWord(page.definitions[index], input.knownValue()));
        } else {
            words.emplace_back();
            unread.push_back(parameterName(page.definitions[index]));
        }
    }
    // The phase returns to Idle before saving or showing, so that showTable can move it on to
    // TableShown.
    currentPhase = Phase::Idle;
    setBusy(false);
    if (task == Task::Save) {
        saveRead(words, unread);
    } else {
        showTable(words, unread);
    }
}

// Proposes a file name from the device's model, serial number and the current time; a cancelled
// dialog writes nothing. Only fields with a word become entries, so an unread field is left out of
// the file instead of being saved as zero.
void SetTool::saveRead(const std::vector<std::optional<std::uint16_t>>& words, const std::vector<std::string>& unread)
{
    const DeviceIdentity device = identity ? identity() : DeviceIdentity{};
    const std::time_t wallClock = wallClockNow();
    const auto path = chooseSavePath(parameterSetFileName(device.model, device.serialNumber, wallClock));
    if (!path) {
        setStatus("Not saved.");
        return;
    }
    ParameterSet set{device, textStamp(wallClock), {}};
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (words[index]) {
            set.entries.push_back(entryFor(page.definitions[index], *words[index]));
        }
    }
    if (!writeTextFile(*path, "w", {setFileText(set)})) {
        setStatus("Not saved.");
        alertCouldNotWrite(*path);
        return;
    }
    // The device may hold values its editors cannot write; a restore leaves those out, and
    // the status says so first, where the box cannot cut it off.
    const std::size_t outside = unrestorableCount(set.entries, page.definitions);
    // Example: 12 fields with 2 unread and 1 outside its editor's range gives "Saved 10 of 12
    // parameters (1 not restorable: …) to a.json; not read, not saved: A, B."; the "of 12" appears
    // only when something is unread.
    std::string text = "Saved " + std::to_string(set.entries.size());
    if (!unread.empty()) {
        text += " of " + std::to_string(words.size());
    }
    text += " parameters";
    if (outside > 0) {
        text += " (" + std::to_string(outside) + " not restorable: " + outsideEditorText + ")";
    }
    text += " to " + fileNameOf(*path) + (unread.empty() ? "." : "; not read, not saved: " + joined(unread) + ".");
    setStatus(text);
}

void SetTool::showTable(const std::vector<std::optional<std::uint16_t>>& words, const std::vector<std::string>& unread)
{
    // These rows are also what startRestore plans from, so they must stay as built here until the
    // next table.
    rows = compareRows(loaded.set, page.definitions, words);
    const DeviceIdentity& from = loaded.set.device;
    // The notice gives the file's origin, then one line for each kind of mismatch, and only for
    // those that are not empty.
    std::string notice = fileNameOf(loadedPath) + ": saved " + loaded.set.savedAt + " from " + from.manufacturer + " "
        + from.model + ", serial number " + from.serialNumber + ", software " + from.softwareVersion + ".";
    if (loaded.otherDevice) {
        notice += "\n" + *loaded.otherDevice + " Used anyway.";
    }
    if (!loaded.unknown.empty()) {
        notice += "\nNot on this page, ignored: " + joined(loaded.unknown) + ".";
    }
    if (!loaded.missing.empty()) {
        notice += "\nNot in the file: " + joined(loaded.missing) + ".";
    }
    if (!unread.empty()) {
        notice += "\nNot read from the device: " + joined(unread) + ".";
    }
    const SetTableWindow::Mode mode
        = task == Task::Restore ? SetTableWindow::Mode::Restore : SetTableWindow::Mode::Compare;
    // A window of its own, not a child of whatever group happens to be current.
    Fl_Group::current(nullptr);
    // The tool owns the window, so callbacks that capture this never outlive it; a new table
    // replaces and destroys the previous one.
    tableWindow = std::make_unique<SetTableWindow>(mode, rows, notice);
    tableWindow->onRestore = [this] { startRestore(); };
    tableWindow->onReadAgain = [this](std::size_t parameter) { readRowAgain(parameter); };
    tableWindow->onShowCommands = [this] {
        if (showCommands) {
            showCommands();
        }
    };
    tableWindow->show();
    // TableShown lets Compare, Restore and the rows' reads proceed; step drops back to Idle if the
    // link is lost.
    currentPhase = Phase::TableShown;
    const std::size_t differing = differenceCount(rows);
    setStatus(fileNameOf(loadedPath) + ": " + std::to_string(differing)
        + (differing == 1 ? " parameter differs." : " parameters differ."));
}

void SetTool::startRestore()
{
    // Runs only from a shown restore table, never from a compare table.
    if (currentPhase != Phase::TableShown || !tableWindow || tableWindow->mode() != SetTableWindow::Mode::Restore) {
        return;
    }
    plan = restorePlan(rows, tableWindow->ticked(), page.definitions);
    // Pending row reads are dropped because writeResults is rebuilt to the new plan's size and
    // their plan indexes would no longer match; the first write happens in the next restoreStep.
    checks.clear();
    writeResults.assign(plan.size(), WriteResult::Waiting);
    current = 0;
    writePhase = WritePhase::Begin;
    writeDeadline.reset();
    currentPhase = Phase::Restoring;
    setBusy(true);
    tableWindow->setRestoring(true);
    tableWindow->setProgress(0, plan.size());
    for (const PlannedWrite& write : plan) {
        tableWindow->setResult(write.parameter, WriteResult::Waiting);
    }
    setStatus("Restoring: 0 of " + std::to_string(plan.size()));
}

// Advances the planned write at current through Begin, AwaitAnswer, AwaitSettle and AwaitReadBack,
// one check per pass. A single writePatience deadline covers the whole write: set on its first
// pass, cleared by recordResult, and on timeout each phase records what is known so far.
void SetTool::restoreStep(bool linkUp, const Response& response, const Request& answered, Microseconds now)
{
    if (!linkUp || pageWithdrawn()) {
        stopRestore("the connection ended");
        return;
    }
    // An empty plan, or the last write recorded, ends the restore on the next pass with no reason
    // given.
    if (current >= plan.size()) {
        finishRestore("");
        return;
    }
    const PlannedWrite& write = plan[current];
    RegisterInput& input = *page.inputs[write.parameter];
    const ParameterDefinition& definition = page.definitions[write.parameter];
    if (!writeDeadline) {
        writeDeadline = now + writePatience;
    }
    const bool overdue = now > *writeDeadline;

    switch (writePhase) {
    case WritePhase::Begin:
        // The editor takes the file's value as if typed and sends it with its own send.
        if (input.state() != State::Ready) {
            if (overdue) {
                recordResult(WriteResult::NotWritten); // its editor never got back to Ready
            }
            return;
        }
        // After the spinner takes the file's value, an editor that shows no difference from the
        // device means the write is skipped as Unchanged and the next pass takes the next
        // parameter.
        input.spinner()->value(write.value);
        if (!input.differs()) {
            recordResult(WriteResult::Unchanged);
            return;
        }
        input.send();
        // answer starts Pending, so a timeout before the device replies is judged as no answer
        // yet.
        answer = WriteAnswer::Pending;
        writePhase = WritePhase::AwaitAnswer;
        tableWindow->setResult(write.parameter, WriteResult::Writing);
        break;
    case WritePhase::AwaitAnswer: {
        // Only a WriteRegister whose first payload word is this parameter's writeId counts, so
        // answers to polls or other writes in the same pass are ignored; an acknowledgement, no
        // answer, and any other response kind map to the three answers.
        const bool ours = answered.kind == RequestKind::WriteRegister
            && vetla::protocol::payloadWord(answered, 0) == definition.writeId;
        if (ours) {
            answer = response.kind == ResponseKind::WriteAck ? WriteAnswer::Acknowledged
                : response.kind == ResponseKind::None        ? WriteAnswer::NoAnswer
                                                             : WriteAnswer::Refused;
            writePhase = WritePhase::AwaitSettle;
        } else if (overdue) {
            recordResult(resultWithoutReadBack(answer));
        }
        break;
    }
    case WritePhase::AwaitSettle:
        // The editor shows the write's outcome; the read-back follows at once instead of after
        // the hold, so a long restore does not wait seconds per parameter.
        if (input.state() == State::Settling) {
            input.start();
            writePhase = WritePhase::AwaitReadBack;
        } else if (overdue) {
            recordResult(resultWithoutReadBack(answer));
        }
        break;
    case WritePhase::AwaitReadBack:
        if (input.state() == State::Ready) {
            // The read-back is compared as the word nearestWord gives against the planned word,
            // not as the shown value.
            const std::uint16_t readBack = nearestWord(definition, input.knownValue());
            const bool same = readBack == write.word;
            tableWindow->setDeviceText(write.parameter, shownWithUnit(definition, readBack));
            recordResult(resultWithReadBack(answer, same));
        } else if (overdue) {
            recordResult(resultWithoutReadBack(answer));
        }
        break;
    }
}

// Stores the result at current, moves on to the next write with a fresh phase and deadline, and
// updates the table, status and bar. Example: with 4 planned writes, recording the second sets
// current to 2 and the bar to 0.5.
void SetTool::recordResult(WriteResult result)
{
    writeResults[current] = result;
    tableWindow->setResult(plan[current].parameter, result);
    ++current;
    writePhase = WritePhase::Begin;
    writeDeadline.reset();
    tableWindow->setProgress(current, plan.size());
    setStatus("Restoring: " + std::to_string(current) + " of " + std::to_string(plan.size()));
    progress->value(plan.empty() ? 1.0f : static_cast<float>(current) / static_cast<float>(plan.size()));
}

void SetTool::stopRestore(const std::string& reason)
{
    if (current < plan.size()) {
        // A write handed to the editor is judged by what the device answered so far; one not
        // yet handed over was not written.
        writeResults[current]
            = writePhase == WritePhase::Begin ? WriteResult::NotWritten : resultWithoutReadBack(answer);
        tableWindow->setResult(plan[current].parameter, writeResults[current]);
        for (std::size_t index = current + 1; index < plan.size(); ++index) {
            writeResults[index] = WriteResult::NotWritten;
            tableWindow->setResult(plan[index].parameter, WriteResult::NotWritten);
        }
        // Moving current to the end means every planned write now has a result for restoreSummary
        // to count.
        current = plan.size();
    }
    finishRestore(reason);
}

// Queues a read for each planned write of this parameter whose result offers one and that is not
// already queued; the row shows Writing until checkStep judges it. Refused while a restore runs,
// and does nothing before any restore, since the plan is then empty.
void SetTool::readRowAgain(std::size_t parameter)
{
    if (currentPhase == Phase::Restoring || !tableWindow) {
        return;
    }
    if (!connected || pageWithdrawn()) {
        alert("Connect to the device first: the value is read from it.");
        return;
    }
    for (std::size_t index = 0; index < plan.size(); ++index) {
        const bool alreadyAsked = std::any_of(
            checks.begin(), checks.end(), [&](const ReadCheck& check) { return check.planIndex == index; });
        if (plan[index].parameter == parameter && offersReadAgain(writeResults[index]) && !alreadyAsked) {
            checks.push_back(ReadCheck{index, false});
            tableWindow->setResult(parameter, WriteResult::Writing);
        }
    }
}

// The reads asked for by the rows: each editor reads its value afresh (an edit the technician
// has not sent is waited for), and the value read judges the write.
void SetTool::checkStep()
{
    for (auto check = checks.begin(); check != checks.end();) {
        const PlannedWrite& write = plan[check->planIndex];
        RegisterInput& input = *page.inputs[write.parameter];
        const bool ready = input.state() == State::Ready;
        // A check starts only once its editor is Ready with no unsent edit; started records that
        // start() was called, so the next Ready holds the fresh value.
        if (!check->started) {
            if (ready && !input.differs()) {
                input.start();
                check->started = true;
            }
            ++check;
            continue;
        }
        if (!ready) {
            ++check;
            continue;
        }
        const ParameterDefinition& definition = page.definitions[write.parameter];
        const std::uint16_t readBack = nearestWord(definition, input.knownValue());
        // The write's own answer is not kept for this, so the result is taken with Pending and
        // whether the read-back matches the planned word.
        const WriteResult result = resultWithReadBack(WriteAnswer::Pending, readBack == write.word);
        writeResults[check->planIndex] = result;
        tableWindow->setDeviceText(write.parameter, shownWithUnit(definition, readBack));
        tableWindow->setResult(write.parameter, result);
        // erase returns the following check, so the iterator is not advanced again here.
        check = checks.erase(check);
    }
}

void SetTool::finishRestore(const std::string& reason)
{
    const std::string summary = restoreSummary(writeResults, reason);
    // Back to TableShown rather than Idle, so the table stays usable for row reads or another
    // restore.
    currentPhase = Phase::TableShown;
    setBusy(false);
    tableWindow->setRestoring(false);
    tableWindow->showSummary(summary);
    setStatus(summary);
}

bool SetTool::pageWithdrawn() const
{
    // A single Hidden field counts as the page being withdrawn, which every action and step treats
    // like a lost link.
    return std::any_of(page.inputs.begin(), page.inputs.end(),
        [](const RegisterInput* input) { return input->state() == State::Hidden; });
}

void SetTool::setStatus(const std::string& text)
{
    // statusText keeps the text as given for status(), while the box shows labelText's form of it
    // through copy_label, which makes the box keep its own copy.
    statusText = text;
    statusBox->copy_label(labelText(text).c_str());
    statusBox->redraw();
}

// Busy greys out all four buttons and shows the bar from zero; not busy enables them again and
// hides the bar.
void SetTool::setBusy(bool busy)
{
    for (Fl_Button* button : {save, compare, restore, readAgainWidget}) {
        if (busy) {
            button->deactivate();
        } else {
            button->activate();
        }
    }
    if (busy) {
        progress->value(0.0f);
        progress->show();
    } else {
        progress->hide();
    }
}

} // namespace vetla::gui::sets
