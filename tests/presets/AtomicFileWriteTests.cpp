// The whole-file write under injected system-call failures: the target always holds either its old
// content or the complete new one, the result says which, and no temporary file survives.
#include "presets/AtomicFileWrite.h"

#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morlen::presets;
using namespace presets_test;

namespace
{
// The real system calls with failures switched in by test, and a log of what was called.
struct FaultySystem
{
    // Compared with the running count in writeCalls, so interrupted attempts count as well; the
    // default of -1 never matches a call number.
    int failWriteAtCall = -1;     // this write call (1-based) fails with ENOSPC
    // Every write then reports zero bytes written without setting an error, which is a write that
    // makes no progress.
    bool writeReturnsZero = false;
    // Each write passes at most this many bytes on, so the writer has to loop over the rest; 12
    // bytes at a limit of 5 go out as 5, 5 and 2.
    long maxBytesPerWrite = 0;    // > 0: short writes
    int interruptWrites = 0;      // the first n writes fail with EINTR
    // Applies to a sync of any descriptor that fstat does not report as a folder; failFolderSync
    // covers folders.
    bool failFileSync = false;
    bool failFolderSync = false;
    bool failClose = false;
    int createExistsTimes = 0;    // the first n creations report EEXIST
    int createErrno = 0;          // creations fail with this error
    int tempRenameFailures = 0;   // renames of the ".tmp" file that fail (-1: all)
    int tempRenameErrno = EBUSY;  // ... with this error
    // Makes the rename of the target itself fail with EBUSY, that is, a source name holding
    // neither ".tmp-" nor ".bak-".
    bool failMoveAside = false;
    // Makes putting a ".bak-" file back into place fail with EIO.
    bool failRestore = false;
    // changeMode then fails with EPERM, after its event has been logged.
    bool failChangeMode = false;

    // Counts every write call, interrupted and failed ones included, and is never reset, so
    // failWriteAtCall counts across all writes made through these calls.
    int writeCalls = 0;
    int tempRenames = 0;
    // Order of calls as the tests see it: creations and writes are logged only when no fault was
    // injected, while the other calls are logged even when they then fail.
    std::vector<std::string> events;
    // Delays the writer asked for, in order, instead of real sleeping.
    std::vector<int> sleeps;
    // File name of every non-folder open, faulted or not, so the unique-name attempts can be
    // checked.
    std::vector<std::string> createdNames;

