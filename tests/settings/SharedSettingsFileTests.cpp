// The process-wide UI settings file: defaults, sharing, saving and first use from two threads.
#include "settings/TempSettingsHome.h"
#include "ui_kit/ui/SettingsFileGuard.h"
#include "ui_kit/ui/SharedSettingsFile.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if JUCE_WINDOWS
 #include "untrusted/WindowsApi.h"
#else
 #include <csignal>

 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#if JUCE_LINUX
 #include <fcntl.h>
 #include <linux/fs.h>
 #include <sys/ioctl.h>
#endif

namespace
{
using atrium5::ui::detail::SharedSettingsFile;
using korvalo::test::TempSettingsHome;

class SharedSettingsFileTest : public ::testing::Test
{
protected:
    // Built before and destroyed after each test body by the gtest fixture lifecycle, so every
    // test below runs with this object alive; the tests find the settings file through
    // TempSettingsHome::settingsFile() and compare it against paths under home.getFolder().
    TempSettingsHome home;
};

// Pins where the settings file lives relative to the test's home folder, with a separate
// expectation per platform because the separators and the subfolder differ.
TEST_F (SharedSettingsFileTest, LivesInTheUsersConfigFolder)
{
   #if JUCE_WINDOWS
    // On Windows the file is expected directly under the home folder, with no hidden subfolder and
    // with backslash separators.
    EXPECT_EQ (TempSettingsHome::settingsFile(), home.getFolder().getChildFile ("Morlen Audio\\MorlenUI.settings"));
   #else
    // On other platforms the file is expected under the home's .config subfolder, one folder per
    // vendor name.
    EXPECT_EQ (TempSettingsHome::settingsFile(),
               home.getFolder().getChildFile (".config/Morlen Audio/MorlenUI.settings"));
   #endif
}

#if JUCE_WINDOWS
TEST_F (SharedSettingsFileTest, StaysInTheShellsFolderWhateverAppDataSaysWithTheAllUsersFileInTheCommonFolder)
{
    // APPDATA may name another folder (a host or a script set it); the settings stay where the
    // shell keeps the user's application data, so they are not lost when APPDATA changes.
    const auto elsewhere = home.getFolder().getSiblingFile (home.getFolder().getFileName() + "-elsewhere");
    // Three APPDATA values are tried: an absolute folder beside the home, a relative path and an
    // empty string; every one must leave the default file under the home folder.
    for (const auto& appData : { elsewhere.getFullPathName().toStdString(), std::string ("Relative\\Data"), std::string() })
    {
        const testsupport::ScopedEnvironment environment ("APPDATA", appData);
        // The options are made after the variable is set, so any reading of APPDATA inside
        // makeStorageOptions would see this iteration's value.
        auto options = SharedSettingsFile::makeStorageOptions();
        EXPECT_EQ (options.getDefaultFile(), home.getFolder().getChildFile ("Morlen Audio\\MorlenUI.settings")) << appData;

        // Switching the same options to all users must move the default file to the common
        // application data folder, which the next check requires to exist.
        options.commonToAllUsers = true;
        const auto common = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
        EXPECT_TRUE (common.isDirectory());
        // Streaming appData into the failure message names the APPDATA value that broke the
        // expectation.
        EXPECT_EQ (options.getDefaultFile(), common.getChildFile ("Morlen Audio\\MorlenUI.settings")) << appData;
    }
}
#endif

TEST_F (SharedSettingsFileTest, MissingFileReadsDefaultsAndCreatesNothing)
{
    // The home starts with no settings file, so every value read below comes from the built-in
    // defaults.
    auto settings = SharedSettingsFile::get();

    EXPECT_TRUE (SharedSettingsFile::getBool (settings, "showTooltips"));
    EXPECT_TRUE (SharedSettingsFile::getBool (settings, "checkForUpdates"));
    // getBool also accepts a null pointer and still answers with the default, here true.
    EXPECT_TRUE (SharedSettingsFile::getBool (nullptr, "checkForUpdates"));
    // A key with no default reads as an empty string.
    EXPECT_EQ (settings->getUserSettings()->getValue ("updates.Kvo1.latest"), juce::String());

    // Dropping the only holder releases the instance; since nothing was changed, the file must
    // still not exist afterwards.
    settings.reset();
    EXPECT_FALSE (TempSettingsHome::settingsFile().exists());
}

TEST_F (SharedSettingsFileTest, UnreadableFileReadsDefaults)
{
    // Three unreadable contents are tried: plain text, XML cut off inside an attribute, and an
    // empty file. Each must read as defaults.
    for (const char* content : { "garbage that is not a settings file", "<PROPERTIES><VALUE name=", "" })
    {
        SCOPED_TRACE (content);
        // The parent folder is created first because the settings folder need not exist yet in the
        // test's home.
        ASSERT_TRUE (TempSettingsHome::settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (TempSettingsHome::settingsFile().replaceWithText (content));

        auto settings = SharedSettingsFile::get();
        EXPECT_TRUE (SharedSettingsFile::getBool (settings, "showTooltips"));
        EXPECT_TRUE (SharedSettingsFile::getBool (settings, "checkForUpdates"));
    }
}

TEST_F (SharedSettingsFileTest, DamagedFileIsSetAsideAndTheSettingsWorkWithDefaults)
{
    // Concatenates piece the given number of times; for example repeated ("<a>", 3) gives
    // "<a><a><a>".
    const auto repeated = [] (const std::string& piece, int times)
    {
        std::string result;

        for (int i = 0; i < times; ++i)
            result += piece;

        return result;
    };

    // Sound in itself, but one byte over the cap.
    const std::string sound = R"(<PROPERTIES><VALUE name="showTooltips" val="0"/></PROPERTIES>)";
    // Pads the sound document with spaces to exactly 1048577 bytes, so only its size can be the
    // reason it is refused.
    const std::string oversize = sound + std::string (1048577 - sound.size(), ' ');

    // Each entry pairs a trace name with the exact bytes written; where a length is passed to the
    // std::string constructor, the byte count is fixed by that length.
    const std::pair<const char*, std::string> damaged[] = {
        { "bytes that are not UTF-8 after the tag name", std::string ("<PROPERTIES\xc3", 12) },
        { "instruction inside the root", "<PROPERTIES><?x?>b</PROPERTIES>" },
        { "recursive entity", R"(<!DOCTYPE a [<!ENTITY x "&&x;">]><PROPERTIES><VALUE name="showTooltips" val="&x;"/></PROPERTIES>)" },
        { "200000 nested elements", "<PROPERTIES>" + repeated ("<a>", 200000) },
        { "closing tags hidden in a comment", "<PROPERTIES><!--" + repeated ("</", 1000) + "-->" + repeated ("<a>", 1000) },
        { "over the size cap", oversize },
        { "escaped instruction the next save would parse", R"(<PROPERTIES><VALUE name="a" val="&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;"/></PROPERTIES>)" },
        { "text before a nested element in a value", R"(<PROPERTIES><VALUE name="a"><x>t<y><z/></y></x></VALUE></PROPERTIES>)" },
        { "escaped instruction behind a byte-order mark", "\xef\xbb\xbf" R"(<PROPERTIES><VALUE name="a" val="&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;"/></PROPERTIES>)" },
        { "binary format", std::string ("PROP\xff\xff\xff\x7f", 8) },
    };

    const auto file = TempSettingsHome::settingsFile();
    const auto setAside = file.getSiblingFile ("MorlenUI.settings.bad");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // Every round writes one damaged file and expects it moved aside byte for byte, the settings
    // opened with defaults, and a later change saved and read back.
    for (const auto& [name, bytes] : damaged)
    {
        SCOPED_TRACE (name);
        // A placeholder set-aside file is written each round, so the checks can see the new
        // damaged bytes replace it rather than sit beside it.
        ASSERT_TRUE (setAside.replaceWithText ("an older damaged file"));
        // replaceWithData writes the raw bytes, so byte-order marks, invalid sequences and the
        // binary header reach disk as given.
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        {
            // The opening time is only printed, not asserted; it shows how long each kind of
            // damage takes to detect.
            const auto start = std::chrono::steady_clock::now();
            auto settings = SharedSettingsFile::get();
            const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            std::cout << name << ": opened with defaults in " << ms << " ms\n";

            EXPECT_TRUE (SharedSettingsFile::getBool (settings, "showTooltips"));
            EXPECT_TRUE (SharedSettingsFile::getBool (settings, "checkForUpdates"));

            // Kept beside, byte for byte, in place of the older one.
            juce::MemoryBlock kept;
            ASSERT_TRUE (setAside.loadFileAsData (kept));
            EXPECT_TRUE (kept == juce::MemoryBlock (bytes.data(), bytes.size()));
            // After get() returns, nothing may remain at the settings path; the damaged file
            // exists only under its set-aside name.
            EXPECT_FALSE (file.exists());

            // The window goes on working: a change is saved and read back by the next instance.
            auto* user = settings->getUserSettings();
            ASSERT_NE (user, nullptr);
            user->setValue ("showTooltips", false);
            // With the damaged file gone, saveIfNeeded must write a new file and report success.
            EXPECT_TRUE (user->saveIfNeeded());
        }

        // The holder from the block above is gone, so this get() opens a new instance that must
        // read the saved false from disk.
        EXPECT_FALSE (SharedSettingsFile::getBool (SharedSettingsFile::get(), "showTooltips"));
        // The set-aside file still has the damaged file's size, so the save did not write into it.
        EXPECT_EQ ((size_t) setAside.getSize(), bytes.size()) << "the file we wrote was kept";
    }
}

// What stays at the settings path when it cannot be set aside is never read, never changed and never
// saved over: the settings open with their defaults and keep this run's changes in memory.
TEST_F (SharedSettingsFileTest, WhatCannotBeSetAsideIsNeitherReadNorOverwritten)
{
    // Each case below puts something at the settings path that cannot be moved aside or cannot be
    // read as a file, makes the settings open, and then checks that the thing was left exactly as
    // it was.
    const auto file = TempSettingsHome::settingsFile();
    const auto setAside = file.getSiblingFile ("MorlenUI.settings.bad");
    const std::string hanging = "<PROPERTIES><VALUE name=\"showTooltips\" val=\"0\"/><?x?>b</PROPERTIES>"; // hangs JUCE's reader

    // A non-empty folder takes the set-aside name, so the damaged file cannot be moved there and
    // has to stay where it is.
    const auto damagedFileWithTheSetAsideNameTaken = [&]
    {
        EXPECT_TRUE (setAside.createDirectory());
        EXPECT_TRUE (setAside.getChildFile ("kept").replaceWithText ("a folder that is not empty"));
        EXPECT_TRUE (file.replaceWithData (hanging.data(), hanging.size()));
    };

    // Both the damaged bytes at the settings path and the file inside the blocking folder must
    // survive.
    const auto damagedFileIsUntouched = [&]
    {
        juce::MemoryBlock kept;
        EXPECT_TRUE (file.loadFileAsData (kept));
        EXPECT_TRUE (kept == juce::MemoryBlock (hanging.data(), hanging.size()));
        EXPECT_TRUE (setAside.getChildFile ("kept").existsAsFile());
    };

    // Puts a folder holding one file at the settings path, so there is no file there to read or
    // replace.
    const auto aFolder = [&]
    {
        EXPECT_TRUE (file.createDirectory());
        EXPECT_TRUE (file.getChildFile ("MorlenUI.settings").replaceWithText ("<PROPERTIES/>"));
    };
    // Exactly one child means nothing was written into the folder, neither a settings file nor a
    // leftover beside it.
    const auto folderIsUntouched = [&]
    {
        EXPECT_TRUE (file.isDirectory());
        EXPECT_EQ (file.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    };

   #if ! JUCE_WINDOWS
    // A named pipe sits at the settings path; opening it for reading could block until a writer
    // appears.
    const auto aPipe = [&] { EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0); };
    const auto pipeIsUntouched = [&]
    {
        struct stat info {};
        // lstat examines the path itself without following it, and S_ISFIFO confirms that the pipe
        // is still there.
        EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISFIFO (info.st_mode));
    };
   #endif

    // Each case has a name for the trace, a make step that puts the obstacle in place, and a check
    // step that verifies it is untouched.
    const struct
    {
        const char* name;
        std::function<void()> make, check;
    } cases[] = {
        { "damaged file that hangs the reader, its set-aside name taken by a folder", damagedFileWithTheSetAsideNameTaken, damagedFileIsUntouched },
        { "folder at the settings path", aFolder, folderIsUntouched },
       #if ! JUCE_WINDOWS
        { "pipe at the settings path", aPipe, pipeIsUntouched },
       #endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The parent folder is created each round because the end of the previous round deleted
        // it.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        c.make();

        {
            auto settings = SharedSettingsFile::get();
            EXPECT_TRUE (SharedSettingsFile::getBool (settings, "showTooltips"));
            EXPECT_TRUE (SharedSettingsFile::getBool (settings, "checkForUpdates"));

            auto* user = settings->getUserSettings();
            ASSERT_NE (user, nullptr);
            user->setValue ("showTooltips", false);
            // The change must stay unsaved, since saving would replace or write into the thing at
            // the settings path.
            EXPECT_FALSE (user->saveIfNeeded()) << "nothing is saved";
            EXPECT_FALSE (SharedSettingsFile::getBool (settings, "showTooltips")) << "the change holds for this instance";
        }

        // The check runs before and after a second get(), so a second opening must also read
        // defaults (nothing was saved) and leave the obstacle alone.
        c.check();
        EXPECT_TRUE (SharedSettingsFile::getBool (SharedSettingsFile::get(), "showTooltips"));
        c.check();

        // Removing the whole settings folder clears this case's obstacle and any set-aside folder
        // before the next case runs.
        file.getParentDirectory().deleteRecursively();
    }
}

#if JUCE_LINUX
// The immutable flag keeps an administrator from writing in a folder too, where the file system has it.
bool setImmutable (const juce::File& folder, bool immutable)
{
    // O_DIRECTORY makes the open fail unless the path is a folder, which is the only kind of path
    // this helper is meant for.
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return false;

    // Reads the current attribute flags first and then sets or clears only FS_IMMUTABLE_FL, so the
    // folder's other attribute flags are kept.
    int flags = 0;
    auto done = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;

    if (done)
    {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
    }

    // errno is saved across close() so that a caller that reports strerror (errno) after a false
    // return sees the ioctl's error, not whatever close() left behind.
    const auto error = errno;
    ::close (fd);
    errno = error;
    return done;
}
#endif

// The settings file, its folder and the folder above it, in the test's home.
struct SettingsPlaces
{
    // The members are initialised in declaration order: file first, then folder and above derived
    // from it. Reordering them would read members that are not yet initialised.
    juce::File file = TempSettingsHome::settingsFile();
    juce::File folder = file.getParentDirectory();
    juce::File above = folder.getParentDirectory();
};

// One way a save can be blocked. The parameterised test below blocks the save, expects the failure
// message and, where recovers is set, expects a later save to succeed.
struct UnsavableCase
{
    const char* id;   // the test's name
    const char* name; // what is in the way, in words
    // Puts it in the way; an empty text when done, else why this machine cannot have it.
    std::function<std::string (const SettingsPlaces&)> block;
    // Undoes block; it can run twice (once in the test and once from the test's clean-up), so each
    // body must tolerate nothing being left to undo.
    std::function<void (const SettingsPlaces&)> unblock;
    // The text expected after the folder path in the failure message.
    std::function<juce::String (const SettingsPlaces&)> reason;
    bool earlierFile = false; // one that has to stay as it was
    // When it is 0 or above, the value becomes the RLIMIT_FSIZE soft limit during the save; 0
    // refuses every byte, and 16 accepts the first sixteen bytes and refuses the rest.
    int diskTakes = -1;       // bytes a file takes while the change is saved; -1: as many as it is given
    bool recovers = true;     // the next change is saved once the folder is mended
};

// gtest uses PrintTo to describe a parameter in its messages, so a failing case is shown by its
// name instead of its raw bytes.
void PrintTo (const UnsavableCase& c, std::ostream* out) { *out << c.name; }

#if ! JUCE_WINDOWS
// An effective user id of 0 is the administrator, who can write past permission bits.
bool isAdministrator() { return ::geteuid() == 0; }
#endif

std::vector<UnsavableCase> unsavableCases()
{
    using P = const SettingsPlaces&;

    // The "in the way" cases cover the folder, the folder above it and the file itself; the disk
    // and permission cases keep an earlier file that must not change.
    return {
        { "FileInTheFoldersPlace", "a file in the settings folder's place",
          [] (P) { TempSettingsHome::blockSettingsFolder(); return std::string(); },
          [] (P p) { p.folder.deleteFile(); },
          [] (P) { return juce::String ("a file of that name is in its place"); } },
        { "FileInThePlaceOfTheFolderAbove", "a file in the place of the folder above it",
          [] (P p) { p.above.deleteRecursively(); return p.above.replaceWithText ("x") ? std::string() : "the file could not be written"; },
          [] (P p) { p.above.deleteFile(); },
          [] (P p) { return "\"" + p.above.getFullPathName() + "\" is a file, not a folder"; } },
        { "FolderInTheFilesPlace", "a folder in the settings file's place",
          [] (P p) { const auto made = p.file.createDirectory(); return made.wasOk() ? std::string() : made.getErrorMessage().toStdString(); },
          [] (P p) { p.file.deleteRecursively(); },
          [] (P) { return juce::String ("a folder named \"MorlenUI.settings\" is in the settings file's place"); }, false, -1, false },
       #if ! JUCE_WINDOWS
        { "PipeInTheFilesPlace", "a pipe in the settings file's place",
          [] (P p) { return ::mkfifo (p.file.getFullPathName().toRawUTF8(), 0600) == 0 ? std::string() : std::strerror (errno); },
          [] (P p) { p.file.deleteFile(); },
          [] (P) { return juce::String ("\"MorlenUI.settings\" there is not a settings file this program can read, and is left as it is"); },
          false, -1, false },
        { "FullDisk", "a full disk", [] (P) { return std::string(); }, [] (P) {},
          [] (P) { return juce::String ("file too large"); }, true, 0 },
        { "DiskThatTakesPartOfTheFile", "a disk that takes only part of the file", [] (P) { return std::string(); }, [] (P) {},
          [] (P) { return juce::String ("file too large"); }, true, 16 },
        { "FolderThatCannotBeWritten", "a folder that cannot be written",
          [] (P p) -> std::string
          {
              const auto path = p.folder.getFullPathName().toRawUTF8();
             #if JUCE_LINUX
              // The immutable flag keeps an administrator from writing in a folder too.
              if (isAdministrator())
                  return setImmutable (p.folder, true) ? std::string()
                                                       : std::string ("an administrator writes in any folder, and this file system "
                                                                      "or this machine does not let the folder be made immutable: ")
                                                             + std::strerror (errno);
             #else
              // Outside Linux there is no immutable flag to fall back on, so an administrator run
              // is skipped with this reason.
              if (isAdministrator())
                  return "an administrator writes in any folder";
             #endif
              // Mode 0555 removes write permission for everyone while still letting the folder be
              // listed and entered.
              return ::chmod (path, 0555) == 0 ? std::string() : std::string ("chmod failed: ") + std::strerror (errno);
          },
          [] (P p)
          {
             #if JUCE_LINUX
              // The immutable flag is cleared before the mode is restored, because while it is set
              // the folder cannot be changed at all, even by an administrator.
              if (isAdministrator())
                  setImmutable (p.folder, false);
             #endif
              ::chmod (p.folder.getFullPathName().toRawUTF8(), 0755);
          },
          [] (P) { return juce::String (isAdministrator() ? "operation not permitted" : "permission denied"); }, true },
       #endif
    };
}

// Combines the home-folder fixture with a parameter, so every UnsavableCase runs in its own
// temporary home.
class UnsavableSettingsTest : public SharedSettingsFileTest, public ::testing::WithParamInterface<UnsavableCase>
{
};

// A change whose file cannot be written holds for as long as the settings are open; the failure says
// in which folder and why (once to be told), and an earlier file stays as it was.
TEST_P (UnsavableSettingsTest, AChangeThatCannotBeSavedHoldsForNowAndSaysWhereAndWhy)
{
    const auto& c = GetParam();
    const SettingsPlaces places;
    const auto& file = places.file;
    const auto& folder = places.folder;
    const std::string earlier = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                "\n<PROPERTIES>\n  <VALUE name=\"showTooltips\" val=\"1\"/>\n</PROPERTIES>\n";

    // Removing the folder above and recreating the settings folder gives each case an empty
    // settings folder to start from.
    places.above.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());

