// Replaces a file's content whole: new data goes to a temporary sibling that is renamed over the
// target, so the target is never seen half written. The data is flushed to the disk before the
// rename, and the rename itself is made durable, so that this holds across a power cut too.
#include "presets/AtomicFileWrite.h"

#include "presets/PresetPaths.h"
#include "untrusted/WindowsApi.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#if ! defined (_WIN32)
 #include <cerrno>
 #include <chrono>
 #include <thread>

 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace morlen::presets
{
namespace
{
std::atomic<std::uint64_t> siblingCounter { 0 };

constexpr std::size_t maxWriteChunk = 1048576;
constexpr int maxSiblingNames = 64;
constexpr int renameAttempts = 6;
constexpr int firstRetryDelayMs = 15;

enum class Creation { created, nameTaken, failed };

#if defined (_WIN32)
using SystemError = DWORD;

// Windows cannot rename over a file that somebody holds open without sharing deletion; the retries
// and the backup route below exist for that case (a virus scanner or a file indexer, typically).
constexpr DWORD replaceFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
constexpr DWORD restoreFlags = MOVEFILE_WRITE_THROUGH;

Creation createExclusive (const FileSystemCalls& calls, const std::filesystem::path& path, FileSystemCalls::Handle& handle)
{
    handle = calls.createNewFile (path.c_str());

    if (handle != INVALID_HANDLE_VALUE)
        return Creation::created;

    const auto error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Creation::nameTaken : Creation::failed;
}

bool writeAll (const FileSystemCalls& calls, FileSystemCalls::Handle handle, const std::string& data)
{
    for (std::size_t written = 0; written < data.size();)
    {
        const auto chunk = static_cast<unsigned long> (std::min (maxWriteChunk, data.size() - written));
        unsigned long done = 0;

        if (! calls.writeFile (handle, data.data() + written, chunk, done) || done == 0)
            return false;

        written += done;
    }

    return true;
}

// MOVEFILE_WRITE_THROUGH makes only the rename durable, not the data of a file renamed within its
// volume: without this flush a power cut right after the move could leave an empty or partial file.
bool flushFile (const FileSystemCalls& calls, FileSystemCalls::Handle handle) { return calls.flushFile (handle); }

// The move is made write-through, which returns once the folder's change is on the disk.
void flushFolder (const FileSystemCalls&, const std::filesystem::path&) {}

bool closeNative (const FileSystemCalls& calls, FileSystemCalls::Handle handle) { return calls.closeHandle (handle); }

SystemError lastSystemError() { return GetLastError(); }

WriteFailure failureFor (SystemError error, const std::filesystem::path& target)
{
    if (error != ERROR_ACCESS_DENIED)
        return WriteFailure::other;

    // Windows refuses to replace a read-only file with the same error as a file it may not touch.
    return isReadOnlyFile (target) ? WriteFailure::readOnlyFile : WriteFailure::accessDenied;
}

// Another program that holds the file open (a virus scanner, an indexer) lets go of it soon. A
// replace that meets such a file reports a sharing or lock violation, or access denied when the
// file is the target; then only a target that the user may change is worth another try.
bool isTransient (const FileSystemCalls& calls, SystemError error, const std::filesystem::path& target)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return true;

    if (error != ERROR_ACCESS_DENIED || isReadOnlyFile (target))
        return false;

    if (calls.openForDeletion (target.c_str()))
        return true; // let go of since the replace, or shared for deletion: the next try may work

    const auto openError = GetLastError();
    return openError == ERROR_SHARING_VIOLATION || openError == ERROR_LOCK_VIOLATION;
}

bool replaceFile (const FileSystemCalls& calls, const std::filesystem::path& from, const std::filesystem::path& to)
{
    return calls.moveFile (from.c_str(), to.c_str(), replaceFlags);
}

// Puts the old content back under a name that the failed replacement left free.
void restoreFile (const FileSystemCalls& calls, const std::filesystem::path& from, const std::filesystem::path& to)
{
    calls.moveFile (from.c_str(), to.c_str(), restoreFlags);
}

bool removeNative (const FileSystemCalls& calls, const std::filesystem::path& path) { return calls.removeFile (path.c_str()); }

// Windows itself refuses to move a file over one marked read-only (see failureFor).
bool isMarkedReadOnly (const std::filesystem::file_status&) { return false; }

// Who may read a file here is the folder's to say: the new file inherits it as the old one did.
bool takeTargetMode (const FileSystemCalls&, FileSystemCalls::Handle, const std::filesystem::file_status&) { return true; }

#else
using SystemError = int;

Creation createExclusive (const FileSystemCalls& calls, const std::filesystem::path& path, FileSystemCalls::Handle& handle)
{
    handle = calls.openFile (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (handle >= 0)
        return Creation::created;

    return errno == EEXIST ? Creation::nameTaken : Creation::failed;
}

bool writeAll (const FileSystemCalls& calls, int fd, const std::string& data)
{
    std::size_t written = 0;

    while (written < data.size())
    {
        const auto chunk = std::min (maxWriteChunk, data.size() - written);
        const auto result = calls.writeFile (fd, data.data() + written, chunk);

        if (result < 0 && errno == EINTR)
            continue;

        if (result <= 0)
            return false;

        written += static_cast<std::size_t> (result);
    }

    return true;
}

// Without the flush a power cut right after the rename could leave an empty or partial file.
bool flushFile (const FileSystemCalls& calls, int fd) { return calls.syncFile (fd) == 0; }

SystemError lastSystemError() { return errno; }

// POSIX renames over open files, so only a busy target is worth another try.
bool isTransient (const FileSystemCalls&, SystemError error, const std::filesystem::path&) { return error == EBUSY; }

// Only the folder can refuse a rename or a removal here (a read-only file is refused before, see
// isMarkedReadOnly).
WriteFailure failureFor (SystemError error, const std::filesystem::path&)
{
    return error == EACCES || error == EPERM || error == EROFS ? WriteFailure::accessDenied : WriteFailure::other;
}

// Makes the rename itself survive a power cut. The target already holds the new data when this
// runs, so a failure here cannot be undone and does not change the outcome.
void flushFolder (const FileSystemCalls& calls, const std::filesystem::path& folder)
{
    const auto fd = calls.openFile (folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);

    if (fd < 0)
        return;

    calls.syncFile (fd);
    calls.closeFile (fd);
}

bool closeNative (const FileSystemCalls& calls, int fd)
{
    const auto result = calls.closeFile (fd);
    return result == 0 || errno == EINTR; // Linux releases the descriptor even when interrupted
}

bool replaceFile (const FileSystemCalls& calls, const std::filesystem::path& from, const std::filesystem::path& to)
{
    return calls.renameFile (from.c_str(), to.c_str()) == 0;
}

void restoreFile (const FileSystemCalls& calls, const std::filesystem::path& from, const std::filesystem::path& to)
{
    replaceFile (calls, from, to);
}

bool removeNative (const FileSystemCalls& calls, const std::filesystem::path& path) { return calls.removeFile (path.c_str()) == 0; }

// A rename asks only the folder, so it would replace a file that its owner marked read-only, which
// Windows refuses.
using morlen::untrusted::isMarkedReadOnly;

// The new file takes the permission bits of the one it replaces (a private preset stays private),
// while it is still empty.
bool takeTargetMode (const FileSystemCalls& calls, int fd, const std::filesystem::file_status& status)
{
    if (! std::filesystem::is_regular_file (status))
        return true;

    return calls.changeMode (fd, static_cast<int> (status.permissions() & std::filesystem::perms::all)) == 0;
}
#endif

bool replaceThroughBackup (const FileSystemCalls& calls, TempFile& temp, const std::filesystem::path& target)
{
    auto backup = createUniqueSiblingFile (target, ".bak", calls);

    if (! backup.isValid() || ! backup.closeHandle())
        return false;

    if (! replaceFile (calls, target, backup.path))
        return false;

    if (replaceFile (calls, temp.path, target))
    {
        temp.release();
        return true; // the backup's destructor removes the old content
    }

    // Put the old content back; if even that fails it stays under the backup name, so keep it.
    restoreFile (calls, backup.path, target);
    backup.release();
    return false;
}
} // namespace

#if defined (_WIN32)
const FileSystemCalls& FileSystemCalls::system()
{
    static const FileSystemCalls calls {
        [] (const wchar_t* path) -> Handle
        {
            return CreateFileW (path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        },
        [] (Handle handle, const void* data, unsigned long size, unsigned long& written)
        {
            DWORD done = 0;
            const auto ok = WriteFile (handle, data, size, &done, nullptr) != FALSE;
            written = done;
            return ok;
        },
        [] (Handle handle) { return FlushFileBuffers (handle) != FALSE; },
        [] (Handle handle) { return CloseHandle (handle) != FALSE; },
        [] (const wchar_t* from, const wchar_t* to, unsigned long flags) { return MoveFileExW (from, to, flags) != FALSE; },
        [] (const wchar_t* path) { return DeleteFileW (path) != FALSE; },
        [] (int milliseconds) { Sleep (static_cast<DWORD> (milliseconds)); },
        [] { return static_cast<unsigned long> (GetCurrentProcessId()); },
        [] (const wchar_t* path)
        {
            const auto handle = CreateFileW (path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

            if (handle == INVALID_HANDLE_VALUE)
                return false;

            CloseHandle (handle);
            return true;
        }
    };

    return calls;
}
#else
const FileSystemCalls& FileSystemCalls::system()
{
    static const FileSystemCalls calls {
        [] (const char* path, int flags, int mode) { return ::open (path, flags, static_cast<mode_t> (mode)); },
        [] (int fd, const void* data, std::size_t size) { return static_cast<long> (::write (fd, data, size)); },
        [] (int fd) { return ::fsync (fd); },
        [] (int fd) { return ::close (fd); },
        [] (const char* from, const char* to) { return ::rename (from, to); },
        [] (const char* path) { return ::unlink (path); },
        [] (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); },
        [] { return static_cast<long> (::getpid()); },
        [] (int fd, int mode) { return ::fchmod (fd, static_cast<mode_t> (mode)); }
    };

    return calls;
}
#endif

TempFile::TempFile (std::filesystem::path filePath, FileSystemCalls::Handle openHandle, const FileSystemCalls& callsToUse)
    : path (std::move (filePath)), handle (openHandle), calls (&callsToUse)
{
}

TempFile::TempFile (TempFile&& other) noexcept { *this = std::move (other); }

TempFile& TempFile::operator= (TempFile&& other) noexcept
{
    if (this != &other)
    {
        reset();
        path = std::exchange (other.path, {});
        handle = std::exchange (other.handle, FileSystemCalls::invalidHandle());
        calls = other.calls;
    }

    return *this;
}

TempFile::~TempFile() { reset(); }

bool TempFile::closeHandle()
{
    if (handle == FileSystemCalls::invalidHandle())
        return true;

    return closeNative (*calls, std::exchange (handle, FileSystemCalls::invalidHandle()));
}

void TempFile::reset()
{
    if (calls == nullptr)
        return;

    closeHandle();

    if (! path.empty())
        removeNative (*calls, path);

    path.clear();
}

TempFile createUniqueSiblingFile (const std::filesystem::path& target, const char* suffix, const FileSystemCalls& calls)
{
    const auto processId = calls.processId();
    const auto folder = target.parent_path();
    const auto targetName = pathToUtf8 (target.filename());

    for (int attempt = 0; attempt < maxSiblingNames; ++attempt)
    {
        const auto counter = siblingCounter.fetch_add (1);
        const auto name = targetName + suffix + "-" + std::to_string (processId) + "-" + std::to_string (counter);
        std::filesystem::path siblingPath;

        if (! appendUtf8ToPath (folder, name, siblingPath))
            return {};

        auto handle = FileSystemCalls::invalidHandle();
        const auto creation = createExclusive (calls, siblingPath, handle);

        if (creation == Creation::created)
            return TempFile (std::move (siblingPath), handle, calls);

        if (creation == Creation::failed)
            return {};
    }

    return {};
}

bool writeFileAtomically (const std::string& targetUtf8, const std::string& data, const FileSystemCalls& calls,
                          WriteFailure& failure, const std::filesystem::path& permissionsFrom)
{
    failure = WriteFailure::other;

    try
    {
        std::filesystem::path target;

        if (! utf8ToPath (targetUtf8, target) || target.filename().empty())
            return false;

        std::error_code error;
        const auto targetStatus = std::filesystem::status (target, error);

        if (std::filesystem::is_directory (targetStatus))
            return false;

        if (isMarkedReadOnly (targetStatus))
        {
            failure = WriteFailure::readOnlyFile;
            return false;
        }

        std::filesystem::create_directories (target.parent_path(), error);

        auto temp = createUniqueSiblingFile (target, ".tmp", calls);

        if (! temp.isValid())
        {
            failure = failureFor (lastSystemError(), target.parent_path());
            return false;
        }

        const auto modelStatus = permissionsFrom.empty() ? targetStatus : std::filesystem::status (permissionsFrom, error);

        if (! takeTargetMode (calls, temp.handle, modelStatus) || ! writeAll (calls, temp.handle, data)
            || ! flushFile (calls, temp.handle) || ! temp.closeHandle())
            return false;

        auto delayMs = firstRetryDelayMs;

        for (int attempt = 1; attempt <= renameAttempts; ++attempt)
        {
            if (replaceFile (calls, temp.path, target))
            {
                temp.release();
                flushFolder (calls, target.parent_path());
                failure = WriteFailure::none;
                return true;
            }

            // Waiting cannot help a refusal that is not about another program's handle.
            if (const auto refusal = lastSystemError(); ! isTransient (calls, refusal, target))
            {
                failure = failureFor (refusal, target);
                return false;
            }

            if (attempt < renameAttempts)
            {
                calls.sleepFor (delayMs);
                delayMs *= 2;
            }
        }

        if (! replaceThroughBackup (calls, temp, target))
            return false;

        flushFolder (calls, target.parent_path());
        failure = WriteFailure::none;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool writeFileAtomically (const std::string& targetUtf8, const std::string& data, const FileSystemCalls& calls)
{
    WriteFailure failure;
    return writeFileAtomically (targetUtf8, data, calls, failure);
}

bool removeFile (const std::filesystem::path& path, const FileSystemCalls& calls, WriteFailure& failure)
{
    // Away from Windows a removal asks only the folder, so a file that its owner marked read-only
    // would go; checked first on Windows too, so that the refusal is named the same way.
    if (isReadOnlyFile (path))
    {
        failure = WriteFailure::readOnlyFile;
        return false;
    }

    if (removeNative (calls, path))
    {
        failure = WriteFailure::none;
        return true;
    }

    failure = failureFor (lastSystemError(), path);
    return false;
}

bool removeFile (const std::filesystem::path& path, const FileSystemCalls& calls)
{
    WriteFailure failure;
    return removeFile (path, calls, failure);
}
} // namespace morlen::presets
