// Writes a picture as a PNG file (libpng): 8-bit RGB, rows from the top. No FLTK.
#pragma once

#include <cstdio>
#include <span>

namespace vetla::gui {

// rgb holds width x height x 3 bytes. The caller opens the file (binary) and closes it;
// true when the whole picture went into it.
bool writePng(std::FILE* file, int width, int height, std::span<const unsigned char> rgb);

} // namespace vetla::gui