    // Only the cases with earlierFile set get a file that must survive the failed save byte for
    // byte.
    if (c.earlierFile)
    {
        ASSERT_TRUE (file.replaceWithData (earlier.data(), earlier.size()));
    }

    // Mended whatever the checks find (and whatever part of a block was made), so that the clean-up
    // can use the folder.
    const struct Mend
    {
        // Mend's destructor calls unblock on every way out of the test, including a failed ASSERT
        // or GTEST_SKIP, so the home can always be cleaned up.
        const UnsavableCase& c;
        const SettingsPlaces& places;
        ~Mend() { c.unblock (places); }
    } mend { c, places };

    // block returns an empty string when the obstacle is in place; any other text is the reason
    // the machine cannot have it, and the case is skipped.
    if (const auto whyNot = c.block (places); ! whyNot.empty())
        GTEST_SKIP() << c.name << " cannot be made on this machine: " << whyNot;

    {
        auto settings = SharedSettingsFile::get();
        juce::Result saved = juce::Result::ok();

        if (c.diskTakes >= 0)
        {
           #if ! JUCE_WINDOWS
            // A file size limit: the system takes the bytes below it and refuses the rest, as a
            // full disk does.
            rlimit before {};
            ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &before), 0);
            auto limited = before;
            limited.rlim_cur = (rlim_t) c.diskTakes;
            // SIGXFSZ is ignored so that writing past the limit fails with an error instead of
            // ending the process; the limit is lifted again before the old handler comes back.
            const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            ::setrlimit (RLIMIT_FSIZE, &limited);
            saved = settings->store ("showTooltips", false);
            ::setrlimit (RLIMIT_FSIZE, &before);
            std::signal (SIGXFSZ, previousHandler);
           #endif
        }
        else
        {
            saved = settings->store ("showTooltips", false);
        }

        // The store must report the failure, and its message must start with the folder path
        // followed by the case's reason.
        ASSERT_TRUE (saved.failed());
        std::cout << c.name << ": " << saved.getErrorMessage() << "\n";
        EXPECT_TRUE (saved.getErrorMessage().startsWith ("Settings could not be saved in the folder \"" + folder.getFullPathName()
                                                         + "\": " + c.reason (places) + "."));

        EXPECT_FALSE (SharedSettingsFile::getBool (settings, "showTooltips")) << "the change holds for now";
        // claimSaveFailureNotice is expected to return true for the first caller only, so the user
        // is told about the failure once.
        EXPECT_TRUE (settings->claimSaveFailureNotice());
        EXPECT_FALSE (settings->claimSaveFailureNotice()) << "the user is told once";

        if (c.earlierFile)
        {
            juce::MemoryBlock kept;
            EXPECT_TRUE (file.loadFileAsData (kept));
            EXPECT_TRUE (kept == juce::MemoryBlock (earlier.data(), earlier.size())) << "the earlier file is as it was";
            // One child in the folder means no partial or temporary file was left beside the
            // earlier one.
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing left beside it";
        }

        if (c.recovers)
        {
            // Once the obstacle is removed, a store of another key must succeed.
            c.unblock (places);
            EXPECT_TRUE (settings->store ("checkForUpdates", false).wasOk());
        }
    }

    if (c.recovers)
    {
        // Both keys must now be on disk: the change that failed is written along with the one that
        // succeeded.
        const auto onDisk = TempSettingsHome::readFromDisk();
        EXPECT_EQ (onDisk->getValue ("checkForUpdates"), "0");
        EXPECT_EQ (onDisk->getValue ("showTooltips"), "0") << "the change that could not be saved is saved with the next";
    }
}

