// The preset library on a real file system: listing, finding, loading and the default folder.
#include "presets/PresetLibrary.h"

#include "presets/PresetTestSupport.h"
#include "support/ScopedUserDataFolder.h"

#include <gtest/gtest.h>

#include <set>

#if defined (_WIN32)
 #include <windows.h>
#endif

using namespace morlen::presets;
using namespace presets_test;

namespace
{
// Builds the text of a one-parameter preset ("mix" at 0.25) under the given name. The default
// product code matches the fixture's library, so passing another code, as the tests do with
// "Zzz9", makes a foreign preset. Serialisation is checked here so that a broken writer fails
// where it happens, not later as a puzzling scan or load result.
std::string presetText (const std::string& name, const std::string& code = "Kvo1")
{
    Preset preset;
    preset.productCode = code;
    preset.name = name;
    preset.params = { { "mix", 0.25f } };
    std::string text;
    EXPECT_EQ (serializePreset (preset, text).code, ResultCode::ok);
    return text;
}

// The exact spelling where the file system tells letter cases apart, the same file elsewhere.
bool sameFile (const std::string& path, const fs::path& expected)
{
   #if defined (_WIN32)
    // The error_code overload stops a missing file from throwing: equivalent then reports false
    // and the expectation fails with the path printed. u8path reads the returned string as UTF-8.
    // Equivalence compares the files themselves, so a path spelled in another letter case still
    // matches.
    std::error_code error;
    return fs::equivalent (fs::u8path (path), expected, error);
   #else
    // Here the returned path must match the expected spelling character for character.
    return path == expected.string();
   #endif
}

// Keeps the order of the entries, so comparing the result with a vector also checks the scan's
// sort order.
std::vector<std::string> namesOf (const std::vector<PresetEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back (entry.name);
    return names;
}

// Members are built in declaration order: temp exists before the two folder paths, and both paths
// exist before the library copies them. The library holds "first" ahead of "second", and that
// order decides which folder wins a name found in both.
struct LibraryFixture : public ::testing::Test
{
    TempFolder temp;
    fs::path first = temp.path / "first";
    fs::path second = temp.path / "second";
    PresetLibrary library { "Kvo1", { first.string(), second.string() } };

    void SetUp() override
    {
        // The library is constructed before these folders exist, so building a library does not
        // need its folders to be present.
        fs::create_directories (first);
        fs::create_directories (second);
    }
};
} // namespace

TEST_F (LibraryFixture, ScanListsThisPluginsPresetsOncePerNameSorted)
{
    writeBytes (first / "gamma.mlpreset", presetText ("gamma"));
    writeBytes (first / "Beta.mlpreset", presetText ("Beta"));
    writeBytes (second / "alpha.mlpreset", presetText ("alpha"));
    // The extension matches whatever its letter case, so "Lead.MLPRESET" is listed.
    writeBytes (first / "Lead.MLPRESET", presetText ("Lead"));
    // "Bass" and "bass" in the two folders count as one name. Only the first folder's file is
    // listed, as the path check at the end confirms.
    writeBytes (first / "Bass.mlpreset", presetText ("Bass"));
    writeBytes (second / "bass.mlpreset", presetText ("bass"));
    // A file named only by the extension is not listed. Neither is anything below a folder whose
    // name ends in the extension, since the scan does not descend into subfolders.
    writeBytes (first / ".mlpreset", presetText ("Only Extension"));
    fs::create_directories (first / "x.mlpreset");
    writeBytes (first / "x.mlpreset" / "Nested.mlpreset", presetText ("Nested"));
    // None of these is listed: a preset with another product code, a wrong extension, text after
    // the extension, unparsable text and an empty file.
    writeBytes (first / "Other.mlpreset", presetText ("Other", "Zzz9"));
    writeBytes (first / "Notes.txt", presetText ("Notes"));
    writeBytes (first / "Temp.mlpreset.tmp-1-0", presetText ("Temp"));
    writeBytes (first / "Junk.mlpreset", "not a preset\n");
    writeBytes (first / "Empty.mlpreset", "");

    // Only the header is read, so a bad checksum still lists.
    auto damaged = presetText ("Damaged");
    // Flips the lowest bit of the byte before the last one, near the end of the text and away from
    // the header lines.
    damaged[damaged.size() - 2] ^= 1;
    writeBytes (first / "Damaged.mlpreset", damaged);

    // The expected order ignores letter case ("Bass" falls between "alpha" and "Beta"). Every name
    // is the one written inside the file, not the file name.
    std::vector<std::string> expected { "alpha", "Bass", "Beta", "Damaged", "gamma", "Lead" };

   #if ! defined (_WIN32) // creating links takes a privilege on Windows (and MinGW's runtime has no call for it)
    // Linked points at gamma's file and adds no second "gamma". ViaLink reaches a file outside
    // both folders and is listed as "Via Link", which sorts last. The dangling link is skipped
    // without failing the scan.
    fs::create_symlink (first / "gamma.mlpreset", second / "Linked.mlpreset");
    writeBytes (temp.path / "elsewhere.mlpreset", presetText ("Via Link"));
    fs::create_symlink (temp.path / "elsewhere.mlpreset", second / "ViaLink.mlpreset");
    fs::create_symlink (temp.path / "missing", second / "Dangling.mlpreset");
    expected.push_back ("Via Link");
   #endif

    const auto entries = library.scan();
    EXPECT_EQ (namesOf (entries), expected);

    // Among the duplicates, the surviving entry carries the first folder's path.
    for (const auto& entry : entries)
    {
        if (entry.name == "Bass")
        {
            EXPECT_EQ (entry.path, (first / "Bass.mlpreset").string());
        }
    }
}

