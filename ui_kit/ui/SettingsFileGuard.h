// Keeps a damaged settings file away from JUCE's reader, which trusts what it reads.
#pragma once

#include <juce_core/juce_core.h>

namespace atrium5::ui::detail
{
// Our file holds a few short keys; anything near this size is not one we wrote.
inline constexpr juce::int64 maxSettingsFileBytes = 1048576;

/** The name a refused settings file is kept under: the same file with ".bad" appended. */
juce::File setAsideFileFor (const juce::File& settingsFile);

/** True when `settingsFile` is missing or safe to read: at most maxSettingsFileBytes of XML text that
    passes the XML gate. Any other file is renamed to setAsideFileFor (replacing an older one there),
    so that the settings open with their defaults while the user's file stays on disk; false then. */
bool setAsideIfUnreadable (const juce::File& settingsFile);
} // namespace atrium5::ui::detail
