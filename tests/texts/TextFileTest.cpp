// Saved files against a disk that refuses them, and files that are not files chosen to be read.
#include "gui/TextFile.hpp"

#include "support/FileTestSupport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vetla::gui::openRegularFile;
using vetla::gui::writeTextFile;
using vetla::test::fileBytes;
using vetla::test::TempFolder;

// Two lines, both newline-terminated, so any partial overwrite or truncation after a failed save
// shows up in the byte-for-byte checks.
const std::string oldContent = "the old file\nwith two lines\n";

void writeOld(const std::string& path)
{
    // Binary mode keeps the newlines as written. The temporary stream is flushed and closed at the
    // end of the statement, so the file is complete before the test goes on.
    std::ofstream(path, std::ios::binary) << oldContent;
}

std::size_t filesIn(const std::filesystem::path& folder)
{
    // Counts every entry in the folder, FIFOs and subfolders included; a count equal to the
    // entries the test made shows that no temporary file was left beside the target.
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// The disk takes no more than `bytes` per file for the length of a test: a full disk without root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Both the soft and the hard limit are saved. Only the soft one is lowered below, so
        // setting the saved limits back needs no privilege.
        getrlimit(RLIMIT_FSIZE, &saved);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
        // whole test process.
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit comes back before the handler, so no write made between the two steps can raise
    // the signal with the default action in place.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    // Copying is deleted so the limits and the handler are restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

TEST(SavedFile, ReplacesTheOldFileWhole)
{
    const TempFolder folder;
    const std::string path = folder.file("set.json");
    writeOld(path);
    // The pieces are written in order. The new text is shorter than the old, so a file that was
    // not truncated would still hold the old tail.
    ASSERT_TRUE(writeTextFile(path, "w", {"new ", "content\n"}));
    EXPECT_EQ(fileBytes(path), "new content\n");
    EXPECT_EQ(filesIn(folder.path), 1U);
}

TEST(SavedFile, AFullDiskLeavesTheOldFileByteForByte)
{
    const TempFolder folder;
    const std::string path = folder.file("trend.csv");
    writeOld(path);
    // At 64 KiB, sixteen times the 4096-byte limit, the write has to fail partway.
    const std::string large(64 * 1024, 'x');
    {
        const FileSizeLimit limit(4096);
        EXPECT_FALSE(writeTextFile(path, "w", {large, "\n"}));
    }
    EXPECT_EQ(fileBytes(path), oldContent);
    EXPECT_EQ(filesIn(folder.path), 1U) << "the unfinished file is removed";

    // A new file that fails leaves nothing behind.
    const std::string fresh = folder.file("fresh.csv");
    {
        const FileSizeLimit limit(4096);
        EXPECT_FALSE(writeTextFile(fresh, "w", {large}));
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(filesIn(folder.path), 1U);
}

TEST(SavedFile, ABinaryFileCutByAFullDiskLeavesTheOldOne)
{
    const TempFolder folder;
    const std::string path = folder.file("trend.png");
    writeOld(path);
    // The same 64 KiB as the text test, so the writer's fwrite comes up short under the limit.
    const std::string picture(64 * 1024, '\x89');
    {
        const FileSizeLimit limit(4096);
        // The callback gets the open file and returns whether its own write succeeded; here that
        // is false when fwrite writes fewer bytes than asked.
        EXPECT_FALSE(vetla::gui::replaceFileWith(path, true,
            [&](std::FILE* file) { return std::fwrite(picture.data(), 1, picture.size(), file) == picture.size(); }));
    }
    EXPECT_EQ(fileBytes(path), oldContent);
    EXPECT_EQ(filesIn(folder.path), 1U);
    // Without the limit, the same call succeeds, so the earlier failure came from the limit alone.
    EXPECT_TRUE(vetla::gui::replaceFileWith(path, true,
        [&](std::FILE* file) { return std::fwrite(picture.data(), 1, picture.size(), file) == picture.size(); }));
    EXPECT_EQ(fileBytes(path), picture);
}

TEST(SavedFile, AReadOnlyFolderLeavesTheOldFile)
{
    if (geteuid() == 0) {
        // Permission bits do not stop root, so the refusal this test needs cannot happen.
        GTEST_SKIP() << "root writes into read-only folders";
    }
    const TempFolder folder;
    const std::string path = folder.file("error.txt");
    writeOld(path);
    // Read and execute but no write: no new entry can be made in the folder.
    chmod(folder.path.c_str(), 0555);
    EXPECT_FALSE(writeTextFile(path, "w", {"new\n"}));
    // Restored straight after the call, before any check, so the folder is writable again whatever
    // the checks find.
    chmod(folder.path.c_str(), 0755);
    EXPECT_EQ(fileBytes(path), oldContent);
    EXPECT_EQ(filesIn(folder.path), 1U);
}

TEST(SavedFile, OnlyAFileIsReplaced)
{
    const TempFolder folder;
    const std::string fifo = folder.file("fifo.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string subfolder = folder.file("folder.csv");
    std::filesystem::create_directory(subfolder);
    // Neither path is a regular file; both saves must be refused.
    for (const std::string& path : {fifo, subfolder}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(writeTextFile(path, "w", {"row\n"}));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_directory(subfolder));
    // Two entries, the FIFO and the subfolder: nothing was created next to them.
    EXPECT_EQ(filesIn(folder.path), 2U);
}

TEST(SavedFile, AppendingKeepsWhatIsThere)
{
    const TempFolder folder;
    const std::string path = folder.file("log.csv");
    writeOld(path);
    // Mode "a" adds to the end; the old bytes must come first, unchanged.
    ASSERT_TRUE(writeTextFile(path, "a", {"row\n"}));
    EXPECT_EQ(fileBytes(path), oldContent + "row\n");
}

TEST(ReadFile, OnlyRegularFilesAreOpenedAndNothingWaits)
{
    const TempFolder folder;
    const std::string regular = folder.file("set.json");
    writeOld(regular);
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string subfolder = folder.file("folder.json");
    std::filesystem::create_directory(subfolder);
    struct Case {
        const char* what;
        std::string path;
        bool opened;
    };
    const Case cases[] = {
        {"a regular file", regular, true},
        {"a FIFO no one writes to", fifo, false},
        {"a folder", subfolder, false},
        {"a device", "/dev/zero", false},
        {"nothing", folder.file("missing.json"), false},
    };
    // Opening a FIFO that has no writer for reading blocks until a writer appears. This loop
    // finishing at all shows openRegularFile did not wait on it.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::FILE* file = openRegularFile(row.path);
        EXPECT_EQ(file != nullptr, row.opened);
        // Only an opened file is closed; the other cases return null.
        if (file != nullptr) {
            std::fclose(file);
        }
    }
}

} // namespace