TEST_F (LibraryFixture, ScanIgnoresFoldersThatCannotBeListed)
{
    // An empty entry, a missing folder, a name that is not valid UTF-8 and an entry naming a file
    // (Beta.mlpreset, written only after construction) are all passed over without stopping the
    // scan. Beta is found once, through "first".
    PresetLibrary odd ("Kvo1", { "", (temp.path / "missing").string(), "bad\xff", (first / "Beta.mlpreset").string(), first.string() });
    writeBytes (first / "Beta.mlpreset", presetText ("Beta"));
    EXPECT_EQ (namesOf (odd.scan()), (std::vector<std::string> { "Beta" }));
}

TEST_F (LibraryFixture, ScanExaminesAtMost2000EntriesPerFolderAndLists1000Presets)
{
    // 700 presets among 2500 entries: only those among the first 2000 the system lists count.
    for (int i = 0; i < 2500; ++i)
    {
        const auto name = "n" + std::to_string (i);
        // i % 25 < 7 makes 7 of every 25 names presets, 700 of the 2500. The rest are .txt files,
        // which still count as examined entries.
        writeBytes (first / (name + (i % 25 < 7 ? ".mlpreset" : ".txt")), presetText (name));
    }

    // Recomputes the expected count using the system's own listing order, counting presets only
    // among the first 2000 entries it yields. This relies on a second walk of the folder giving
    // the same order as the scan's walk.
    std::size_t expected = 0, examined = 0;
    for (const auto& entry : fs::directory_iterator (first))
        if (++examined <= 2000 && entry.path().extension() == ".mlpreset")
            ++expected;

    EXPECT_EQ (library.scan().size(), expected);

    // Across folders, listing stops at 1000 presets.
    TempFolder other;
    // 900 presets in "a" plus 200 in "b" make 1100. With the cap at 1000, the scan keeps all 900
    // from "a" and only 100 from "b".
    for (int i = 0; i < 900; ++i)
        writeBytes (other.path / "a" / ("a" + std::to_string (i) + ".mlpreset"), presetText ("a" + std::to_string (i)));
    for (int i = 0; i < 200; ++i)
        writeBytes (other.path / "b" / ("b" + std::to_string (i) + ".mlpreset"), presetText ("b" + std::to_string (i)));

    const auto entries = PresetLibrary ("Kvo1", { (other.path / "a").string(), (other.path / "b").string() }).scan();
    EXPECT_EQ (entries.size(), 1000u);
    // All 900 names starting with 'a' survive. So the folders are read in the order given, and the
    // cap trims only what comes after.
    EXPECT_EQ (std::count_if (entries.begin(), entries.end(), [] (const PresetEntry& e) { return e.name[0] == 'a'; }), 900);
}

