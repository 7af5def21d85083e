// The whole-file write through its Win32 calls: a target held open by another program, a read-only
// target, removal, failures injected into CreateFileW, WriteFile, FlushFileBuffers, CloseHandle and
// MoveFileExW, and what is left on disk.
#include "presets/AtomicFileWrite.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

#include <windows.h>

using namespace morlen::presets;
using namespace presets_test;

namespace
{
// The two contents differ, so reading the target tells which write survived; both are twelve bytes
// long.
const std::string oldContent = "old content\n";
const std::string newContent = "new content\n";
// The waits the write is expected to ask for while the target stays blocked: each doubles the
// last, five in all, between six tries of the move in place.
const std::vector<int> allRetrySleeps { 15, 30, 60, 120, 240 };

// Only the file name is compared, so the temporary folder's own path never enters an expectation.
std::string nameOf (const wchar_t* path) { return fs::path (path).filename().u8string(); }

// The real Win32 calls with failures switched in by test, and a log of what was called.
struct FaultySystem
{
    int failWriteAtCall = -1;      // this WriteFile call (1-based) fails with ERROR_DISK_FULL
    // WriteFile then reports success with nothing written, which the write is expected to treat as
    // a failure rather than loop on.
    bool writeReturnsZero = false;
    // Nonzero caps each real WriteFile at this many bytes, forcing short writes: twelve bytes with
    // a cap of 5 go as 5, 5 and 2.
    unsigned long maxBytesPerWrite = 0;
    bool failFlush = false;
    bool failClose = false;
    int createExistsTimes = 0;     // the first n creations report ERROR_FILE_EXISTS
    DWORD createError = 0;         // creations fail with this error
    int tempMoveFailures = 0;      // moves of the ".tmp" file that fail (-1: all)
    DWORD tempMoveError = ERROR_SHARING_VIOLATION; // ... with this error
    DWORD deleteAccessError = 0;   // opening the target for deletion fails with this error (0: the real call)
    bool failMoveAside = false;
    bool failRestore = false;

    // Counts every WriteFile call, injected failures and empty ones included, so failWriteAtCall =
    // 2 hits the second chunk of a large write.
    int writeCalls = 0;
    // Counts only moves whose source is a temporary file; tempMoveFailures is compared with this
    // count.
    int tempMoves = 0;
    // Calls in order: creation and writing are logged only when they reach the real system, flush,
    // close and moves whatever their outcome.
    std::vector<std::string> events;
    // The flags of every move in call order, refused moves included.
    std::vector<unsigned long> moveFlags;
    // Waits asked for are only recorded, never slept, so the retry cases run at once.
    std::vector<int> sleeps;
    // Every name a creation was tried with, refused ones included.
    std::vector<std::string> createdNames;

