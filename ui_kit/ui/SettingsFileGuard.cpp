// Checks a settings file before juce::PropertiesFile reads it. That reader would hang, crash or read
// past the text on some damaged files, and it also takes a binary format (gzip-compressed
// included) that this program never writes, so a file that does not start as XML is refused too.
#include "ui_kit/ui/SettingsFileGuard.h"

#include "untrusted/ReadOnlyFile.h"
#include "untrusted/WindowsApi.h"
#include "untrusted/XmlGate.h"

#include <cstring>

#if ! defined (_WIN32)
 #include <cerrno>

 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace atrium5::ui::detail
{
namespace
{
// JUCE writes a value held as an element in single-line form, and an element that follows text there
// asks for line breaks that single-line form does not have: a null pointer is read, in the reader
// itself. Our values never mix text and elements.
bool hasMixedContent (const juce::XmlElement& element)
{
    bool hasText = false, hasElements = false;

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            hasText = true;
        }
        else
        {
            hasElements = true;

            if (hasMixedContent (*child))
                return true;
        }
    }

    return hasText && hasElements;
}

// Saving the file hands every value that looks like XML to the parser again, unescaped: a file whose
// escaped values hide unsafe XML would hang or crash the next save. The values are read here as
// juce::PropertiesFile reads them.
bool valuesAreSafeToReadAndSave (const juce::String& text)
{
    juce::XmlDocument document (text);

    // JUCE reads the root's name first, alone, and takes it in any letter case, asserting on all
    // but ours.
    if (const auto outer = document.getDocumentElement (true))
        if (outer->getTagName().equalsIgnoreCase ("PROPERTIES") && outer->getTagName() != "PROPERTIES")
            return false;

    const auto xml = document.getDocumentElement();

    if (xml == nullptr)
        return true;

    for (auto* value : xml->getChildIterator())
    {
        if (hasMixedContent (*value))
            return false;

        const auto stored = value->getFirstChildElement() != nullptr
                              ? value->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : value->getStringAttribute ("val");

        if (! stored.containsChar ('<'))
            continue;

        const auto utf8 = stored.toUTF8();

        if (! morlen::untrusted::isSafeXmlText (utf8, std::strlen (utf8)))
            return false;
    }

    return true;
}

bool isSafeSettingsText (const juce::MemoryBlock& data)
{
    const auto* text = static_cast<const char*> (data.getData());
    const auto size = data.getSize();

    morlen::untrusted::XmlLimits limits;
    limits.maxBytes = (std::size_t) maxSettingsFileBytes;

    if (! morlen::untrusted::isSafeXmlText (text, size, limits))
        return false;

    // The reader skips a byte-order mark; what it parses must be what is checked here.
    const std::size_t start = size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
    auto i = start;

    while (i < size && juce::CharacterFunctions::isWhitespace (text[i]))
        ++i;

    if (i == size)
        return true;

    if (text[i] != '<')
        return false;

    return valuesAreSafeToReadAndSave (juce::String::fromUTF8 (text + start, (int) (size - start)));
}

enum class Opened
{
    missing,
    notRegular, // a folder, a pipe, a device: nothing this program wrote, and opening some of them blocks
    failed,
    read
};