TEST_F (LibraryFixture, FindExistingIgnoresLetterCaseOfFileNames)
{
    // The file name and the name inside differ in case ("My Preset" against "My preset").
    writeBytes (second / "My Preset.mlpreset", presetText ("My preset"));

    PresetEntry entry;
    // The surrounding spaces are trimmed before matching. The entry takes its name from the file's
    // header.
    ASSERT_TRUE (library.findExisting ("  My Preset ", entry));
    EXPECT_EQ (entry.name, "My preset"); // the name written inside the file
    EXPECT_EQ (entry.path, (second / "My Preset.mlpreset").string());

    // Where file names are case-sensitive, "my preset" must still find the same preset. Where they
    // are not (Windows), the typed spelling already names that file and is the path given back.
    ASSERT_TRUE (library.findExisting ("MY PRESET", entry));
    EXPECT_TRUE (sameFile (entry.path, second / "My Preset.mlpreset")) << entry.path;

    // The first folder wins; a file whose header cannot be read keeps the typed name.
    writeBytes (first / "MY PRESET.MLPRESET", "garbage");
    ASSERT_TRUE (library.findExisting ("my preset", entry));
    EXPECT_TRUE (sameFile (entry.path, first / "MY PRESET.MLPRESET")) << entry.path;
    // With no readable header, the name falls back to the trimmed spelling that was typed.
    EXPECT_EQ (entry.name, "my preset");

    // A name with no file, a name that cannot be used and a folder carrying the extension all
    // report false.
    EXPECT_FALSE (library.findExisting ("Other", entry));
    EXPECT_FALSE (library.findExisting ("...", entry));
    fs::create_directories (first / "Folder.mlpreset");
    EXPECT_FALSE (library.findExisting ("Folder", entry));
}

TEST_F (LibraryFixture, LoadFileRefusesPathsOutsideTheLibraryAndHugeFiles)
{
    const auto good = first / "Good.mlpreset";
    writeBytes (good, presetText ("Good"));
    writeBytes (temp.path / "Outside.mlpreset", presetText ("Outside"));
    writeBytes (first / "sub" / "Deep.mlpreset", presetText ("Deep"));
    // Two mebibytes of filler are refused as too large rather than as damaged, so size is judged
    // before content.
    writeBytes (first / "Huge.mlpreset", std::string (2 * 1048576, 'a'));
    writeBytes (first / "Good.txt", presetText ("Good"));

    auto damagedText = presetText ("Damaged");
    // Flips one bit inside the text. The product and extension stay right, yet the load reports
    // the file as damaged.
    damagedText[20] ^= 1;
    writeBytes (first / "Damaged.mlpreset", damagedText);
    writeBytes (first / "Foreign.mlpreset", presetText ("Foreign", "Zzz9"));

    const std::string notInLibrary = "That is not one of this plugin's presets.";

    struct Case
    {
        std::string path;
        ResultCode code;
        std::string message;
    };

    // A "." piece is accepted, but a ".." piece is refused even when it leads back to the same
    // file. A backslash-joined path is refused too; away from Windows it is a single odd file
    // name. A subfolder, a missing file, a wrong extension, an empty path and a bare relative name
    // all count as outside the library.
    const std::vector<Case> cases {
        { good.string(), ResultCode::ok, "" },
        { (first / "." / "Good.mlpreset").string(), ResultCode::ok, "" },
        { (temp.path / "Outside.mlpreset").string(), ResultCode::notInLibrary, notInLibrary },
        { (first / ".." / "first" / "Good.mlpreset").string(), ResultCode::notInLibrary, notInLibrary },
        { first.string() + "\\..\\Good.mlpreset", ResultCode::notInLibrary, notInLibrary },
        { (first / "sub" / "Deep.mlpreset").string(), ResultCode::notInLibrary, notInLibrary },
        { (first / "Gone.mlpreset").string(), ResultCode::notInLibrary, notInLibrary },
        { (first / "Good.txt").string(), ResultCode::notInLibrary, notInLibrary },
        { "", ResultCode::notInLibrary, notInLibrary },
        { "Good.mlpreset", ResultCode::notInLibrary, notInLibrary },
        { (first / "Huge.mlpreset").string(), ResultCode::tooLarge, "That file is too large to be a preset." },
        { (first / "Damaged.mlpreset").string(), ResultCode::damaged, "The preset file is damaged." },
        { (first / "Foreign.mlpreset").string(), ResultCode::wrongPlugin, "This preset belongs to a different plugin." },
    };

    for (const auto& c : cases)
    {
        // The preset starts with a stale name. Every failing case must leave the name empty, so a
        // failed loadFile hands back no half-filled preset.
        Preset preset;
        preset.name = "stale";
        const auto result = library.loadFile (c.path, preset);
        EXPECT_EQ (result.code, c.code) << c.path;
        EXPECT_EQ (result.message, c.message) << c.path;
        EXPECT_EQ (preset.name, c.code == ResultCode::ok ? "Good" : "") << c.path;
    }
}