    // Each call is the real one wrapped in a lambda capturing this, so the returned table is
    // usable only while this object lives.
    FileSystemCalls calls()
    {
        const auto& real = FileSystemCalls::system();
        FileSystemCalls c = real;

        c.createNewFile = [this, &real] (const wchar_t* path) -> FileSystemCalls::Handle
        {
            createdNames.push_back (nameOf (path));

            // Decrements only while positive, so after n refusals creations go through; the name
            // was logged above either way.
            if (createExistsTimes > 0 && createExistsTimes-- > 0)
                return SetLastError (ERROR_FILE_EXISTS), INVALID_HANDLE_VALUE;

            if (createError != 0)
                return SetLastError (createError), INVALID_HANDLE_VALUE;

            events.push_back ("create");
            return real.createNewFile (path);
        };

        c.writeFile = [this, &real] (FileSystemCalls::Handle handle, const void* data, unsigned long size, unsigned long& written)
        {
            ++writeCalls;
            // written is zeroed first, so injected failures and empty writes report no bytes.
            written = 0;

            if (writeCalls == failWriteAtCall)
                return SetLastError (ERROR_DISK_FULL), false;

            if (writeReturnsZero)
                return true;

            events.push_back ("write");
            // A cap larger than the request leaves the request as it is; std::min only ever
            // shortens it.
            return real.writeFile (handle, data, maxBytesPerWrite > 0 ? std::min (size, maxBytesPerWrite) : size, written);
        };

        c.flushFile = [this, &real] (FileSystemCalls::Handle handle)
        {
            events.push_back ("flush");
            // The flush is logged before the injected failure, so the event list shows it was
            // attempted.
            return failFlush ? (SetLastError (ERROR_IO_DEVICE), false) : real.flushFile (handle);
        };

        c.closeHandle = [this, &real] (FileSystemCalls::Handle handle)
        {
            // The real handle is closed before any failure is reported, so an injected close
            // failure leaks no handle and the temporary file can still be removed.
            const auto closed = real.closeHandle (handle);
            events.push_back ("close");
            return failClose ? (SetLastError (ERROR_IO_DEVICE), false) : closed;
        };

        c.moveFile = [this, &real] (const wchar_t* from, const wchar_t* to, unsigned long flags)
        {
            const auto source = nameOf (from);
            moveFlags.push_back (flags);

            // A move is classified by its source name: a temporary file, a backup going back, or
            // else the target itself being moved aside.
            if (source.find (".tmp-") != std::string::npos)
            {
                ++tempMoves;
                events.push_back ("move temp");

                // -1 refuses every temporary move; n refuses the first n, so try n + 1 succeeds.
                if (tempMoveFailures < 0 || tempMoves <= tempMoveFailures)
                    return SetLastError (tempMoveError), false;
            }
            else if (source.find (".bak-") != std::string::npos)
            {
                events.push_back ("restore");

                if (failRestore)
                    return SetLastError (ERROR_ACCESS_DENIED), false;
            }
            else
            {
                events.push_back ("move aside");

                if (failMoveAside)
                    return SetLastError (ERROR_SHARING_VIOLATION), false;
            }

            return real.moveFile (from, to, flags);
        };

        c.openForDeletion = [this, &real] (const wchar_t* path)
        {
            // A nonzero error replaces the real open for deletion, which the cases below use to
            // tell a held-open target from one the user may not touch.
            if (deleteAccessError != 0)
                return SetLastError (deleteAccessError), false;

            return real.openForDeletion (path);
        };

        c.sleepFor = [this] (int ms) { sleeps.push_back (ms); };
        return c;
    }
};

// Another program's handle on the target, opened with the given sharing, for one scope.
class HeldOpen
{
public:
    // Opens for reading only; the sharing given decides which of the write's own opens, moves and
    // deletions Windows lets through while this handle lives. A failed open leaves
    // INVALID_HANDLE_VALUE.
    HeldOpen (const fs::path& path, DWORD sharing)
        : handle (CreateFileW (path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }

    ~HeldOpen() { release(); }

    bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }

    // std::exchange clears the handle before it is closed, so release followed by the destructor
    // closes it only once.
    void release()
    {
        if (isOpen())
            CloseHandle (std::exchange (handle, INVALID_HANDLE_VALUE));
    }

    HANDLE handle;
};
} // namespace

TEST (WindowsWholeFileWrite, WritesThroughTheWin32CallsWithTheirFlagsAndNames)
{
    TempFolder temp;
    const auto target = temp.path / "Bass.mlpreset";
    writeBytes (target, oldContent);

    FaultySystem system;
    const auto calls = system.calls();

    ASSERT_TRUE (writeFileAtomically (target.u8string(), newContent, calls));
    EXPECT_EQ (readBytes (target), newContent);

    // The data is on the disk before the move, which writes through: a power cut leaves either file whole.
    EXPECT_EQ (system.events, (std::vector<std::string> { "create", "write", "flush", "close", "move temp" }));
    // 9 is MOVEFILE_REPLACE_EXISTING (1) with MOVEFILE_WRITE_THROUGH (8); the next line checks the
    // same value as a number.
    EXPECT_EQ (system.moveFlags, (std::vector<unsigned long> { MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH }));
    EXPECT_EQ (system.moveFlags[0], 9u);

    ASSERT_EQ (system.createdNames.size(), 1u);
    // The expected temporary name: the target's name, then .tmp-, this process's id, a dash and
    // one more number.
    const std::regex tempName ("Bass\\.mlpreset\\.tmp-" + std::to_string (GetCurrentProcessId()) + "-[0-9]+");
    EXPECT_TRUE (std::regex_match (system.createdNames[0], tempName)) << system.createdNames[0];
    // Only the target remains, so the temporary file was consumed by the move.
    EXPECT_EQ (folderContents (temp.path), (std::vector<std::string> { "Bass.mlpreset" }));
}

