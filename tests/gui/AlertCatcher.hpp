// Closes every alert box the code under test opens and keeps the texts it showed, so a test
// sees the real fl_alert without anyone pressing its button. The check runs as a toolkit
// timeout, which fires inside the alert's own event loop. Given a hold time, it leaves each
// alert open that long first, as a user who reads it does.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <string>
#include <vector>

namespace vetla::test {

class AlertCatcher {
public:
    explicit AlertCatcher(std::chrono::steady_clock::duration holdFor = {})
        : hold(holdFor)
    {
        Fl::add_timeout(0.0, check, this);
    }
    ~AlertCatcher() { Fl::remove_timeout(check, this); }
    AlertCatcher(const AlertCatcher&) = delete;
    AlertCatcher& operator=(const AlertCatcher&) = delete;

    // Per alert shown, the labels of its widgets (its message among them), as FLTK holds them.
    std::vector<std::vector<std::string>> alerts;

    bool showed(const std::string& label) const
    {
        for (const auto& labels : alerts) {
            for (const std::string& shown : labels) {
                if (shown == label) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    std::chrono::steady_clock::duration hold;
    // When the alert now open was first seen.
    std::chrono::steady_clock::time_point seenAt{};
    Fl_Window* seen = nullptr;

    static void check(void* data)
    {
        auto* catcher = static_cast<AlertCatcher*>(data);
        // The alert is the one modal window. Hide it only after the walk over the windows.
        Fl_Window* alert = nullptr;
        for (Fl_Window* window = Fl::first_window(); window != nullptr; window = Fl::next_window(window)) {
            if (window->modal() && window->shown()) {
                alert = window;
                break;
            }
        }
        if (alert != nullptr && alert != catcher->seen) {
            catcher->seen = alert;
            catcher->seenAt = std::chrono::steady_clock::now();
        }
        if (alert != nullptr && std::chrono::steady_clock::now() - catcher->seenAt >= catcher->hold) {
            catcher->seen = nullptr;
            std::vector<std::string> labels;
            for (int index = 0; index < alert->children(); ++index) {
                if (const char* label = alert->child(index)->label()) {
                    labels.emplace_back(label);
                }
            }
            catcher->alerts.push_back(labels);
            alert->hide();
        }
        Fl::repeat_timeout(0.005, check, data);
    }
};

} // namespace vetla::test
