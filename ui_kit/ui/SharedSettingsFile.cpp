// The one UI settings file of the process, shared by every editor and the update checker.
#include "ui_kit/ui/SharedSettingsFile.h"

#include "ui_kit/ui/SettingsFileGuard.h"
#include "ui_kit/ui/SettingsSaveFailure.h"

namespace atrium5::ui::detail
{

SharedSettingsFile::SharedSettingsFile()
    : userFile (makeStorageOptions().getDefaultFile())
{
    // The files are read when first used: a damaged one is moved aside, or kept from the reader, before that.
    setStorageParameters (guardedStorageOptions (makeStorageOptions()));
}

juce::PropertiesFile::Options SharedSettingsFile::makeStorageOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "MorlenUI";
    options.filenameSuffix = ".settings";
   #if JUCE_LINUX || JUCE_BSD
    // JUCE puts a folder name below the home folder on Linux; keep it in the user's config folder.
    options.folderName = ".config/Morlen Audio";
   #else
    options.folderName = "Morlen Audio";
   #endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

std::shared_ptr<SharedSettingsFile> SharedSettingsFile::get()
{
    static juce::SpinLock lock;
    static std::weak_ptr<SharedSettingsFile> instance;

    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (auto live = instance.lock())
        return live;

    auto created = std::make_shared<SharedSettingsFile>();

    // ApplicationProperties opens its files on first use without a lock, so two threads touching a
    // fresh instance could each open a file and free the one the other is using. Opening them here,
    // before anybody else can see the instance, leaves every later use a plain read of the pointer.
    created->getUserSettings();

    instance = created;
    return created;
}

bool SharedSettingsFile::getBool (const std::shared_ptr<SharedSettingsFile>& settings, const char* key)
{
    if (settings == nullptr)
        return true;

    if (auto* user = settings->getUserSettings())
        return user->getBoolValue (key, true);

    return true;
}

juce::Result SharedSettingsFile::store (const juce::String& key, const juce::var& value)
{
    auto* user = getUserSettings();

    if (user == nullptr)
        return juce::Result::ok();

    user->setValue (key, value);

    // A file marked read-only after the settings opened is kept as well; the change then waits for
    // the next save that may write, rather than for the timer's or the last holder's.
    if (isMarkedReadOnly (userFile))
        user->setNeedsToBeSaved (false);
    else if (user->saveIfNeeded())
        return juce::Result::ok();

    // The guard points the settings elsewhere when it kept a refused file from the reader.
    const auto keptFromReader = user->getFile() != userFile;
    const auto bytes = (juce::int64) user->createXml ("PROPERTIES")->toString().getNumBytesAsUTF8();
    return juce::Result::fail (settingsNotSavedMessage (userFile, whySettingsCannotBeSaved (userFile, bytes, keptFromReader)));
}

} // namespace atrium5::ui::detail