TEST (WindowsWholeFileWrite, ReplacesAnExistingFileWhichTheRuntimesRenameCannot)
{
    TempFolder temp;
    const auto target = temp.path / "Bass.mlpreset";
    const auto other = temp.path / "Other.mlpreset";
    writeBytes (target, oldContent);
    writeBytes (other, newContent);

    // What a plain rename() would do here: refuse, as the file exists.
    EXPECT_NE (std::rename (other.u8string().c_str(), target.u8string().c_str()), 0);

    // Three sizes in turn over the same target, ordinary, empty and a little over 3 MiB, each
    // replacing the one before.
    for (const auto& data : { newContent, std::string(), std::string (3 * 1048576 + 17, 'x') })
    {
        ASSERT_TRUE (writeFileAtomically (target.u8string(), data));
        EXPECT_EQ (readBytes (target), data);
    }

    // Folders a and b do not exist yet; the write is expected to create them.
    const auto deep = temp.path / "a" / "b" / "c.mlpreset";
    EXPECT_TRUE (writeFileAtomically (deep.u8string(), newContent));
    EXPECT_EQ (readBytes (deep), newContent);

    fs::create_directories (temp.path / "Folder.mlpreset");
    // A folder at the target's path is not replaced; the listing below also shows that no
    // temporary file is left beside it.
    EXPECT_FALSE (writeFileAtomically ((temp.path / "Folder.mlpreset").u8string(), newContent));
    EXPECT_EQ (folderContents (temp.path), (std::vector<std::string> { "Bass.mlpreset", "Folder.mlpreset", "Other.mlpreset", "a" }));
}

TEST (WindowsWholeFileWrite, ReadOnlyTargetFailsAtOnceSaysSoAndLeavesNothing)
{
    TempFolder temp;
    const auto target = temp.path / "Bass.mlpreset";
    writeBytes (target, oldContent);
    ASSERT_TRUE (SetFileAttributesW (target.c_str(), FILE_ATTRIBUTE_READONLY));

    FaultySystem system;
    auto calls = system.calls();
    // The same calls table is reused after the read-only mark is cleared.
    refuseReadOnlyTargetsAsWindowsDoes (calls);
    auto failure = WriteFailure::none;

    EXPECT_FALSE (writeFileAtomically (target.u8string(), newContent, calls, failure));
    EXPECT_EQ (failure, WriteFailure::readOnlyFile);
    // A read-only target is not retried: no waits were asked for.
    EXPECT_TRUE (system.sleeps.empty());
    EXPECT_EQ (folderContents (temp.path), (std::vector<std::string> { "Bass.mlpreset" }));
    EXPECT_EQ (readBytes (target), oldContent);

    // Once the mark is gone the same calls replace it.
    ASSERT_TRUE (SetFileAttributesW (target.c_str(), FILE_ATTRIBUTE_NORMAL));
    // failure still holds readOnlyFile from the first call; success is expected to reset it to
    // none.
    EXPECT_TRUE (writeFileAtomically (target.u8string(), newContent, calls, failure));
    EXPECT_EQ (failure, WriteFailure::none);
    EXPECT_EQ (readBytes (target), newContent);
}