    // Returns the real calls with each one wrapped; the lambdas capture this, so this FaultySystem
    // must outlive the returned set and every write that uses it.
    FileSystemCalls calls()
    {
        const auto& real = FileSystemCalls::system();
        FileSystemCalls c = real;

        c.openFile = [this, &real] (const char* path, int flags, int mode)
        {
            // Folder opens, which serve the folder flush, are neither recorded as creations nor
            // faulted.
            const bool isFolder = (flags & O_DIRECTORY) != 0;

            if (! isFolder)
            {
                createdNames.push_back (fs::path (path).filename().string());

                // The counter drops by one per refused creation, so the first n attempts fail with
                // EEXIST and the next one goes through.
                if (createExistsTimes > 0 && createExistsTimes-- > 0)
                    return errno = EEXIST, -1;

                if (createErrno != 0)
                    return errno = createErrno, -1;
            }

            // "create" is logged whatever the real open returns.
            const auto fd = real.openFile (path, flags, mode);
            events.push_back (isFolder ? "open folder" : "create");
            return fd;
        };

        c.writeFile = [this, &real] (int fd, const void* data, std::size_t size) -> long
        {
            ++writeCalls;

            // Tested before failWriteAtCall, so with both set the interrupted calls use up the
            // first call numbers.
            if (interruptWrites > 0 && interruptWrites-- > 0)
                return errno = EINTR, -1;

            if (writeCalls == failWriteAtCall)
                return errno = ENOSPC, -1;

            if (writeReturnsZero)
                return 0;

            events.push_back ("write");
            // A cap is applied only when short writes are asked for; the real write may pass on
            // fewer bytes still.
            return real.writeFile (fd, data, maxBytesPerWrite > 0 ? std::min<std::size_t> (size, (std::size_t) maxBytesPerWrite) : size);
        };

        c.syncFile = [this, &real] (int fd)
        {
            // The same sync call serves files and folders, so fstat on the descriptor decides both
            // the logged event and which fault applies.
            struct stat info {};
            ::fstat (fd, &info);
            const bool folder = S_ISDIR (info.st_mode);
            events.push_back (folder ? "sync folder" : "sync file");

            if ((folder && failFolderSync) || (! folder && failFileSync))
                return errno = EIO, -1;

            return real.syncFile (fd);
        };

        c.closeFile = [this, &real] (int fd)
        {
            // The real close runs first, so the descriptor is released even when a failure is
            // reported.
            const auto result = real.closeFile (fd);
            events.push_back ("close");
            return failClose ? (errno = EIO, -1) : result;
        };

        c.renameFile = [this, &real] (const char* from, const char* to)
        {
            const std::string source = fs::path (from).filename().string();

            // Renames are told apart by the source name: a ".tmp-" file going into place, a
            // ".bak-" file being put back, or anything else, which is the target being moved
            // aside.
            if (source.find (".tmp-") != std::string::npos)
            {
                ++tempRenames;
                events.push_back ("rename temp");

                // A negative count fails every temp rename; otherwise only the first
                // tempRenameFailures of them fail, counted across the whole write.
                if (tempRenameFailures < 0 || tempRenames <= tempRenameFailures)
                    return errno = tempRenameErrno, -1;
            }
            else if (source.find (".bak-") != std::string::npos)
            {
                events.push_back ("restore");

                if (failRestore)
                    return errno = EIO, -1;
            }
            else
            {
                events.push_back ("move aside");

                if (failMoveAside)
                    return errno = EBUSY, -1;
            }

            return real.renameFile (from, to);
        };

        c.changeMode = [this, &real] (int fd, int mode)
        {
            events.push_back ("change mode");
            return failChangeMode ? (errno = EPERM, -1) : real.changeMode (fd, mode);
        };

        // Recording instead of sleeping keeps retries instant and lets tests check the backoff
        // schedule.
        c.sleepFor = [this] (int ms) { sleeps.push_back (ms); };
        return c;
    }
};

const std::string oldContent = "old content\n";
const std::string newContent = "new content\n";
// The full retry schedule: five delays doubling from 15 ms, seen when a temp rename keeps failing
// with the default EBUSY.
const std::vector<int> allRetrySleeps { 15, 30, 60, 120, 240 };
} // namespace

TEST (AtomicFileWrite, WritesReplacesAndCreatesFolders)
{
    TempFolder temp;
    const auto target = temp.path / "Bass.mlpreset";

    EXPECT_TRUE (writeFileAtomically (target.string(), oldContent));
    EXPECT_EQ (readBytes (target), oldContent);
    EXPECT_TRUE (writeFileAtomically (target.string(), newContent));
    EXPECT_EQ (readBytes (target), newContent);
    // Empty content must still replace the file, leaving a zero-length target rather than none.
    EXPECT_TRUE (writeFileAtomically (target.string(), ""));
    EXPECT_TRUE (fs::exists (target));
    EXPECT_EQ (fs::file_size (target), 0u);
    // Only the target remains, so none of the three writes left a temporary file.
    EXPECT_EQ (folderContents (temp.path), (std::vector<std::string> { "Bass.mlpreset" }));

    // Neither a nor a/b exists yet, so the write has to create both parent folders.
    const auto deep = temp.path / "a" / "b" / "c.mlpreset";
    EXPECT_TRUE (writeFileAtomically (deep.string(), newContent));
    EXPECT_EQ (readBytes (deep), newContent);
}

