// Replaces a file's content whole: new data goes to a temporary sibling that is renamed over the
// target, so the target is never seen half written. The data is flushed to the disk before the
// rename, and the rename itself is made durable, so that this holds across a power cut too.
#pragma once

#include "untrusted/ReadOnlyFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace morlen::presets
{
#if defined (_WIN32)
// The Win32 calls the write makes, so that tests can make any of them fail. Each behaves like the
// Win32 call it stands for and reports its error through SetLastError.
struct FileSystemCalls
{
    using Handle = void*; // a Win32 HANDLE; INVALID_HANDLE_VALUE when there is none

    // CreateFileW: GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL.
    std::function<Handle (const wchar_t* path)> createNewFile;
    std::function<bool (Handle handle, const void* data, unsigned long size, unsigned long& written)> writeFile;
    std::function<bool (Handle handle)> flushFile; // FlushFileBuffers
    std::function<bool (Handle handle)> closeHandle;
    std::function<bool (const wchar_t* from, const wchar_t* to, unsigned long flags)> moveFile;
    std::function<bool (const wchar_t* path)> removeFile;
    std::function<void (int milliseconds)> sleepFor;
    std::function<unsigned long()> processId;

    // CreateFileW with DELETE access and full sharing, closed at once. Windows refuses to move a
    // file over one that another program holds open with ERROR_ACCESS_DENIED, as it refuses a file
    // the user may not change; this open tells the two apart (ERROR_SHARING_VIOLATION for the first).
    std::function<bool (const wchar_t* path)> openForDeletion;

    static const FileSystemCalls& system();
    static Handle invalidHandle() noexcept { return reinterpret_cast<Handle> (static_cast<std::intptr_t> (-1)); }
};
#else
// The system calls the write makes, so that tests can make any of them fail. Each behaves like the
// POSIX call of the same name: -1 and errno on failure.
struct FileSystemCalls
{
    using Handle = int; // a file descriptor; -1 when there is none

    std::function<int (const char* path, int flags, int mode)> openFile;
    std::function<long (int fd, const void* data, std::size_t size)> writeFile;
    std::function<int (int fd)> syncFile;
    std::function<int (int fd)> closeFile;
    std::function<int (const char* from, const char* to)> renameFile;
    std::function<int (const char* path)> removeFile;
    std::function<void (int milliseconds)> sleepFor;
    std::function<long()> processId;
    std::function<int (int fd, int mode)> changeMode; // fchmod

    static const FileSystemCalls& system();
    static constexpr Handle invalidHandle() noexcept { return -1; }
};
#endif

// A file created by createUniqueSiblingFile. It owns the file on disk: unless its path was cleared
// (the file was moved into place), the destructor closes it and removes it.
class TempFile
{
public:
    TempFile() = default;
    TempFile (std::filesystem::path filePath, FileSystemCalls::Handle openHandle, const FileSystemCalls& callsToUse);
    TempFile (TempFile&& other) noexcept;
    TempFile& operator= (TempFile&& other) noexcept;
    TempFile (const TempFile&) = delete;
    TempFile& operator= (const TempFile&) = delete;
    ~TempFile();

    bool closeHandle();
    void release() { path.clear(); }
    bool isValid() const { return ! path.empty(); }

    std::filesystem::path path;
    FileSystemCalls::Handle handle = FileSystemCalls::invalidHandle();

private:
    void reset();

    const FileSystemCalls* calls = nullptr;
};

// A new file beside `target` named target + suffix + "-" + process ID + "-" + counter, opened for
// writing and created exclusively. An empty TempFile when 64 names in a row are taken or on any error.
TempFile createUniqueSiblingFile (const std::filesystem::path& target, const char* suffix,
                                  const FileSystemCalls& calls = FileSystemCalls::system());

// Why a write failed, for a message that names the cause.
enum class WriteFailure
{
    none,
    readOnlyFile,  // the target is marked read-only: no write permission for anybody (a file to keep)
    accessDenied,  // the system refused access to the target or its folder
    other
};

// True when the target now holds exactly `data`; false leaves the old target in place (or, if even
// restoring it failed, under its ".bak" name) and never leaves the new data behind. Never throws.
// Only a target that another program holds open is tried again; every other refusal fails at once.
// A target marked read-only is never replaced; a replaced one keeps its permission bits, and a new
// one takes those of `permissionsFrom` when given (the file it is a renamed copy of).
bool writeFileAtomically (const std::string& targetUtf8, const std::string& data, const FileSystemCalls& calls,
                          WriteFailure& failure, const std::filesystem::path& permissionsFrom = {});

bool writeFileAtomically (const std::string& targetUtf8, const std::string& data,
                          const FileSystemCalls& calls = FileSystemCalls::system());

using morlen::untrusted::isReadOnlyFile;

// Removes one file through the same system calls; true when it is gone. A file marked read-only is
// kept, as Windows keeps it, and `failure` says why a file stays.
bool removeFile (const std::filesystem::path& path, const FileSystemCalls& calls, WriteFailure& failure);

bool removeFile (const std::filesystem::path& path, const FileSystemCalls& calls = FileSystemCalls::system());
} // namespace morlen::presets