// Reads at most maxBytes of a file, opening nothing but a regular file and never waiting to open it.
Opened readRegularFile (const juce::File& file, juce::MemoryBlock& data, std::size_t maxBytes)
{
   #if defined (_WIN32)
    const auto path = file.getFullPathName();
    const auto attributes = GetFileAttributesW (path.toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        const auto error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Opened::missing : Opened::failed;
    }

    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Opened::notRegular;

    const auto handle = CreateFileW (path.toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return Opened::failed;

    auto result = Opened::read;

    if (GetFileType (handle) != FILE_TYPE_DISK)
    {
        result = Opened::notRegular;
    }
    else
    {
        data.setSize (maxBytes);
        std::size_t total = 0;

        while (total < maxBytes)
        {
            DWORD got = 0;
            const auto wanted = (DWORD) juce::jmin ((std::size_t) 1 << 20, maxBytes - total);

            if (! ReadFile (handle, static_cast<char*> (data.getData()) + total, wanted, &got, nullptr))
            {
                result = Opened::failed;
                break;
            }

            if (got == 0)
                break;

            total += got;
        }

        data.setSize (total);
    }

    CloseHandle (handle);
    return result;
   #else
    // A pipe opened to read waits for a writer unless opened without blocking; what was opened is then
    // looked at before anything is read from it.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Opened::missing : Opened::failed;

    struct stat info {};
    auto result = Opened::read;

    if (::fstat (fd, &info) != 0)
    {
        result = Opened::failed;
    }
    else if (! S_ISREG (info.st_mode))
    {
        result = Opened::notRegular;
    }
    else
    {
        data.setSize (maxBytes);
        std::size_t total = 0;

        while (total < maxBytes)
        {
            const auto got = ::read (fd, static_cast<char*> (data.getData()) + total, maxBytes - total);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
            {
                result = Opened::failed;
                break;
            }

            if (got == 0)
                break;

            total += (std::size_t) got;
        }

        data.setSize (total);
    }

    ::close (fd);
    return result;
   #endif
}

// A path below which nothing can exist or be made: below a file there are no folders.
juce::File nowhereNear (const juce::File& refused)
{
    const auto file = refused.isDirectory() ? juce::File::getSpecialLocation (juce::File::currentExecutableFile) : refused;
    return file.getChildFile ("nothing");
}

juce::File settingsFileOf (juce::PropertiesFile::Options options, bool commonToAllUsers)
{
    options.commonToAllUsers = commonToAllUsers;
    return options.getDefaultFile();
}
} // namespace

juce::File setAsideFileFor (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".bad");
}

SettingsFileState checkSettingsFile (const juce::File& settingsFile)
{
    juce::MemoryBlock data;

    // One byte past the cap is enough to know that a file is too large.
    const auto opened = readRegularFile (settingsFile, data, (std::size_t) maxSettingsFileBytes + 1);

    if (opened == Opened::missing || (opened == Opened::read && isSafeSettingsText (data)))
        return SettingsFileState::usable;

    // A folder or a pipe is not ours to move.
    if (opened == Opened::notRegular)
        return SettingsFileState::leftInPlace;

    // Replaces an older set-aside file. The rename fails when the folder cannot be written, when a
    // folder has the set-aside name, or for the all-users file of a normal user.
    return settingsFile.moveFileTo (setAsideFileFor (settingsFile)) && ! settingsFile.exists()
             ? SettingsFileState::setAside
             : SettingsFileState::leftInPlace;
}

bool isMarkedReadOnly (const juce::File& settingsFile)
{
   #if defined (_WIN32)
    return morlen::untrusted::isReadOnlyFile (settingsFile.getFullPathName().toWideCharPointer());
   #else
    return morlen::untrusted::isReadOnlyFile (settingsFile.getFullPathName().toRawUTF8());
   #endif
}

juce::PropertiesFile::Options guardedStorageOptions (juce::PropertiesFile::Options options)
{
    const auto userFile = settingsFileOf (options, false);
    const auto commonFile = settingsFileOf (options, true);

    // JUCE reads both files from the same options, differing only in commonToAllUsers; an absolute
    // folder name is taken as it is for both, which is how either file is kept from the reader.
    if (checkSettingsFile (userFile) == SettingsFileState::leftInPlace)
    {
        // The damaged file stays as it is, untouched: the settings read as defaults (the all-users
        // ones included) and this run's changes are kept in memory only.
        options.folderName = nowhereNear (userFile).getFullPathName();
        options.doNotSave = true;
        return options;
    }

    // JUCE's save renames a new file over the old one, which away from Windows asks only the folder:
    // it would replace a file that its owner marked read-only. Its settings are read, and no save
    // (a change, the timer's or the last holder's) touches it.
    if (isMarkedReadOnly (userFile))
        options.doNotSave = true;

    if (commonFile != userFile && checkSettingsFile (commonFile) == SettingsFileState::leftInPlace)
        options.folderName = userFile.getParentDirectory().getFullPathName(); // the user's file stands in for it

    return options;
}
} // namespace atrium5::ui::detail
