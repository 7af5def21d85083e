// Keeps a damaged settings file away from JUCE's reader, which trusts what it reads, and a read-only
// one away from its writer, which would replace it.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace atrium5::ui::detail
{
// Our file holds a few short keys; anything near this size is not one we wrote.
inline constexpr juce::int64 maxSettingsFileBytes = 1048576;

/** The name a refused settings file is kept under: the same file with ".bad" appended. */
juce::File setAsideFileFor (const juce::File& settingsFile);

enum class SettingsFileState
{
    usable,     // missing, or a regular file of at most maxSettingsFileBytes of XML text that passes the XML gate
    setAside,   // refused, and renamed to setAsideFileFor (replacing an older one there)
    leftInPlace // refused and still there: not a regular file, or the rename failed
};

/** Looks at a settings file without blocking (it opens nothing but a regular file), and moves a
    refused regular file aside so that the settings open with their defaults while the file stays on disk. */
SettingsFileState checkSettingsFile (const juce::File& settingsFile);

/** True for a file marked read-only: FILE_ATTRIBUTE_READONLY on Windows, no write permission for
    anybody elsewhere (as Wine reads it). Whether this user could write it does not count. */
bool isMarkedReadOnly (const juce::File& settingsFile);

/** The options to open the settings with: `options` once both of its files (the user's and the
    all-users one) are usable or set aside. A refused file left in place never reaches JUCE's reader:
    for the user's file, both are read from a place where no file can be, and nothing is saved, so the
    settings read as defaults and this run's changes live in memory; for the all-users file alone, the
    user's file stands in for it. A user's file marked read-only is read but never saved over. */
juce::PropertiesFile::Options guardedStorageOptions (juce::PropertiesFile::Options options);
} // namespace atrium5::ui::detail
