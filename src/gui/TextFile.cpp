// Writing chosen files; see TextFile.hpp.
#include "gui/TextFile.hpp"

#include "gui/LabelText.hpp"

#include <FL/fl_ask.H>
#include <FL/fl_utf8.h>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vetla::gui {

namespace {

bool writePieces(std::FILE* file, std::initializer_list<std::string_view> pieces)
{
    for (const std::string_view piece : pieces) {
        if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) {
            return false;
        }
    }
    return true;
}

// Buffered bytes reach the disk only on a flush, so a full disk often shows up only here.
bool flushedToDisk(std::FILE* file)
{
    if (std::fflush(file) != 0) {
        return false;
    }
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

bool replaceFile(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    const auto wide = [](const std::string& text) {
        std::wstring converted(text.size() + 1, L'\0');
        const unsigned length = fl_utf8towc(text.c_str(), static_cast<unsigned>(text.size()), converted.data(),
            static_cast<unsigned>(converted.size()));
        converted.resize(length);
        return converted;
    };
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// A new file beside path that no one else holds, opened for writing, with its name. Made with
// an exclusive create, so a file of the same name is never overwritten either (msvcrt, the C
// runtime mingw-w64 links by default, does not know fopen's "x").
std::FILE* createTemporaryBeside(const std::string& path, bool binary, std::string& temporaryPath)
{
    static unsigned counter = 0;
#ifdef _WIN32
    const int flags = O_WRONLY | O_CREAT | O_EXCL | (binary ? O_BINARY : O_TEXT);
#else
    static_cast<void>(binary); // POSIX opens text and binary files alike
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = path + ".saving-" + std::to_string(++counter);
        const int descriptor = fl_open(temporaryPath.c_str(), flags, 0666);
        if (descriptor < 0) {
            if (errno != EEXIST) {
                return nullptr;
            }
            continue;
        }
#ifdef _WIN32
        std::FILE* file = _fdopen(descriptor, binary ? "wb" : "w");
        const auto closeDescriptor = _close;
#else
        std::FILE* file = fdopen(descriptor, "w");
        const auto closeDescriptor = close;
#endif
        if (file == nullptr) {
            closeDescriptor(descriptor);
            fl_unlink(temporaryPath.c_str());
        }
        return file;
    }
    return nullptr;
}

} // namespace

bool writeTextFile(const std::string& path, const char* mode, std::initializer_list<std::string_view> pieces)
{
    if (std::string_view(mode) == "a") {
        std::FILE* file = fl_fopen(path.c_str(), mode);
        if (file == nullptr) {
            return false;
        }
        const bool written = writePieces(file, pieces);
        const bool closed = std::fclose(file) == 0;
        return written && closed;
    }
    return replaceFileWith(path, false, [&](std::FILE* file) { return writePieces(file, pieces); });
}

bool replaceFileWith(const std::string& path, bool binary, const std::function<bool(std::FILE*)>& write)
{
    // A file replaced is written whole beside it first and renamed over it only when complete,
    // so a save that fails half way leaves the old file as it was.
    // Only a file is replaced: a device, a FIFO or a folder of that name stays what it is.
    struct stat status { };
    if (fl_stat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) != S_IFREG : errno != ENOENT) {
        return false;
    }
    std::string temporaryPath;
    std::FILE* file = createTemporaryBeside(path, binary, temporaryPath);
    if (file == nullptr) {
        return false;
    }
    const bool written = write(file) && flushedToDisk(file);
    const bool closed = std::fclose(file) == 0;
    if (written && closed && replaceFile(temporaryPath, path)) {
        return true;
    }
    fl_unlink(temporaryPath.c_str());
    return false;
}

std::FILE* openRegularFile(const std::string& path)
{
#ifdef _WIN32
    // No FIFOs to wait on here; a folder or a device is still not a file.
    struct stat status { };
    if (fl_stat(path.c_str(), &status) != 0 || (status.st_mode & S_IFMT) != S_IFREG) {
        return nullptr;
    }
    return fl_fopen(path.c_str(), "rb");
#else
    // Opened without blocking, so a FIFO with no writer returns at once; judged by what was
    // opened, not by the name, so nothing can be swapped in between.
    const int descriptor = fl_open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat status { };
    const int flags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0
        || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        close(descriptor);
    }
    return file;
#endif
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
