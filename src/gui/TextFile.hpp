// Writing the files the user chooses: opened, written and closed in one go, in text mode, so
// the platform's runtime writes its own line ends. And the one alert a failed write shows.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vetla::gui {

// Writes the pieces in order to path, in text mode. Mode "a" appends to the file. Mode "w"
// replaces it: the pieces go to a new file in the same folder, flushed to the disk, which is
// then renamed over path; on any failure that file is removed and the old one stays byte for
// byte. True only when every piece reached the file.
bool writeTextFile(const std::string& path, const char* mode, std::initializer_list<std::string_view> pieces);

// Replaces path as writeTextFile's "w" does, with what `write` puts into the open file (binary
// or text mode); `write` says whether all of it went in.
bool replaceFileWith(const std::string& path, bool binary, const std::function<bool(std::FILE*)>& write);

// Opens path for reading in binary mode only if it is a regular file, and without waiting:
// a FIFO, a device or a folder chosen by mistake gives null instead of freezing the window.
std::FILE* openRegularFile(const std::string& path);

// Whether the file ends inside a line: its last byte is not a line end (a write cut short).
// False for an empty file or one that cannot be read.
bool endsInsideALine(const std::string& path);

// The toolkit's alert "Could not write: <path>". The path is an argument of the format, never
// the format itself, and an '@' in it is shown as it is.
void alertCouldNotWrite(const std::string& path);

} // namespace vetla::gui