// A rename asks only the folder, so the file's own mode is what marks it read-only, whoever runs
// this (root included): no write permission for anybody. Any other mode is kept by a replace.
TEST (AtomicFileWrite, ReadOnlyTargetIsKeptAndAReplacedOneKeepsItsMode)
{
    // Read-only here means no write bit for anybody: 0555 counts despite its execute bits, while
    // 0200 (write-only) and 0464 (group write) are writable.
    const struct { fs::perms mode; bool readOnly; } cases[] = {
        { fs::perms (0444), true }, { fs::perms (0400), true }, { fs::perms (0555), true }, { fs::perms::none, true },
        { fs::perms (0600), false }, { fs::perms (0640), false }, { fs::perms (0666), false }, { fs::perms (0200), false },
        { fs::perms (0464), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string ((int) c.mode));
        TempFolder temp;
        const auto target = temp.path / "Bass.mlpreset";
        writeBytes (target, oldContent);
        fs::permissions (target, c.mode);

        auto failure = WriteFailure::none;
        // The four-argument form reports why it failed through failure; a read-only target must
        // give readOnlyFile and keep its old bytes.
        EXPECT_EQ (writeFileAtomically (target.string(), newContent, FileSystemCalls::system(), failure), ! c.readOnly);
        EXPECT_EQ (failure, c.readOnly ? WriteFailure::readOnlyFile : WriteFailure::none);

        fs::permissions (target, fs::perms::owner_read, fs::perm_options::add); // to read it back as any user
        EXPECT_EQ (readBytes (target), c.readOnly ? oldContent : newContent);
        // Both branches expect the first mode plus the owner-read bit added above, so a replaced
        // file keeps its mode as well.
        EXPECT_EQ (fs::status (target).permissions(), c.mode | fs::perms::owner_read);
        EXPECT_EQ (folderContents (temp.path), (std::vector<std::string> { "Bass.mlpreset" })) << "no temporary file left";
    }
}

TEST (AtomicFileWrite, RefusesTargetsItCannotBe)
{
    TempFolder temp;
    fs::create_directories (temp.path / "Folder.mlpreset");
    writeBytes (temp.path / "Folder.mlpreset" / "inside", "x");
    writeBytes (temp.path / "blocker", "a file where a folder should be");

    // An existing folder at the target path is refused, and what it holds is left alone.
    EXPECT_FALSE (writeFileAtomically ((temp.path / "Folder.mlpreset").string(), newContent));
    EXPECT_EQ (readBytes (temp.path / "Folder.mlpreset" / "inside"), "x");
    // A parent path running through a regular file is refused without touching that file.
    EXPECT_FALSE (writeFileAtomically ((temp.path / "blocker" / "x.mlpreset").string(), newContent));
    EXPECT_EQ (readBytes (temp.path / "blocker"), "a file where a folder should be");
    // A name holding a non-text byte, and an empty path, are both refused.
    EXPECT_FALSE (writeFileAtomically ((temp.path / "bad\xff.mlpreset").string(), newContent));
    EXPECT_FALSE (writeFileAtomically ("", newContent));

    // Nothing new appears in the folder after the four refused writes.
    EXPECT_EQ (folderContents (temp.path), (std::vector<std::string> { "Folder.mlpreset", "blocker" }));
}

TEST (AtomicFileWrite, FlushesTheFileBeforeTheRenameAndTheFolderAfter)
{
    TempFolder temp;
    const auto target = temp.path / "Bass.mlpreset";
    FaultySystem system;
    const auto calls = system.calls();

    // With no existing target there is no change-mode step; the file is flushed before the rename
    // makes it visible, and the folder is flushed after so the rename itself is kept.
    ASSERT_TRUE (writeFileAtomically (target.string(), newContent, calls));
    EXPECT_EQ (system.events, (std::vector<std::string> { "create", "write", "sync file", "close", "rename temp",
                                                          "open folder", "sync folder", "close" }));

    ASSERT_EQ (system.createdNames.size(), 1u);
    // Temp names are the target name plus ".tmp-", the process ID, a dash and a number.
    const std::regex tempName ("Bass\\.mlpreset\\.tmp-" + std::to_string (::getpid()) + "-[0-9]+");
    EXPECT_TRUE (std::regex_match (system.createdNames[0], tempName)) << system.createdNames[0];

    // Over an existing file the new one takes the old one's mode while it is still empty.
    system.events.clear();
    // The same FaultySystem is reused; only the event log was cleared, so createdNames now gains a
    // second entry.
    ASSERT_TRUE (writeFileAtomically (target.string(), newContent, calls));
    EXPECT_EQ (system.events, (std::vector<std::string> { "create", "change mode", "write", "sync file", "close", "rename temp",
                                                          "open folder", "sync folder", "close" }));
}

