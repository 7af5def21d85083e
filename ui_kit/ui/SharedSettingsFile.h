// The one UI settings file of the process, shared by every editor and the update checker.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace atrium5::ui::detail
{

/** The per-user interface settings ("showTooltips", "checkForUpdates" and the update cache).

    Every holder in a process shares one instance; it lives while somebody holds it and saves any
    unsaved change when the last holder lets go. Writers call store(), or juce::PropertySet::setValue
    and then juce::PropertiesFile::saveIfNeeded on getUserSettings(), skipping the write when that is null.
*/
class SharedSettingsFile : public juce::ApplicationProperties
{
public:
    /** Sets the storage parameters of makeStorageOptions(); the files open on first use. A file that
        is unsafe to read is first set aside as "MorlenUI.settings.bad", so its settings read as defaults;
        one that cannot be moved is never read (see guardedStorageOptions). */
    SharedSettingsFile();

    /** The process-wide instance, created (with its files opened) when no live one exists. */
    static std::shared_ptr<SharedSettingsFile> get();

    /** The user setting under `key` read as a bool, true when it is missing or when there is no
        settings file (a null instance included). */
    static bool getBool (const std::shared_ptr<SharedSettingsFile>& settings, const char* key);

    /** Sets a user setting and writes the file at once. The value holds for as long as these settings
        are open whether or not the file could be written; when it could not, the result's message
        says so with the folder's path and the reason, in words for the user. A file marked read-only
        is never written over. */
    juce::Result store (const juce::String& key, const juce::var& value);

    /** True for the first caller only: a failed save is told to the user once while these settings
        are open, not at every change. */
    bool claimSaveFailureNotice() noexcept { return ! saveFailureNoticed.exchange (true); }

    /** Where and how the file is kept. On Linux the user's file is
        $HOME/.config/Morlen Audio/MorlenUI.settings rather than a visible folder in the home; on
        Windows it is "Morlen Audio\MorlenUI.settings" in the shell's user application-data folder
        (whatever APPDATA says), and the all-users file of the same name in the common
        application-data folder is the fallback. */
    static juce::PropertiesFile::Options makeStorageOptions();

private:
    // Where the user's file is, also when the guard keeps a damaged one from the reader.
    const juce::File userFile;
    std::atomic<bool> saveFailureNoticed { false };
};

} // namespace atrium5::ui::detail
