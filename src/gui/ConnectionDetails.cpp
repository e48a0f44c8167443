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
    entries_ = listPorts ? listPorts() : std::vector<vetla::platform::SerialPortEntry>{};
    clear();
    for (const auto& entry : entries_) {
        add(menuLabel(entry.label).c_str());
    }
    if (entries_.empty()) {
        add("No serial ports found", 0, nullptr, nullptr, FL_MENU_INACTIVE);
    }
}

void PortPicker::choose(std::size_t index)
{
    if (index < entries_.size() && portChosen) {
        portChosen(entries_[index].port);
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

    portPicker_ = new PortPicker(pickerLeft, y, pickerWidth, rowHeight, "Ports");
    healthBox_ = new Fl_Box(textLeft, y, textWidth, rowHeight);
    healthBox_->box(FL_DOWN_BOX);
    healthBox_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    healthBox_->labelsize(12);
    healthBox_->tooltip("Since Connect: requests sent, answers taken, time-outs, answers with a wrong checksum, "
                        "the device's refusals (exceptions), answers dropped because they came late, other broken "
                        "answers, and the age of the last answer");
    copyButton_ = new Fl_Button(right - buttonWidth, y, buttonWidth, rowHeight, "Copy");
    copyButton_->tooltip("Copy the device's identification and the link figures, for a service report");
    copyButton_->callback(copyCallback, this);

    // The reason sits under the picker and the status, where it shows when Connect fails.
    reasonBox_ = new Fl_Box(pickerLeft, y + rowHeight + 5, right - buttonWidth - 5 - pickerLeft, rowHeight);
    reasonBox_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    reasonBox_->labelcolor(FL_DARK_RED);
    reasonBox_->labelfont(FL_HELVETICA_BOLD);
    reasonBox_->labelsize(12);
    aboutButton_ = new Fl_Button(right - buttonWidth, y + rowHeight + 5, buttonWidth, rowHeight, "About");
    aboutButton_->callback(aboutCallback, this);
    end();
}

void ConnectionDetails::showReason(const std::string& reason)
{
    reasonBox_->copy_label(labelText(reason).c_str());
    reasonBox_->copy_tooltip(reason.empty() ? nullptr : labelText(reason).c_str());
    redraw();
}

void ConnectionDetails::showHealth(const std::string& figures)
{
    if (healthBox_->label() != nullptr && figures == healthBox_->label()) {
        return; // unchanged: no redraw
    }
    healthBox_->copy_label(labelText(figures).c_str());
    healthBox_->redraw();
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
