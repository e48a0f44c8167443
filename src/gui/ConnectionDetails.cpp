// The strip under the connection panel; see ConnectionDetails.hpp.
#include "gui/ConnectionDetails.hpp"

#include "gui/LabelText.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_ask.H>

#ifndef KORVANT_VERSION
#define KORVANT_VERSION "unknown"
#endif

namespace vetla::gui {

namespace {

// The licences, in one place: the program's own, and that of the toolkit it is built with.
constexpr const char* licenceText = "Korvant is proprietary software of Korvant. All rights reserved.\n"
                                    "It uses FLTK (www.fltk.org), free software under the GNU Library General\n"
                                    "Public License version 2 with the FLTK exceptions.";

// A menu entry's text as FLTK's menu takes it: '/' would start a submenu and '\\' escape,
// '&' underline the next letter and '@' start a symbol. Port labels carry adapter names that
// a manufacturer chose.
std::string menuLabel(const std::string& text)
{
    std::string label;
    for (const char character : labelText(text)) {
        if (character == '/' || character == '\\') {
            label.push_back('\\');
        } else if (character == '&') {
            label.push_back('&');
        }
        label.push_back(character);
    }
    return label;
}

std::string versionText(int apiVersion)
{
    return std::to_string(apiVersion / 10000) + "." + std::to_string(apiVersion / 100 % 100) + "."
        + std::to_string(apiVersion % 100);
}

} // namespace

PortPicker::PortPicker(int x, int y, int width, int height, const char* label)
    : Fl_Menu_Button(x, y, width, height, label)
{
    callback(chosenCallback, this);
    tooltip("Serial ports of this computer");
}

void PortPicker::refresh()
{
    shownEntries = listPorts ? listPorts() : std::vector<vetla::platform::SerialPortEntry>{};
    clear();
    for (const auto& entry : shownEntries) {
        add(menuLabel(entry.label).c_str());
    }
    if (shownEntries.empty()) {
        add("No serial ports found", 0, nullptr, nullptr, FL_MENU_INACTIVE);
    }
}

void PortPicker::choose(std::size_t index)
{
    if (index < shownEntries.size() && portChosen) {
        portChosen(shownEntries[index].port);
    }
}

int PortPicker::handle(int event)
{
    // Opened by a click, or by the keyboard while it has the focus.
    const bool opening = (event == FL_PUSH) || (event == FL_KEYBOARD && Fl::focus() == this && Fl::event_key() == ' ');
    if (opening && active_r()) {
        refresh();
    }
    return Fl_Menu_Button::handle(event);
}

void PortPicker::chosenCallback(Fl_Widget*, void* picker)
{
    auto* self = static_cast<PortPicker*>(picker);
    if (self->value() >= 0) {
        self->choose(static_cast<std::size_t>(self->value()));
    }
}

ConnectionDetails::ConnectionDetails(int x, int y, int width, int height)
    : Fl_Group(x, y, width, height)
{
    // Two rows; the picker lines up under the port box (at 10 and 120 wide in the panel's
    // 790-wide design frame, scaled as the panel is), the buttons on the right. The picker's
    // menu opens downwards over the reason line, so the health line stays in view.
    const int rowHeight = (height - 5) / 2;
    const int buttonWidth = 90;
    const int pickerLeft = x + (10 * width + 395) / 790;
    const int pickerWidth = x + (130 * width + 395) / 790 - pickerLeft;
    const int textLeft = pickerLeft + pickerWidth + 5;
    const int right = x + (780 * width + 395) / 790;
    const int textWidth = right - buttonWidth - 5 - textLeft;

    portPickerMenu = new PortPicker(pickerLeft, y, pickerWidth, rowHeight, "Ports");
    healthTextBox = new Fl_Box(textLeft, y, textWidth, rowHeight);
    healthTextBox->box(FL_DOWN_BOX);
    healthTextBox->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    healthTextBox->labelsize(12);
    healthTextBox->tooltip("Since the device first answered: requests sent, answers taken, time-outs, answers with a "
                           "wrong checksum, the device's refusals (exceptions), answers dropped because they came "
                           "late, other broken answers, and the age of the last answer; then the addresses the "
                           "search asked without answer");
    copyPushButton = new Fl_Button(right - buttonWidth, y, buttonWidth, rowHeight, "Copy");
    copyPushButton->tooltip("Copy the device's identification and the link figures, for a service report");
    copyPushButton->callback(copyCallback, this);

    // The reason sits under the picker and the status, where it shows when Connect fails.
    reasonTextBox = new Fl_Box(pickerLeft, y + rowHeight + 5, right - buttonWidth - 5 - pickerLeft, rowHeight);
    reasonTextBox->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    reasonTextBox->labelcolor(FL_DARK_RED);
    reasonTextBox->labelfont(FL_HELVETICA_BOLD);
    reasonTextBox->labelsize(12);
    aboutPushButton = new Fl_Button(right - buttonWidth, y + rowHeight + 5, buttonWidth, rowHeight, "About");
    aboutPushButton->callback(aboutCallback, this);
    end();
}

void ConnectionDetails::showReason(const std::string& reason)
{
    reasonTextBox->copy_label(labelText(reason).c_str());
    reasonTextBox->copy_tooltip(reason.empty() ? nullptr : labelText(reason).c_str());
    redraw();
}

void ConnectionDetails::showHealth(const std::string& figures)
{
    if (healthTextBox->label() != nullptr && figures == healthTextBox->label()) {
        return; // unchanged: no redraw
    }
    healthTextBox->copy_label(labelText(figures).c_str());
    healthTextBox->redraw();
}

void ConnectionDetails::copyReport()
{
    const std::string text = reportText ? reportText() : "";
    Fl::copy(text.c_str(), static_cast<int>(text.size()), 0);
    Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
}

void ConnectionDetails::aboutCallback(Fl_Widget*, void*)
{
    showAbout();
}

void ConnectionDetails::copyCallback(Fl_Widget*, void* details)
{
    static_cast<ConnectionDetails*>(details)->copyReport();
}

std::string aboutText(const std::string& version, int fltkApiVersion)
{
    return "Korvant " + version + "\nService and monitoring tool for a grid-feeding power converter\n\nFLTK "
        + versionText(fltkApiVersion) + "\n\n" + licenceText;
}

const char* programVersion()
{
    return KORVANT_VERSION;
}

void showAbout()
{
    fl_message_title("About Korvant");
    fl_message("%s", aboutText(programVersion(), Fl::api_version()).c_str());
}

} // namespace vetla::gui