INSTANTIATE_TEST_SUITE_P (InTheWay, UnsavableSettingsTest, ::testing::ValuesIn (unsavableCases()),
                          [] (const ::testing::TestParamInfo<UnsavableCase>& info) { return std::string (info.param.id); });

// A settings file marked read-only is one to keep: its settings are read, and no save replaces it or
// changes its mode, though the folder would let it (and an administrator could write it). The user is
// told once, and a change holds for now. Marked before the settings open, the file is kept from every
// save (a writer's, the timer's, the last holder's); marked while they are open, from every change.
TEST_F (SharedSettingsFileTest, ReadOnlyFileIsReadButNeverSavedOver)
{
    const auto file = TempSettingsHome::settingsFile();
    const std::string earlier = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                "\n<PROPERTIES>\n  <VALUE name=\"showTooltips\" val=\"0\"/>\n</PROPERTIES>\n";

    // Gives the permission bits on POSIX (07777 masks off the file-type bits) or the attribute
    // word on Windows; it returns -1 when stat fails.
    const auto modeOf = [&]
    {
       #if JUCE_WINDOWS
        return (int) GetFileAttributesW (file.getFullPathName().toWideCharPointer());
       #else
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
       #endif
    };

    const auto markReadOnly = [&] (int posixMode)
    {
       #if JUCE_WINDOWS
        juce::ignoreUnused (posixMode);
        return file.setReadOnly (true);
       #else
        return ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) posixMode) == 0;
       #endif
    };

    const struct
    {
        const char* name;
        bool markedWhileOpen;
        // Both modes remove write permission for everyone; 0400 also removes read permission for
        // group and others.
        int posixMode; // no write permission for anybody
    } cases[] = {
        { "marked before the settings open", false, 0444 },
        { "private, marked before the settings open", false, 0400 },
        { "marked while the settings are open", true, 0444 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // Every round starts from the same writable file, which stores showTooltips as 0.
        ASSERT_TRUE (file.replaceWithData (earlier.data(), earlier.size()));
        int mode = -1;

        {
            if (! c.markedWhileOpen)
            {
                ASSERT_TRUE (markReadOnly (c.posixMode));
            }

            auto settings = SharedSettingsFile::get();
            EXPECT_FALSE (SharedSettingsFile::getBool (settings, "showTooltips")) << "its settings are read";

            if (c.markedWhileOpen)
            {
                ASSERT_TRUE (markReadOnly (c.posixMode));
            }

            // The mode is taken after marking and before any save attempt, so the final check
            // proves that no save changed it.
            mode = modeOf();
            const auto saved = settings->store ("checkForUpdates", false);
            ASSERT_TRUE (saved.failed());
            // The message must match in full, including the sentence telling the user that the
            // change holds only for now.
            EXPECT_EQ (saved.getErrorMessage(), "Settings could not be saved in the folder \"" + file.getParentDirectory().getFullPathName()
                                                    + "\": \"MorlenUI.settings\" there is read-only. Your changes apply now but will not "
                                                      "be remembered next time.");
            EXPECT_FALSE (SharedSettingsFile::getBool (settings, "checkForUpdates")) << "the change holds for now";
            EXPECT_TRUE (settings->claimSaveFailureNotice());
            EXPECT_FALSE (settings->claimSaveFailureNotice()) << "the user is told once";
            // A second store also fails, so the read-only state holds for each change, not just
            // the first.
            EXPECT_FALSE (settings->store ("showTooltips", true).wasOk());

            if (! c.markedWhileOpen)
            {
                // A writer of its own, and a change left for the last holder to save.
                auto* user = settings->getUserSettings();
                // A direct saveIfNeeded on the user file must fail too, and the second value is
                // left unsaved so the last holder's release tries to write it.
                user->setValue ("updates.Kvo1.latest", "9.9.9");
                EXPECT_FALSE (user->saveIfNeeded());
                user->setValue ("updates.Kvo1.page", "https://example.com");
            }
        }

        juce::MemoryBlock kept;
        EXPECT_TRUE (file.loadFileAsData (kept));
        EXPECT_TRUE (kept == juce::MemoryBlock (earlier.data(), earlier.size())) << "the file is as it was";
        EXPECT_EQ (modeOf(), mode) << "and so is its mode";
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing left beside it";

        // The read-only mark is cleared so the folder can be deleted on every platform before the
        // next round.
        file.setReadOnly (false);
        file.getParentDirectory().deleteRecursively();
    }
}

