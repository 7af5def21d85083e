// Replaces a file's content whole: new data goes to a temporary sibling that is flushed and renamed
// over the target, so the target is never seen half written, not even after a power cut.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace morlen::presets
{
// The system calls the write makes, so that tests can make any of them fail. Each behaves like the
// POSIX call of the same name: -1 and errno on failure.
struct FileSystemCalls
{
    std::function<int (const char* path, int flags, int mode)> openFile;
    std::function<long (int fd, const void* data, std::size_t size)> writeFile;
    std::function<int (int fd)> syncFile;
    std::function<int (int fd)> closeFile;
    std::function<int (const char* from, const char* to)> renameFile;
    std::function<int (const char* path)> removeFile;
    std::function<void (int milliseconds)> sleepFor;
    std::function<long()> processId;

    static const FileSystemCalls& system();
};

// A file created by createUniqueSiblingFile. It owns the file on disk: unless its path was cleared
// (the file was moved into place), the destructor closes it and removes it.
class TempFile
{
public:
    TempFile() = default;
    TempFile (std::filesystem::path filePath, int fileDescriptor, const FileSystemCalls& callsToUse);
    TempFile (TempFile&& other) noexcept;
    TempFile& operator= (TempFile&& other) noexcept;
    TempFile (const TempFile&) = delete;
    TempFile& operator= (const TempFile&) = delete;
    ~TempFile();

    bool closeHandle();
    void release() { path.clear(); }
    bool isValid() const { return ! path.empty(); }

    std::filesystem::path path;
    int fd = -1;

private:
    void reset();

    const FileSystemCalls* calls = nullptr;
};

// A new file beside `target` named target + suffix + "-" + process ID + "-" + counter, opened for
// writing and created exclusively. An empty TempFile when 64 names in a row are taken or on any error.
TempFile createUniqueSiblingFile (const std::filesystem::path& target, const char* suffix,
                                  const FileSystemCalls& calls = FileSystemCalls::system());

// True when the target now holds exactly `data`; false leaves the old target in place (or, if even
// restoring it failed, under its ".bak" name) and never leaves the new data behind. Never throws.
bool writeFileAtomically (const std::string& targetUtf8, const std::string& data,
                          const FileSystemCalls& calls = FileSystemCalls::system());
} // namespace morlen::presets