// A removal says why a file stays: read-only (which Windows refuses too, with the same error as a
// file the user may not touch), or anything else, such as a reader that does not share deletion.
TEST (WindowsWholeFileWrite, RemovalKeepsAReadOnlyFileAndSaysWhyAFileStays)
{
    TempFolder temp;
    const auto file = temp.path / "Bass.mlpreset";
    writeBytes (file, oldContent);
    auto failure = WriteFailure::none;

    ASSERT_TRUE (SetFileAttributesW (file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE (isReadOnlyFile (file));
    // Checked against the real calls, with no injection.
    EXPECT_FALSE (removeFile (file, FileSystemCalls::system(), failure));
    EXPECT_EQ (failure, WriteFailure::readOnlyFile);
    EXPECT_EQ (readBytes (file), oldContent);
    ASSERT_TRUE (SetFileAttributesW (file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE (isReadOnlyFile (file));

    {
        // The reader shares reading and writing but not deletion, so the removal meets a sharing
        // violation and reports other.
        HeldOpen reader (file, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE (reader.isOpen());
        EXPECT_FALSE (removeFile (file, FileSystemCalls::system(), failure));
        EXPECT_EQ (failure, WriteFailure::other);
    }

    // The reader closed at the end of the block, so the unchanged file can now be removed.
    EXPECT_EQ (readBytes (file), oldContent);
    EXPECT_TRUE (removeFile (file, FileSystemCalls::system(), failure));
    EXPECT_EQ (failure, WriteFailure::none);
    EXPECT_TRUE (folderContents (temp.path).empty());
}

TEST (WindowsWholeFileWrite, TargetHeldOpenWithoutSharingDeletionKeepsItsContent)
{
    TempFolder temp;
    const auto target = temp.path / "Bass.mlpreset";
    writeBytes (target, oldContent);

    // A reader that lets others read and write but not delete or rename: every move onto or away
    // from the target meets a sharing violation.
    HeldOpen reader (target, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE (reader.isOpen());

    FaultySystem system; // real calls, sleeps only recorded
    const auto calls = system.calls();

    // Six tries in place with five waits between them, then the move aside, which the same reader
    // also blocks.
    EXPECT_FALSE (writeFileAtomically (target.u8string(), newContent, calls));
    EXPECT_EQ (system.sleeps, allRetrySleeps);
    EXPECT_EQ (system.tempMoves, 6);
    EXPECT_EQ (system.events.back(), "move aside"); // the backup route was tried and refused

    reader.release();
    EXPECT_EQ (readBytes (target), oldContent);
    // Neither a temporary nor a backup file is left behind.
    EXPECT_EQ (folderContents (temp.path), (std::vector<std::string> { "Bass.mlpreset" }));
}

TEST (WindowsWholeFileWrite, ReaderThatSharesDeletionDoesNotStopTheWrite)
{
    TempFolder temp;
    const auto target = temp.path / "Bass.mlpreset";
    writeBytes (target, oldContent);

    HeldOpen reader (target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE (reader.isOpen());

    FaultySystem system;
    const auto calls = system.calls();
    EXPECT_TRUE (writeFileAtomically (target.u8string(), newContent, calls));

    // Whether directly or through the backup route, the reader still sees the old file it opened.
    char buffer[64] {};
    DWORD numRead = 0;
    // The reader's handle reads from the start of the file it opened, which still holds the old
    // bytes after the name was given to the new file.
    ASSERT_TRUE (ReadFile (reader.handle, buffer, sizeof (buffer), &numRead, nullptr));
    EXPECT_EQ (std::string (buffer, numRead), oldContent);

    reader.release();
    EXPECT_EQ (readBytes (target), newContent);
    EXPECT_EQ (folderContents (temp.path), (std::vector<std::string> { "Bass.mlpreset" }));
}

// Only a target held open by another program is tried again; every other refusal fails at once and says why.
TEST (WindowsWholeFileWrite, FailuresLeaveTheOldFileOrTheCompleteNewOneAndSayWhy)
{
    // About 1.5 MB, large enough that the write needs more than one WriteFile call; the
    // second-chunk case relies on that.
    const std::string bigContent (1048576 + 500000, 'n');

    struct Case
    {
        const char* what;
        std::function<void (FaultySystem&)> arrange;
        std::string data;
        WriteFailure expectedFailure; // none: written
        // Waits expected in order; empty where the failure is final at once.
        std::vector<int> expectedSleeps;
    };

    // Three name refusals are expected to be tried past, 64 to end the write. Access denied on the
    // move counts as a held-open target only when opening the target for deletion meets a sharing
    // violation; with access denied there too the write fails at once as accessDenied. With six
    // refusals the seventh move, made after the target is moved aside, succeeds.
    const std::vector<Case> cases {
        { "disk full on the first write", [] (FaultySystem& s) { s.failWriteAtCall = 1; }, newContent, WriteFailure::other, {} },
        { "disk full on the second chunk", [] (FaultySystem& s) { s.failWriteAtCall = 2; }, bigContent, WriteFailure::other, {} },
        { "write makes no progress", [] (FaultySystem& s) { s.writeReturnsZero = true; }, newContent, WriteFailure::other, {} },
        { "short writes", [] (FaultySystem& s) { s.maxBytesPerWrite = 5; }, newContent, WriteFailure::none, {} },
        { "big data in chunks", [] (FaultySystem&) {}, bigContent, WriteFailure::none, {} },
        { "flush fails", [] (FaultySystem& s) { s.failFlush = true; }, newContent, WriteFailure::other, {} },
        { "close fails", [] (FaultySystem& s) { s.failClose = true; }, newContent, WriteFailure::other, {} },
        { "folder refuses new files", [] (FaultySystem& s) { s.createError = ERROR_ACCESS_DENIED; }, newContent, WriteFailure::accessDenied, {} },
        { "some names taken", [] (FaultySystem& s) { s.createExistsTimes = 3; }, newContent, WriteFailure::none, {} },
        { "64 names taken", [] (FaultySystem& s) { s.createExistsTimes = 64; }, newContent, WriteFailure::other, {} },
        { "move fails twice", [] (FaultySystem& s) { s.tempMoveFailures = 2; }, newContent, WriteFailure::none, { 15, 30 } },
        { "locked region twice", [] (FaultySystem& s) { s.tempMoveFailures = 2; s.tempMoveError = ERROR_LOCK_VIOLATION; }, newContent, WriteFailure::none, { 15, 30 } },
        { "move works through the backup", [] (FaultySystem& s) { s.tempMoveFailures = 6; }, newContent, WriteFailure::none, allRetrySleeps },
        { "target held open, which Windows reports as access denied", [] (FaultySystem& s)
          { s.tempMoveFailures = 2; s.tempMoveError = ERROR_ACCESS_DENIED; s.deleteAccessError = ERROR_SHARING_VIOLATION; }, newContent, WriteFailure::none, { 15, 30 } },
        { "move refused", [] (FaultySystem& s)
          { s.tempMoveFailures = -1; s.tempMoveError = ERROR_ACCESS_DENIED; s.deleteAccessError = ERROR_ACCESS_DENIED; }, newContent, WriteFailure::accessDenied, {} },
        { "move fails otherwise", [] (FaultySystem& s) { s.tempMoveFailures = -1; s.tempMoveError = ERROR_NOT_SAME_DEVICE; }, newContent, WriteFailure::other, {} },
        { "move never works", [] (FaultySystem& s) { s.tempMoveFailures = -1; }, newContent, WriteFailure::other, allRetrySleeps },
        { "target cannot be moved aside", [] (FaultySystem& s) { s.tempMoveFailures = -1; s.failMoveAside = true; }, newContent, WriteFailure::other, allRetrySleeps },
    };

    for (const auto& c : cases)
    {
        // A fresh folder per case, so files one case leaves cannot hide or fail another.
        TempFolder temp;
        const auto target = temp.path / "Bass.mlpreset";
        writeBytes (target, oldContent);

        FaultySystem system;
        c.arrange (system);
        const auto calls = system.calls();

        // A case expecting no failure expects the write to succeed, and the reverse.
        const auto written = c.expectedFailure == WriteFailure::none;
        auto failure = WriteFailure::none;

        EXPECT_EQ (writeFileAtomically (target.u8string(), c.data, calls, failure), written) << c.what;
        EXPECT_EQ (failure, c.expectedFailure) << c.what;
        EXPECT_EQ (readBytes (target), written ? c.data : oldContent) << c.what;
        // Whatever the outcome, only the target's name is in the folder.
        EXPECT_EQ (folderContents (temp.path), (std::vector<std::string> { "Bass.mlpreset" })) << c.what;
        EXPECT_EQ (system.sleeps, c.expectedSleeps) << c.what;
    }
}

TEST (WindowsWholeFileWrite, BackupRouteMovesWithItsFlagsAndKeepsTheOldContentWhenItCannotBePutBack)
{
    TempFolder temp;
    const auto target = temp.path / "Bass.mlpreset";
    writeBytes (target, oldContent);

    FaultySystem system;
    // Every temporary move fails, which forces the backup route, and putting the target back fails
    // as well.
    system.tempMoveFailures = -1;
    system.failRestore = true;
    const auto calls = system.calls();

    EXPECT_FALSE (writeFileAtomically (target.u8string(), newContent, calls));

    // Six tries in place, the target aside, one more try, then the way back without replacing.
    EXPECT_EQ (system.moveFlags, (std::vector<unsigned long> { 9, 9, 9, 9, 9, 9, 9, 9, 8 }));

    // Neither the target nor the temporary file is left; the old content survives only under its
    // backup name.
    const auto left = folderContents (temp.path);
    ASSERT_EQ (left.size(), 1u);
    EXPECT_TRUE (std::regex_match (left[0], std::regex ("Bass\\.mlpreset\\.bak-[0-9]+-[0-9]+"))) << left[0];
    EXPECT_EQ (readBytes (temp.path / left[0]), oldContent);
}

TEST (WindowsWholeFileWrite, NewTargetThatCannotBeMovedIntoPlaceLeavesNothing)
{
    TempFolder temp;
    const auto target = temp.path / "New.mlpreset";

    FaultySystem system;
    system.tempMoveFailures = -1;
    const auto calls = system.calls();

    EXPECT_FALSE (writeFileAtomically (target.u8string(), newContent, calls));
    // The temporary file is removed and no target appears.
    EXPECT_TRUE (folderContents (temp.path).empty());
    EXPECT_EQ (system.sleeps, allRetrySleeps);
}

TEST (WindowsWholeFileWrite, TempFileSharesReadingOnlyAndRemovesWhatItOwns)
{
    TempFolder temp;
    const auto target = temp.path / "T.mlpreset";

    fs::path kept;
    {
        auto file = createUniqueSiblingFile (target, ".tmp");
        ASSERT_TRUE (file.isValid());
        kept = file.path;

        // Others may read the new file while it is written, but not write to it or remove it.
        HeldOpen reader (kept, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        EXPECT_TRUE (reader.isOpen());
        reader.release();

        // Opening to write fails even with full sharing, because the temporary file's own handle
        // does not share writing.
        const auto writer = CreateFileW (kept.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ (writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ (GetLastError(), (DWORD) ERROR_SHARING_VIOLATION);

        // Closes the handle only if the open wrongly succeeded, so a failing expectation leaks
        // nothing.
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle (writer);
    }
    // Leaving the scope removed the file the object still owned.
    EXPECT_FALSE (fs::exists (kept));

    {
        auto file = createUniqueSiblingFile (target, ".bak");
        kept = file.path;
        // release gives up ownership, so the backup file outlives the object.
        file.release();
    }
    EXPECT_TRUE (fs::exists (kept));
}