// Only a busy target is tried again; every other refusal fails at once and says why.
TEST (AtomicFileWrite, FailuresLeaveTheOldFileOrTheCompleteNewOneAndSayWhy)
{
    // Over 1 MiB, so the data goes out in more than one write call and failWriteAtCall = 2 hits a
    // later chunk.
    const std::string bigContent (1048576 + 500000, 'n');

    struct Case
    {
        const char* what;
        std::function<void (FaultySystem&)> arrange;
        std::string data;
        WriteFailure expectedFailure; // none: written
        std::vector<int> expectedSleeps;
    };

    // Retry rules shown here: two busy failures cost sleeps of 15 and 30; six failures use up one
    // try plus five retries, after which the write succeeds by moving the target aside; EACCES,
    // EPERM and EXDEV fail with no sleep; three taken names are skipped but 64 make it give up; a
    // folder flush failing after the rename still counts as written.
    const std::vector<Case> cases {
        { "disk full on the first write", [] (FaultySystem& s) { s.failWriteAtCall = 1; }, newContent, WriteFailure::other, {} },
        { "disk full on the second chunk", [] (FaultySystem& s) { s.failWriteAtCall = 2; }, bigContent, WriteFailure::other, {} },
        { "write makes no progress", [] (FaultySystem& s) { s.writeReturnsZero = true; }, newContent, WriteFailure::other, {} },
        { "short writes", [] (FaultySystem& s) { s.maxBytesPerWrite = 5; }, newContent, WriteFailure::none, {} },
        { "interrupted writes", [] (FaultySystem& s) { s.interruptWrites = 2; }, newContent, WriteFailure::none, {} },
        { "big data in chunks", [] (FaultySystem&) {}, bigContent, WriteFailure::none, {} },
        { "flush fails", [] (FaultySystem& s) { s.failFileSync = true; }, newContent, WriteFailure::other, {} },
        { "close fails", [] (FaultySystem& s) { s.failClose = true; }, newContent, WriteFailure::other, {} },
        { "mode cannot be set", [] (FaultySystem& s) { s.failChangeMode = true; }, newContent, WriteFailure::other, {} },
        { "folder read-only", [] (FaultySystem& s) { s.createErrno = EACCES; }, newContent, WriteFailure::accessDenied, {} },
        { "read-only file system", [] (FaultySystem& s) { s.createErrno = EROFS; }, newContent, WriteFailure::accessDenied, {} },
        { "some names taken", [] (FaultySystem& s) { s.createExistsTimes = 3; }, newContent, WriteFailure::none, {} },
        { "64 names taken", [] (FaultySystem& s) { s.createExistsTimes = 64; }, newContent, WriteFailure::other, {} },
        { "rename fails twice", [] (FaultySystem& s) { s.tempRenameFailures = 2; }, newContent, WriteFailure::none, { 15, 30 } },
        { "rename works through the backup", [] (FaultySystem& s) { s.tempRenameFailures = 6; }, newContent, WriteFailure::none, allRetrySleeps },
        { "rename never works", [] (FaultySystem& s) { s.tempRenameFailures = -1; }, newContent, WriteFailure::other, allRetrySleeps },
        { "target cannot be moved aside", [] (FaultySystem& s) { s.tempRenameFailures = -1; s.failMoveAside = true; }, newContent, WriteFailure::other, allRetrySleeps },
        { "folder refuses the rename", [] (FaultySystem& s) { s.tempRenameFailures = -1; s.tempRenameErrno = EACCES; }, newContent, WriteFailure::accessDenied, {} },
        { "sticky folder", [] (FaultySystem& s) { s.tempRenameFailures = -1; s.tempRenameErrno = EPERM; }, newContent, WriteFailure::accessDenied, {} },
        { "another device", [] (FaultySystem& s) { s.tempRenameFailures = -1; s.tempRenameErrno = EXDEV; }, newContent, WriteFailure::other, {} },
        { "folder flush fails after the rename", [] (FaultySystem& s) { s.failFolderSync = true; }, newContent, WriteFailure::none, {} },
    };

    for (const auto& c : cases)
    {
        TempFolder temp;
        const auto target = temp.path / "Bass.mlpreset";
        // Every case starts from a file with old content, so any failure must leave exactly that.
        writeBytes (target, oldContent);

        FaultySystem system;
        c.arrange (system);
        const auto calls = system.calls();

        // The expected failure doubles as the expected return value: none means written.
        const auto written = c.expectedFailure == WriteFailure::none;
        auto failure = WriteFailure::none;

        EXPECT_EQ (writeFileAtomically (target.string(), c.data, calls, failure), written) << c.what;
        EXPECT_EQ (failure, c.expectedFailure) << c.what;
        EXPECT_EQ (readBytes (target), written ? c.data : oldContent) << c.what;
        // Only the target is left: no ".tmp-" or ".bak-" file survives any case.
        EXPECT_EQ (folderContents (temp.path), (std::vector<std::string> { "Bass.mlpreset" })) << c.what;
        EXPECT_EQ (system.sleeps, c.expectedSleeps) << c.what;
    }
}