TEST_F (SharedSettingsFileTest, FileThatBeginsWithAByteOrderMarkIsReadAndKept)
{
    const std::string text = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<PROPERTIES>\n  <VALUE name=\"showTooltips\" val=\"0\"/>\n</PROPERTIES>\n";
    const auto file = TempSettingsHome::settingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    {
        auto settings = SharedSettingsFile::get();
        EXPECT_FALSE (SharedSettingsFile::getBool (settings, "showTooltips"));
        EXPECT_TRUE (SharedSettingsFile::getBool (settings, "checkForUpdates"));
    }

    juce::MemoryBlock kept;
    ASSERT_TRUE (file.loadFileAsData (kept));
    EXPECT_TRUE (kept == juce::MemoryBlock (text.data(), text.size()));
    // No set-aside file may exist, so a file beginning with a byte-order mark counts as sound and
    // stays in place.
    EXPECT_FALSE (atrium5::ui::detail::setAsideFileFor (file).exists());
}

#if JUCE_LINUX
// The all-users file lies outside the home folder; the options below put both files in scratch
// folders: the user's in the home, the all-users one at the same relative path from the root.
TEST_F (SharedSettingsFileTest, AllUsersFileThatCannotBeSetAsideIsReplacedByTheUsersOwn)
{
    using namespace atrium5::ui::detail;

    // Both files get scratch paths: the all-users folder is a sibling of the home whose name ends
    // in "-all-users".
    const auto relative = home.getFolder().getFileName() + "-all-users/Morlen Audio";
    auto options = SharedSettingsFile::makeStorageOptions();
    // The leading "../" and the home's parent path relative to the root send the all-users file
    // outside its usual base; the asserts below check that the two files differ and that the
    // all-users one is under the temp folder.
    options.folderName = "../" + home.getFolder().getParentDirectory().getRelativePathFrom (juce::File ("/")) + "/" + relative;

    auto userOptions = options, commonOptions = options;
    commonOptions.commonToAllUsers = true;
    const auto userFile = userOptions.getDefaultFile();
    const auto commonFile = commonOptions.getDefaultFile();
    ASSERT_NE (userFile, commonFile);
    ASSERT_TRUE (commonFile.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));

    const std::string hanging = "<PROPERTIES><?x?>b</PROPERTIES>";
    ASSERT_TRUE (commonFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (commonFile.replaceWithData (hanging.data(), hanging.size()));
    // A non-empty folder takes the all-users file's set-aside name, so that damaged file can
    // neither be read nor moved aside.
    ASSERT_TRUE (setAsideFileFor (commonFile).createDirectory());
    ASSERT_TRUE (setAsideFileFor (commonFile).getChildFile ("kept").replaceWithText ("a folder that is not empty"));
    ASSERT_TRUE (userFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (userFile.replaceWithText (R"(<PROPERTIES><VALUE name="checkForUpdates" val="0"/></PROPERTIES>)"));

    {
        juce::ApplicationProperties settings;
        // The guarded options are used directly on a plain ApplicationProperties, without going
        // through SharedSettingsFile.
        settings.setStorageParameters (guardedStorageOptions (options));
        auto* user = settings.getUserSettings();
        ASSERT_NE (user, nullptr);
        EXPECT_EQ (user->getFile(), userFile);
        // The user's file is read as usual: its stored 0 overrides the default true.
        EXPECT_FALSE (user->getBoolValue ("checkForUpdates", true));

        user->setValue ("showTooltips", false);
        EXPECT_TRUE (user->saveIfNeeded()) << "the user's own file works as ever";
    }

    // The hanging all-users file must be left byte for byte as it was written.
    EXPECT_EQ (commonFile.loadFileAsString(), juce::String (hanging));
    EXPECT_TRUE (userFile.loadFileAsString().contains ("showTooltips"));
    // Two levels up from the all-users file is the "-all-users" scratch folder, which is outside
    // the home and has to be removed here.
    commonFile.getParentDirectory().getParentDirectory().deleteRecursively();
}
#endif

TEST_F (SharedSettingsFileTest, StoredTextReadsAsBoolByItsIntegerValue)
{
    // getBool reads the text as an integer: "7" and "-1" are true, while "yes" and "" parse as 0
    // and so are false.
    const struct { const char* stored; bool expected; } cases[] = {
        { "0", false }, { "1", true }, { "7", true }, { "-1", true }, { "yes", false }, { "", false }
    };

    {
        auto writer = SharedSettingsFile::get();

        // Writes the keys key0 to key5; the reader below builds the same names with
        // std::to_string.
        for (size_t i = 0; i < std::size (cases); ++i)
            writer->getUserSettings()->setValue ("key" + juce::String ((int) i), cases[i].stored);

        // The explicit save lets the separate reader instance below read the values from disk.
        ASSERT_TRUE (writer->getUserSettings()->saveIfNeeded());
    }

    auto reader = SharedSettingsFile::get();

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].stored);
        EXPECT_EQ (SharedSettingsFile::getBool (reader, ("key" + std::to_string (i)).c_str()), cases[i].expected);
    }
}

