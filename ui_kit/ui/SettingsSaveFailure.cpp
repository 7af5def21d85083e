// Why the UI settings file could not be written, in words for the user. JUCE's save only says that
// it failed, so the folder is tried again here step by step, and the system's own reason is kept.
#include "ui_kit/ui/SettingsSaveFailure.h"

#include "ui_kit/ui/SettingsFileGuard.h"

#include <vector>

namespace atrium5::ui::detail
{
namespace
{
// The system's messages ("Permission denied", "Access is denied.") as part of a sentence.
juce::String asClause (juce::String text)
{
    text = text.trim();

    while (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1).trimEnd();

    if (text.length() > 1 && juce::CharacterFunctions::isUpperCase (text[0]) && juce::CharacterFunctions::isLowerCase (text[1]))
        text = juce::String::charToString (juce::CharacterFunctions::toLowerCase (text[0])) + text.substring (1);

    return text;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// Empty when a file of `bytes` can be written in the folder.
juce::String whyNoFileCanBeWrittenIn (const juce::File& folder, juce::int64 bytes)
{
    auto existing = folder;

    while (! existing.exists() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    if (existing.exists() && ! existing.isDirectory())
        return existing == folder ? juce::String ("a file of that name is in its place")
                                  : quoted (existing.getFullPathName()) + " is a file, not a folder";

    if (const auto made = folder.createDirectory(); made.failed())
        return asClause (made.getErrorMessage());

    const auto scratch = folder.getNonexistentChildFile ("MorlenUI.write-test", {}, false);
    juce::String reason;

    {
        // Small pieces, so that a disk that takes only part of one still reports why on the next.
        constexpr size_t pieceBytes = 64;
        const std::vector<char> piece (pieceBytes, ' ');
        juce::FileOutputStream out (scratch, pieceBytes);

        if (out.failedToOpen())
            return asClause (out.getStatus().getErrorMessage());

        bool complete = true;

        for (auto left = juce::jmax ((juce::int64) 1, bytes); left > 0 && out.getStatus().wasOk(); left -= (juce::int64) pieceBytes)
            complete = out.write (piece.data(), (size_t) juce::jmin (left, (juce::int64) pieceBytes)) && complete;

        out.flush();

        if (out.getStatus().failed())
            reason = asClause (out.getStatus().getErrorMessage());
        else if (! complete)
            reason = "the disk took only part of the file";
    }

    scratch.deleteFile();
    return reason;
}
} // namespace

juce::String whySettingsCannotBeSaved (const juce::File& settingsFile, juce::int64 bytes, bool keptFromReader)
{
    if (auto reason = whyNoFileCanBeWrittenIn (settingsFile.getParentDirectory(), bytes); reason.isNotEmpty())
        return reason;

    const auto name = quoted (settingsFile.getFileName());

    if (settingsFile.isDirectory())
        return "a folder named " + name + " is in the settings file's place";

    if (keptFromReader)
        return name + " there is not a settings file this program can read, and is left as it is";

    if (isMarkedReadOnly (settingsFile) || (settingsFile.exists() && ! settingsFile.hasWriteAccess()))
        return name + " there is read-only";

    return name + " there could not be replaced";
}

juce::String settingsNotSavedMessage (const juce::File& settingsFile, const juce::String& reason)
{
    return "Settings could not be saved in the folder " + quoted (settingsFile.getParentDirectory().getFullPathName()) + ": "
           + reason + ". Your changes apply now but will not be remembered next time.";
}
} // namespace atrium5::ui::detail