TEST (AtomicFileWrite, NothingIsLeftWhenANewFileCannotBeRenamedIntoPlace)
{
    TempFolder temp;
    const auto target = temp.path / "New.mlpreset";
    FaultySystem system;
    // With no existing target there is nothing to move aside, yet the full busy schedule still
    // runs before giving up.
    system.tempRenameFailures = -1;
    const auto calls = system.calls();

    EXPECT_FALSE (writeFileAtomically (target.string(), newContent, calls));
    // The temp file is removed and no target appears, so the folder stays empty.
    EXPECT_TRUE (folderContents (temp.path).empty());
    EXPECT_EQ (system.sleeps, allRetrySleeps);
}

TEST (AtomicFileWrite, OldContentSurvivesUnderTheBackupNameWhenItCannotBePutBack)
{
    TempFolder temp;
    const auto target = temp.path / "Bass.mlpreset";
    writeBytes (target, oldContent);

    FaultySystem system;
    // Every temp rename fails, even after the target has been moved aside.
    system.tempRenameFailures = -1;
    // Putting the backup back then fails too, so the original stays under its ".bak-" name.
    system.failRestore = true;
    const auto calls = system.calls();

    EXPECT_FALSE (writeFileAtomically (target.string(), newContent, calls));

    const auto left = folderContents (temp.path);
    ASSERT_EQ (left.size(), 1u);
    // Backup names follow the temp pattern with ".bak-" and two number groups.
    EXPECT_TRUE (std::regex_match (left[0], std::regex ("Bass\\.mlpreset\\.bak-[0-9]+-[0-9]+")));
    // The backup holds the old bytes unchanged, and it is the only file left.
    EXPECT_EQ (readBytes (temp.path / left[0]), oldContent);
}

TEST (AtomicFileWrite, TempFileRemovesWhatItOwns)
{
    TempFolder temp;
    const auto target = temp.path / "T.mlpreset";

    fs::path kept;
    {
        // The returned object owns the created file; a valid owner going out of scope deletes it.
        auto file = createUniqueSiblingFile (target, ".tmp");
        ASSERT_TRUE (file.isValid());
        EXPECT_TRUE (fs::exists (file.path));
        // Moving hands ownership over and leaves the source invalid, so only moved deletes the
        // file at the end of the scope.
        auto moved = std::move (file);
        EXPECT_FALSE (file.isValid());
        kept = moved.path;
    }
    EXPECT_FALSE (fs::exists (kept));

    {
        auto file = createUniqueSiblingFile (target, ".bak");
        kept = file.path;
        // release gives up ownership, so the file outlives its owner.
        file.release();
    }
    EXPECT_TRUE (fs::exists (kept));
}
