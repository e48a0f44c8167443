// A home folder of the test's own for as long as it lives: HOME and XDG_CONFIG_HOME point into a
// fresh temporary folder, so that whatever the program remembers goes there and never into the
// store of the user who runs the tests.
#pragma once

#include "support/FileTestSupport.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vetla::test {

class TemporaryHome {
public:
    TemporaryHome()
        : previousHome(variable("HOME"))
        , previousConfig(variable("XDG_CONFIG_HOME"))
    {
        ::setenv("HOME", folder.path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder.path / ".config").c_str(), 1);
    }
    ~TemporaryHome()
    {
        restore("HOME", previousHome);
        restore("XDG_CONFIG_HOME", previousConfig);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    // The settings file the program wrote, wherever this FLTK version keeps it; "" if none.
    std::string settingsFile() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path)) {
            if (entry.path().filename() == "korvant.prefs") {
                return entry.path().string();
            }
        }
        return "";
    }

    TempFolder folder;

private:
    static std::optional<std::string> variable(const char* name)
    {
        const char* value = std::getenv(name);
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
    }
    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::optional<std::string> previousHome;
    std::optional<std::string> previousConfig;
};

} // namespace vetla::test
