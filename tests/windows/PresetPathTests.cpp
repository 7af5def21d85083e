// Preset paths on Windows: UTF-8 text to UTF-16 paths and back through the system's converter,
// APPDATA read through GetEnvironmentVariableW, and preset files whose names leave ASCII behind.
#include "presets/AtomicFileWrite.h"
#include "presets/PresetFormat.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetNames.h"
#include "presets/PresetPaths.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <windows.h>

using namespace morlen::presets;
using namespace presets_test;

namespace
{
std::string presetText (const std::string& name)
{
    Preset preset;
    preset.productCode = "Kvo1";
    preset.name = name;
    preset.params = { { "mix", 0.25f } };
    std::string text;
    EXPECT_EQ (serializePreset (preset, text).code, ResultCode::ok);
    return text;
}

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The names of a folder as the system spells them, in UTF-16.
std::vector<std::wstring> wideNames (const fs::path& folder)
{
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator (folder))
        names.push_back (entry.path().filename().native());
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace

TEST (WindowsPresetPaths, Utf8TextAndPathsConvertBothWays)
{
    const struct { const char* utf8; const wchar_t* wide; } cases[] = {
        { "Bass.mlpreset", L"Bass.mlpreset" },
        { "Caf\xc3\xa9 \xc3\xb1.mlpreset", L"Caf\u00e9 \u00f1.mlpreset" },
        { "C:\\Users\\Zo\xc3\xab\\\xe6\x97\xa5\xe6\x9c\xac", L"C:\\Users\\Zo\u00eb\\\u65e5\u672c" },
        { "\xf0\x9f\x8e\xb8 Lead", L"\U0001F3B8 Lead" }, // a surrogate pair in UTF-16
    };

    for (const auto& c : cases)
    {
        fs::path path;
        ASSERT_TRUE (utf8ToPath (c.utf8, path)) << c.utf8;
        EXPECT_EQ (path.native(), c.wide) << c.utf8;
        EXPECT_EQ (pathToUtf8 (path), c.utf8);

        // The runtime's own narrow-string constructor reads the ANSI code page instead.
        if (std::string (c.utf8).find ('\xc3') != std::string::npos)
        {
            EXPECT_NE (fs::path (std::string (c.utf8)).native(), c.wide) << c.utf8;
        }
    }

    fs::path path;
    EXPECT_FALSE (utf8ToPath ("bad\xff", path));
    EXPECT_FALSE (utf8ToPath ("over\xc0\xaflong", path));
    EXPECT_TRUE (pathToUtf8 (fs::path (L"lone\xd800surrogate")).empty());

    fs::path joined;
    ASSERT_TRUE (appendUtf8ToPath (fs::path (L"C:\\Presets"), "\xc3\x9c.mlpreset", joined));
    EXPECT_EQ (joined.native(), L"C:\\Presets\\\u00dc.mlpreset");
}

TEST (WindowsPresetPaths, AppDataOutsideAsciiGivesTheFolderAndItsPresets)
{
    TempFolder temp;
    const std::wstring appDataWide = temp.path.native() + L"\\Zo\u00eb \u65e5\u672c \u03a9";
    const auto appDataUtf8 = pathToUtf8 (fs::path (appDataWide));
    ASSERT_FALSE (appDataUtf8.empty());
    fs::create_directories (fs::path (appDataWide));

    ScopedEnvironment appData ("APPDATA", appDataUtf8);
    EXPECT_EQ (getEnvironmentUtf8 ("APPDATA"), appDataUtf8);

    const auto folders = defaultPresetFolders ("Korvalo");
    ASSERT_EQ (folders, (std::vector<std::string> { appDataUtf8 + "\\Morlen Audio\\Presets\\Korvalo" }));

    // Saved as the preset manager saves: a file name made from the name, joined to the folder.
    const std::vector<std::string> names {
        "Caf\xc3\xa9 \xc3\xb1",                                // Latin letters outside ASCII
        repeated ("\xe8\xaa\x9e", 64),                         // 64 characters of three bytes each
        repeated ("\xf0\x9f\x8e\xb8", 64),                     // 64 characters outside the BMP
    };

    fs::path folder;
    ASSERT_TRUE (utf8ToPath (folders[0], folder));

    for (const auto& name : names)
    {
        std::string validated;
        ASSERT_TRUE (validatePresetName (name, validated).wasOk()) << name;
        fs::path target;
        ASSERT_TRUE (appendUtf8ToPath (folder, makeSafeFileStem (name) + ".mlpreset", target));
        ASSERT_TRUE (writeFileAtomically (pathToUtf8 (target), presetText (name))) << name;
        EXPECT_TRUE (fs::is_regular_file (target)) << name;
    }

    // On disk the names are the same characters in UTF-16, not bytes read in another code page
    // (long stems are shortened with a hash, as everywhere).
    std::vector<std::wstring> expected;
    for (const auto& name : names)
        expected.push_back (juce::String::fromUTF8 ((makeSafeFileStem (name) + ".mlpreset").c_str()).toWideCharPointer());
    std::sort (expected.begin(), expected.end());

    const auto onDisk = wideNames (folder);
    EXPECT_EQ (onDisk, expected);
    EXPECT_NE (std::find (onDisk.begin(), onDisk.end(), L"Caf\u00e9 \u00f1.mlpreset"), onDisk.end());
    EXPECT_EQ (onDisk.back().substr (0, 4), L"\U0001F3B8\U0001F3B8");

    const PresetLibrary library ("Kvo1", folders);
    const auto entries = library.scan();
    ASSERT_EQ (entries.size(), names.size());

    for (const auto& entry : entries)
    {
        EXPECT_NE (std::find (names.begin(), names.end(), entry.name), names.end()) << entry.name;
        EXPECT_EQ (entry.path.rfind (folders[0] + "\\", 0), 0u) << entry.path;

        Preset loaded;
        EXPECT_TRUE (library.loadFile (entry.path, loaded).wasOk()) << entry.path;
        EXPECT_EQ (loaded.name, entry.name);
    }

    PresetEntry found;
    ASSERT_TRUE (library.findExisting ("CAF\xc3\xa9 \xc3\xb1", found));
    EXPECT_EQ (found.name, names[0]);
}

TEST (WindowsPresetPaths, EnvironmentIsReadInUtf16)
{
    ScopedEnvironment value ("KORVALO_TEST_VALUE", std::nullopt);
    EXPECT_EQ (getEnvironmentUtf8 ("KORVALO_TEST_VALUE"), "");

    // Set through the wide call: characters that no ANSI code page holds together.
    ASSERT_TRUE (SetEnvironmentVariableW (L"KORVALO_TEST_VALUE", L"\u00dc \u65e5 \u03a9 \U0001F3B8"));
    EXPECT_EQ (getEnvironmentUtf8 ("KORVALO_TEST_VALUE"), "\xc3\x9c \xe6\x97\xa5 \xce\xa9 \xf0\x9f\x8e\xb8");

    // A value longer than any first guess at a buffer.
    const std::wstring longValue (5000, L'\u00e9');
    ASSERT_TRUE (SetEnvironmentVariableW (L"KORVALO_TEST_VALUE", longValue.c_str()));
    EXPECT_EQ (getEnvironmentUtf8 ("KORVALO_TEST_VALUE"), repeated ("\xc3\xa9", 5000));

    // Only the first 127 characters of the name count.
    const std::string longName = "KORVALO_TEST_VALUE" + std::string (200, 'X');
    const std::wstring usedName (longName.begin(), longName.begin() + 127);
    ASSERT_TRUE (SetEnvironmentVariableW (usedName.c_str(), L"short"));
    EXPECT_EQ (getEnvironmentUtf8 (longName), "short");
    SetEnvironmentVariableW (usedName.c_str(), nullptr);
}
