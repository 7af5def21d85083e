// Points the user's home (HOME; the shell's application-data folder on Windows) at a fresh folder
// for one test, so the shared UI settings file lands there.
#pragma once

#include "support/ScopedUserDataFolder.h"
#include "ui_kit/ui/SharedSettingsFile.h"

#include <juce_core/juce_core.h>

namespace korvalo::test
{

class TempSettingsHome
{
public:
    TempSettingsHome() : folder (makeFolder()), home (folder.getFullPathName().toStdString()) {}

    ~TempSettingsHome() { folder.deleteRecursively(); }

    const juce::File& getFolder() const { return folder; }

    /** The user's settings file as the shared settings instance names it. */
    static juce::File settingsFile()
    {
        return atrium5::ui::detail::SharedSettingsFile::makeStorageOptions().getDefaultFile();
    }

    /** Puts a file where the settings folder belongs (whatever the folder held goes), so that no
        settings can be saved: a way round file permissions that holds for an administrator too. */
    static void blockSettingsFolder()
    {
        const auto folder = settingsFile().getParentDirectory();
        folder.deleteRecursively();
        folder.getParentDirectory().createDirectory();
        folder.replaceWithText ("in the settings folder's place");
        jassert (folder.existsAsFile());
    }

    /** The user's settings file read afresh from disk, as another process would see it. */
    static std::unique_ptr<juce::PropertiesFile> readFromDisk()
    {
        auto options = atrium5::ui::detail::SharedSettingsFile::makeStorageOptions();
        options.millisecondsBeforeSaving = -1;
        options.doNotSave = true;
        return std::make_unique<juce::PropertiesFile> (settingsFile(), options);
    }

private:
   #if JUCE_WINDOWS
    // Letters outside ASCII too: the folder must reach the file intact through the wide calls.
    static constexpr const char* folderPrefix = "korvalo-settings-home-Zo\xc3\xab-";
   #else
    static constexpr const char* folderPrefix = "korvalo-settings-home-";
   #endif

    static juce::File makeFolder()
    {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile (juce::String::fromUTF8 (folderPrefix) + juce::String (juce::Random().nextInt64()), {}, false);
        made.createDirectory();
        return made;
    }

    juce::File folder;
    testsupport::ScopedUserDataFolder home;

    JUCE_DECLARE_NON_COPYABLE (TempSettingsHome)
};

} // namespace korvalo::test
