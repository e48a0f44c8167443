// Writing chosen files; see TextFile.hpp.
#include "gui/TextFile.hpp"

#include "gui/LabelText.hpp"

#include <FL/fl_ask.H>
#include <FL/fl_utf8.h>

#include <cstdio>

namespace vetla::gui {

bool writeTextFile(const std::string& path, const char* mode, std::initializer_list<std::string_view> pieces)
{
    std::FILE* file = fl_fopen(path.c_str(), mode);
    if (file == nullptr) {
        return false;
    }
    bool written = true;
    for (const std::string_view piece : pieces) {
        if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) {
            written = false;
            break;
        }
    }
    // Buffered bytes reach the disk only here, so a full disk often shows up at the close.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

bool endsInsideALine(const std::string& path)
{
    std::FILE* file = fl_fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    const bool inside = std::fseek(file, -1, SEEK_END) == 0 && std::fgetc(file) != '\n';
    std::fclose(file);
    return inside;
}

void alertCouldNotWrite(const std::string& path)
{
    fl_alert("Could not write: %s", labelText(path).c_str());
}

} // namespace vetla::gui