TEST_F (LibraryFixture, ResolveAcceptsOnlyFilesDirectlyInAFolder)
{
    writeBytes (first / "A.mlpreset", presetText ("A"));
    fs::path resolved;

    // For a file directly in a library folder, resolved receives the joined path.
    EXPECT_TRUE (library.resolvePresetPath ((first / "A.mlpreset").string(), resolved));
    EXPECT_EQ (resolved, first / "A.mlpreset");

    // Folders given with a trailing separator or "." pieces still match.
    PresetLibrary untidy ("Kvo1", { first.string() + "/./" });
    EXPECT_TRUE (untidy.resolvePresetPath ((first / "A.mlpreset").string(), resolved));

    // Each of these is refused: a trailing separator, a ".." that leaves the folder, an embedded
    // NUL (the two-character string is a NUL followed by 'x') and a byte that is not valid UTF-8.
    EXPECT_FALSE (library.resolvePresetPath ((first / "A.mlpreset" / "").string(), resolved));
    EXPECT_FALSE (library.resolvePresetPath ((first / "..").string(), resolved));
    EXPECT_FALSE (library.resolvePresetPath ((first / "A.mlpreset").string() + std::string ("\0x", 2), resolved));
    EXPECT_FALSE (library.resolvePresetPath ((first / "A\xff.mlpreset").string(), resolved));
}