TEST_F (SharedSettingsFileTest, HoldersShareOneInstanceUntilTheLastLetsGo)
{
    auto first = SharedSettingsFile::get();
    auto second = SharedSettingsFile::get();
    EXPECT_EQ (first, second);

    // A weak_ptr watches the instance without holding it, so expired() shows exactly when the last
    // holder lets go.
    std::weak_ptr<SharedSettingsFile> watcher = first;
    first.reset();
    EXPECT_FALSE (watcher.expired());
    second.reset();
    EXPECT_TRUE (watcher.expired());

    // After every holder has let go, get() must build a new instance rather than return nothing.
    auto next = SharedSettingsFile::get();
    EXPECT_NE (next, nullptr);
}

TEST_F (SharedSettingsFileTest, LastHolderSavesAndTheNextInstanceReadsTheFileAgain)
{
    {
        auto settings = SharedSettingsFile::get();
        // The change is never saved explicitly; the last holder's release must write it.
        settings->getUserSettings()->setValue ("showTooltips", false); // no explicit save
    }

    ASSERT_TRUE (TempSettingsHome::settingsFile().existsAsFile());
    EXPECT_FALSE (SharedSettingsFile::getBool (SharedSettingsFile::get(), "showTooltips"));
}

TEST_F (SharedSettingsFileTest, UnsavedChangeIsWrittenAfterThreeSeconds)
{
    auto settings = SharedSettingsFile::get();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    settings->getUserSettings()->setValue ("checkForUpdates", false);

    // Right after the change the file must still be missing, so the save is deferred rather than
    // immediate.
    ASSERT_FALSE (TempSettingsHome::settingsFile().exists());

    // The message loop is pumped in 20 ms steps for up to six seconds, because the delayed save
    // runs from the message loop.
    while (! TempSettingsHome::settingsFile().existsAsFile()
           && juce::Time::getMillisecondCounterHiRes() - start < 6000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    ASSERT_TRUE (TempSettingsHome::settingsFile().existsAsFile());
    // The bound of 2900 ms allows 100 ms of slack against the three-second delay.
    EXPECT_GE (elapsed, 2900.0);

    // Another instance of the file (another editor's process, say) reads the change.
    auto other = std::make_shared<SharedSettingsFile>();
    EXPECT_FALSE (SharedSettingsFile::getBool (other, "checkForUpdates"));
    EXPECT_TRUE (SharedSettingsFile::getBool (other, "showTooltips"));
}

TEST_F (SharedSettingsFileTest, AllUsersFileIsTheFallbackAndWritesGoToTheUsersFile)
{
    auto settings = SharedSettingsFile::get();
    auto* common = settings->getCommonSettings (false);
    ASSERT_NE (common, nullptr);

    // Held in memory only: the test must not write the machine-wide file.
    common->setValue ("showTooltips", "0");
    // Clearing the needs-to-be-saved flag keeps the value in memory, so no save of the
    // machine-wide file is attempted.
    common->setNeedsToBeSaved (false);
    // The user's file has no value for the key, so the all-users value 0 is the one read.
    EXPECT_FALSE (SharedSettingsFile::getBool (settings, "showTooltips"));

    settings->getUserSettings()->setValue ("showTooltips", "1");
    settings->getUserSettings()->saveIfNeeded();
    EXPECT_TRUE (SharedSettingsFile::getBool (settings, "showTooltips"));
    EXPECT_EQ (TempSettingsHome::readFromDisk()->getValue ("showTooltips"), "1");

    // The all-users value is removed and the flag cleared again, so nothing from this test carries
    // over to the machine-wide file.
    common->removeValue ("showTooltips");
    common->setNeedsToBeSaved (false);
}

TEST_F (SharedSettingsFileTest, FirstUseFromManyThreadsOpensOneFile)
{
    constexpr int numThreads = 8;

    // A file of some size keeps the opening slow enough for the threads to meet inside it.
    {
        // The 600 values, filler0 to filler599, are saved when this holder is released and make
        // later openings slower.
        auto settings = SharedSettingsFile::get();

        for (int i = 0; i < 600; ++i)
            settings->getUserSettings()->setValue ("filler" + juce::String (i), juce::String (i));
    }

    // Each round's instances are released when the round's vectors are destroyed, so each of the
    // twenty rounds starts a first use again.
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::shared_ptr<SharedSettingsFile>> instances (numThreads);
        std::vector<juce::PropertiesFile*> files (numThreads);
        std::vector<juce::String> values (numThreads);
        // Each thread decrements the counter and then spins until it reaches zero, so all eight
        // call get() at almost the same moment.
        std::atomic<int> waiting { numThreads };
        std::vector<std::thread> threads;

        for (int t = 0; t < numThreads; ++t)
        {
            threads.emplace_back ([&, t]
            {
                for (--waiting; waiting.load() > 0;)
                    std::this_thread::yield();

                instances[(size_t) t] = SharedSettingsFile::get();
                files[(size_t) t] = instances[(size_t) t]->getUserSettings();
                values[(size_t) t] = files[(size_t) t]->getValue ("filler599");
            });
        }

        for (auto& thread : threads)
            thread.join();

        for (int t = 1; t < numThreads; ++t)
        {
            // Every thread must get the same instance and the same PropertiesFile, so only one
            // file was opened.
            ASSERT_EQ (instances[(size_t) t], instances[0]);
            ASSERT_EQ (files[(size_t) t], files[0]);
        }

        // Each thread must read the last filler value, so none saw a half-loaded file.
        for (const auto& value : values)
            ASSERT_EQ (value, "599");
    }
}

} // namespace
