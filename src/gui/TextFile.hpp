// Writing the files the user chooses: opened, written and closed in one go, in text mode, so
// the platform's runtime writes its own line ends. And the one alert a failed write shows.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vetla::gui {

// Opens path with fl_fopen in mode ("w" replaces, "a" appends), writes the pieces in order and
// closes it. Stops at the first piece that fails. True only when opening, every piece and the
// close (which flushes) succeeded.
bool writeTextFile(const std::string& path, const char* mode, std::initializer_list<std::string_view> pieces);

// Whether the file ends inside a line: its last byte is not a line end (a write cut short).
// False for an empty file or one that cannot be read.
bool endsInsideALine(const std::string& path);

// The toolkit's alert "Could not write: <path>". The path is an argument of the format, never
// the format itself, and an '@' in it is shown as it is.
void alertCouldNotWrite(const std::string& path);

} // namespace vetla::gui
