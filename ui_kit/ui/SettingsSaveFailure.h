// Why the UI settings file could not be written, in words for the user.
#pragma once

#include <juce_core/juce_core.h>

namespace atrium5::ui::detail
{
/** Looks for the reason `settingsFile` could not be written with `bytes` of settings: its folder
    cannot be made, takes no new file or not that many bytes (tried with a scratch file beside it,
    removed again), or something else is in the file's place. `keptFromReader`: the file there was
    refused when the settings opened and left as it was. */
juce::String whySettingsCannotBeSaved (const juce::File& settingsFile, juce::int64 bytes, bool keptFromReader);

/** What the user is told: the folder's path, the reason, and that the change holds for now only. */
juce::String settingsNotSavedMessage (const juce::File& settingsFile, const juce::String& reason);
} // namespace atrium5::ui::detail