TEST (PresetLibraryFolders, DefaultFolderFollowsTheEnvironment)
{
   #if defined (_WIN32)
    {
        // An absolute APPDATA gets "Morlen Audio\Presets\<product>" appended.
        ScopedEnvironment appData ("APPDATA", "D:\\Data");
        EXPECT_EQ (defaultPresetFolders ("Korvalo"), (std::vector<std::string> { "D:\\Data\\Morlen Audio\\Presets\\Korvalo" }));
    }
    {
        // Non-ASCII characters in APPDATA carry through into the folder path unchanged.
        ScopedEnvironment appData ("APPDATA", "C:\\Users\\Zoë\\AppData\\Roaming");
        EXPECT_EQ (defaultPresetFolders ("Korvalo"),
                   (std::vector<std::string> { "C:\\Users\\Zoë\\AppData\\Roaming\\Morlen Audio\\Presets\\Korvalo" }));
    }
    {
        // Without an APPDATA that names a folder in full, the shell's roaming application-data
        // folder (here one of the test's own) is the root; HOME plays no part on Windows.
        TempFolder shellFolder;
        // Points the shell's roaming folder at a test folder and asserts that the override took
        // effect. HOME is set only to show it is not consulted.
        const testsupport::ScopedUserDataFolder userData (shellFolder.path.u8string());
        ASSERT_TRUE (userData.isInPlace());
        ScopedEnvironment home ("HOME", "C:\\home");
        const std::vector<std::string> fromShell { shellFolder.path.u8string() + "\\Morlen Audio\\Presets\\Korvalo" };

        using Value = std::optional<std::string>;

        // None of these counts as naming a folder in full: unset, relative, dot-relative, rooted
        // without a drive, and drive-relative values.
        for (const auto& appData : { Value(), Value ("Relative\\Data"), Value (".\\x"), Value ("\\x"), Value ("C:x") })
        {
            ScopedEnvironment environment ("APPDATA", appData);
            EXPECT_EQ (defaultPresetFolders ("Korvalo"), fromShell) << appData.value_or ("(unset)");
        }

        // A UNC path names a folder in full and is used as given.
        ScopedEnvironment unc ("APPDATA", "\\\\server\\share\\Data");
        EXPECT_EQ (defaultPresetFolders ("Korvalo"), (std::vector<std::string> { "\\\\server\\share\\Data\\Morlen Audio\\Presets\\Korvalo" }));
    }
   #else
    const std::string suffix = "/Morlen Audio/Presets/Korvalo";

    {
        // An absolute APPDATA is preferred even when XDG_DATA_HOME is set.
        ScopedEnvironment appData ("APPDATA", "/data/roaming");
        ScopedEnvironment xdg ("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ (defaultPresetFolders ("Korvalo"), (std::vector<std::string> { "/data/roaming" + suffix }));
    }
    for (const auto* notInFull : { "", "Relative/Data", "./x" })
    {
        // A relative APPDATA would put presets below the working folder.
        ScopedEnvironment appData ("APPDATA", notInFull);
        ScopedEnvironment xdg ("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ (defaultPresetFolders ("Korvalo"), (std::vector<std::string> { "/xdg" + suffix })) << notInFull;
    }
    {
        // A relative XDG_DATA_HOME is ignored as well. The folder then falls back to HOME plus
        // ".local/share".
        ScopedEnvironment appData ("APPDATA", std::nullopt);
        ScopedEnvironment xdg ("XDG_DATA_HOME", "relative/ignored");
        ScopedEnvironment home ("HOME", "/home/user");
        EXPECT_EQ (defaultPresetFolders ("Korvalo"), (std::vector<std::string> { "/home/user/.local/share" + suffix }));
    }
    {
        ScopedEnvironment appData ("APPDATA", std::nullopt);
        ScopedEnvironment xdg ("XDG_DATA_HOME", std::nullopt);
        ScopedEnvironment home ("HOME", std::nullopt);
        // With none of the three variables set, there is no folder at all.
        EXPECT_TRUE (defaultPresetFolders ("Korvalo").empty());
    }
   #endif

    // A root is available from here on, so any empty result below comes from the product name
    // alone.
    ScopedEnvironment appData ("APPDATA", "/data");

    // Refused product names: empty, "." and "..", a trailing dot or space, either path separator,
    // a colon, and the control bytes 0x1f and 0x7f.
    for (const auto* unusable : { "", ".", "..", "Korvalo.", "Korvalo ", "Kor/valo", "Kor\\valo", "Kor:valo", "a\x1f", "a\x7f" })
        EXPECT_TRUE (defaultPresetFolders (unusable).empty()) << unusable;

    EXPECT_EQ (defaultPresetFolders ("Korvalo Ü").size(), 1u);
    // The length limit lies between 120 characters, which are accepted, and 121, which are
    // refused.
    EXPECT_EQ (defaultPresetFolders (std::string (120, 'k')).size(), 1u);
    EXPECT_TRUE (defaultPresetFolders (std::string (121, 'k')).empty());
}

TEST (PresetLibraryHelpers, EnvironmentHeadAndOrder)
{
    {
        // A value with no UTF-8 form: stray bytes here, an unpaired surrogate in Windows' UTF-16.
       #if defined (_WIN32)
        ScopedEnvironment bad ("KORVALO_TEST_VALUE", "placeholder");
        // The wide call overwrites the value ScopedEnvironment set. The guard still restores the
        // variable when the scope ends.
        SetEnvironmentVariableW (L"KORVALO_TEST_VALUE", L"bad\xd800");
       #else
        ScopedEnvironment bad ("KORVALO_TEST_VALUE", "bad\xff");
       #endif
        // A value with no UTF-8 form reads as empty, never as a partly converted string.
        EXPECT_EQ (getEnvironmentUtf8 ("KORVALO_TEST_VALUE"), "");
    }
    {
        ScopedEnvironment good ("KORVALO_TEST_VALUE", "Ü");
        EXPECT_EQ (getEnvironmentUtf8 ("KORVALO_TEST_VALUE"), "Ü");
    }

    TempFolder temp;
    writeBytes (temp.path / "big", std::string (10000, 'h'));
    writeBytes (temp.path / "empty", "");
    std::string head;
    // The head is capped at 4096 of the 10000 bytes. An empty file and a folder both report false.
    EXPECT_TRUE (readFileHead (temp.path / "big", head));
    EXPECT_EQ (head.size(), 4096u);
    EXPECT_FALSE (readFileHead (temp.path / "empty", head));
    EXPECT_FALSE (readFileHead (temp.path, head));

    auto sorted = std::vector<PresetEntry> { { "b", "" }, { "B", "" }, { "a", "" }, { "ab", "" }, { "\xc3\xa9", "" }, { "A", "" } };
    // The order ignores case. "A" comes before "a" when names differ only in case, a prefix ("a")
    // comes before its extension ("ab"), and the two-byte "é" comes after every ASCII letter.
    std::sort (sorted.begin(), sorted.end(), comparePresetNames);
    EXPECT_EQ (namesOf (sorted), (std::vector<std::string> { "A", "a", "ab", "B", "b", "\xc3\xa9" }));
}

TEST_F (LibraryFixture, HostileFilesAreListedOnlyWhenTheirHeaderIsSound)
{
    const auto good = presetText ("Good");
    // reseal appends an "end" line holding the 16-digit hex checksum of the text before it.
    // Hand-written bodies then pass the checksum, so only the flaw each case builds is tested.
    auto reseal = [] (const std::string& text) { return text + "end " + toHexFixed (presetChecksum (text), 16) + "\n"; };

    std::string crlf;
    // Every LF becomes CRLF. Such a file is neither listed nor loadable.
    for (const auto c : good)
        crlf += c == '\n' ? std::string ("\r\n") : std::string (1, c);

    auto wrongChecksum = good;
    // Sets the byte before the last one to whichever of '0' and '1' it is not, so a checksum digit
    // surely changes.
    wrongChecksum[wrongChecksum.size() - 2] = wrongChecksum[wrongChecksum.size() - 2] == '0' ? '1' : '0';

    const std::string notPreset = "This is not a Morlen preset.";
    const std::string damaged = "The preset file is damaged.";

    struct Case
    {
        std::string file;
        std::string text;
        bool listed;
        ResultCode code;
        std::string message;
    };

    // Listing depends on the header alone. A leading byte-order mark, CRLF line ends, a newer
    // format, a bad name or a 65-character name keep a file out of the list. A bad checksum, an
    // unusable value, a huge count, a cut-off body or an oversized file still list, and fail only
    // when loaded. Oversized has sound header lines followed by 1048576 bytes of filler, which
    // puts the whole file over the size limit.
    const std::vector<Case> cases {
        { "Empty", "", false, ResultCode::damaged, notPreset },
        { "Crlf", crlf, false, ResultCode::damaged, damaged },
        { "Bom", "\xef\xbb\xbf" + good, false, ResultCode::damaged, notPreset },
        { "Newer", "MORLEN-PRESET 2\n" + good.substr (good.find ('\n') + 1), false, ResultCode::newerVersion,
          "This preset was saved by a newer version of the plugin." },
        { "BadName", reseal ("MORLEN-PRESET 1\nproduct Kvo1\nname Bad\xff\nparams 0\nextras 0\n"), false, ResultCode::damaged, damaged },
        { "LongName", reseal ("MORLEN-PRESET 1\nproduct Kvo1\nname " + std::string (65, 'n') + "\nparams 0\nextras 0\n"), false, ResultCode::damaged, damaged },
        { "WrongChecksum", wrongChecksum, true, ResultCode::damaged, damaged },
        { "NotANumber", reseal ("MORLEN-PRESET 1\nproduct Kvo1\nname NotANumber\nparams 1\np mix 7fc00000\nextras 0\n"), true, ResultCode::damaged, damaged },
        { "HugeCount", reseal ("MORLEN-PRESET 1\nproduct Kvo1\nname HugeCount\nparams 999999\nextras 0\n"), true, ResultCode::damaged, damaged },
        { "Truncated", "MORLEN-PRESET 1\nproduct Kvo1\nname Truncated\npar", true, ResultCode::damaged, damaged },
        { "Oversized", "MORLEN-PRESET 1\nproduct Kvo1\nname Oversized\n" + std::string (1048576, 'x'), true, ResultCode::tooLarge,
          "That file is too large to be a preset." },
    };

    // All files are written before one single scan. Each is then looked up by path and loaded on
    // its own.
    for (const auto& c : cases)
        writeBytes (first / (c.file + ".mlpreset"), c.text);

    const auto entries = library.scan();

    for (const auto& c : cases)
    {
        const auto path = (first / (c.file + ".mlpreset")).string();
        const auto listed = std::any_of (entries.begin(), entries.end(), [&] (const PresetEntry& e) { return e.path == path; });
        EXPECT_EQ (listed, c.listed) << c.file;

        Preset preset;
        const auto result = library.loadFile (path, preset);
        EXPECT_EQ (result.code, c.code) << c.file;
        EXPECT_EQ (result.message, c.message) << c.file;
    }
}
