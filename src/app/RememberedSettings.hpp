// The remembered settings (Settings.hpp) and the window: what a start takes over and what the
// end of a run keeps. A first start proposes the first USB serial adapter of the machine as the
// port, else "COM1".
#pragma once

#include "Settings.hpp"
#include "WindowPlace.hpp"
#include "gui/SaveDialog.hpp"
#include "platform/PortList.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Slider.H>

#include <cmath>
#include <vector>

namespace vetla::app {

inline Settings firstStartSettings(const std::vector<vetla::platform::SerialPortEntry>& ports)
{
    Settings settings;
    settings.port = vetla::platform::proposedPort(ports, settings.port);
    return settings;
}

// After the window's construction (the port box already holds settings.port).
template <class Window>
void applySettings(Window& window, const Settings& settings)
{
    auto& panel = *window.connection;
    panel.portInput()->value(settings.port.c_str());
    panel.addressInput()->value(settings.address.c_str());
    panel.autoButton()->value(settings.autoAddress ? 1 : 0);
    panel.autoButton()->do_callback();

    window.values->refreshSlider->value(settings.refreshTenths / 10.0);
    window.values->csvIntervalChoice->value(settings.csvInterval);
    window.values->applyRefreshInterval();

    if (settings.windowPosition) {
        // Only where the window's whole title bar is on a screen now: a monitor may have gone
        // since, or become smaller.
        const auto [x, y] = *settings.windowPosition;
        std::vector<ScreenArea> screens;
        for (int screen = 0; screen < Fl::screen_count(); ++screen) {
            ScreenArea area;
            Fl::screen_xywh(area.x, area.y, area.width, area.height, screen);
            screens.push_back(area);
        }
        if (titleBarOnScreen(x, y, window.w(), screens)) {
            window.placeAt(x, y);
        }
    }
    vetla::gui::setSaveFolder(vetla::gui::csvFileFilter, settings.csvFolder);
    vetla::gui::setSaveFolder(vetla::gui::errorLogFileFilter, settings.errorLogFolder);
}

// `started`: what the run began with, for what is not to be kept from the window.
template <class Window>
Settings settingsOf(const Window& window, const Settings& started)
{
    const auto& panel = *window.connection;
    Settings settings;
    settings.port = panel.portInput()->value();
    settings.address = panel.addressInput()->value();
    settings.autoAddress = panel.autoButton()->value() != 0;
    settings.refreshTenths = refreshTenthsToRemember(
        static_cast<int>(std::lround(window.values->refreshSlider->value() * 10.0)), started.refreshTenths);
    settings.csvInterval = window.values->csvIntervalChoice->value();
    settings.windowPosition = std::pair{window.x(), window.y()};
    settings.csvFolder = vetla::gui::saveFolder(vetla::gui::csvFileFilter);
    settings.errorLogFolder = vetla::gui::saveFolder(vetla::gui::errorLogFileFilter);
    return settings;
}

} // namespace vetla::app
