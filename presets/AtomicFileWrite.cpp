// Replaces a file's content whole: new data goes to a temporary sibling that is flushed and renamed
// over the target, so the target is never seen half written, not even after a power cut.
#include "presets/AtomicFileWrite.h"

#include "presets/PresetPaths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morlen::presets
{
namespace
{
std::atomic<std::uint64_t> siblingCounter { 0 };

constexpr std::size_t maxWriteChunk = 1048576;
constexpr int maxSiblingNames = 64;
constexpr int renameAttempts = 6;
constexpr int firstRetryDelayMs = 15;

bool renameOver (const FileSystemCalls& calls, const std::filesystem::path& from, const std::filesystem::path& to)
{
    return calls.renameFile (from.c_str(), to.c_str()) == 0;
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

// Makes the rename itself survive a power cut. The target already holds the new data when this
// runs, so a failure here cannot be undone and does not change the outcome.
void syncFolder (const FileSystemCalls& calls, const std::filesystem::path& folder)
{
    const auto fd = calls.openFile (folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);

    if (fd < 0)
        return;

    calls.syncFile (fd);
    calls.closeFile (fd);
}

bool replaceThroughBackup (const FileSystemCalls& calls, TempFile& temp, const std::filesystem::path& target)
{
    auto backup = createUniqueSiblingFile (target, ".bak", calls);

    if (! backup.isValid() || ! backup.closeHandle())
        return false;

    if (! renameOver (calls, target, backup.path))
        return false;

    if (renameOver (calls, temp.path, target))
    {
        temp.release();
        return true; // the backup's destructor removes the old content
    }

    // Put the old content back; if even that fails it stays under the backup name, so keep it.
    renameOver (calls, backup.path, target);
    backup.release();
    return false;
}
} // namespace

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
        [] { return static_cast<long> (::getpid()); }
    };

    return calls;
}

TempFile::TempFile (std::filesystem::path filePath, int fileDescriptor, const FileSystemCalls& callsToUse)
    : path (std::move (filePath)), fd (fileDescriptor), calls (&callsToUse)
{
}

TempFile::TempFile (TempFile&& other) noexcept { *this = std::move (other); }

TempFile& TempFile::operator= (TempFile&& other) noexcept
{
    if (this != &other)
    {
        reset();
        path = std::exchange (other.path, {});
        fd = std::exchange (other.fd, -1);
        calls = other.calls;
    }

    return *this;
}

TempFile::~TempFile() { reset(); }

bool TempFile::closeHandle()
{
    if (fd < 0)
        return true;

    const auto result = calls->closeFile (std::exchange (fd, -1));
    return result == 0 || errno == EINTR; // Linux releases the descriptor even when interrupted
}

void TempFile::reset()
{
    if (calls == nullptr)
        return;

    closeHandle();

    if (! path.empty())
        calls->removeFile (path.c_str());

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

        const auto fd = calls.openFile (siblingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd >= 0)
            return TempFile (std::move (siblingPath), fd, calls);

        if (errno != EEXIST)
            return {};
    }

    return {};
}

bool writeFileAtomically (const std::string& targetUtf8, const std::string& data, const FileSystemCalls& calls)
{
    try
    {
        std::filesystem::path target;

        if (! utf8ToPath (targetUtf8, target) || target.filename().empty())
            return false;

        std::error_code error;

        if (std::filesystem::is_directory (std::filesystem::status (target, error)))
            return false;

        std::filesystem::create_directories (target.parent_path(), error);

        auto temp = createUniqueSiblingFile (target, ".tmp", calls);

        if (! temp.isValid())
            return false;

        // Without the flush a power cut right after the rename could leave an empty or partial file.
        if (! writeAll (calls, temp.fd, data) || calls.syncFile (temp.fd) != 0 || ! temp.closeHandle())
            return false;

        auto delayMs = firstRetryDelayMs;

        for (int attempt = 1; attempt <= renameAttempts; ++attempt)
        {
            if (renameOver (calls, temp.path, target))
            {
                temp.release();
                syncFolder (calls, target.parent_path());
                return true;
            }

            if (attempt < renameAttempts)
            {
                calls.sleepFor (delayMs);
                delayMs *= 2;
            }
        }

        if (! replaceThroughBackup (calls, temp, target))
            return false;

        syncFolder (calls, target.parent_path());
        return true;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace morlen::presets
