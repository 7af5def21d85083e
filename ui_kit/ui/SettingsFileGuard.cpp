// Checks a settings file before juce::PropertiesFile reads it. That reader would hang, crash or read
// past the text on some damaged files, and it also takes a binary format (gzip-compressed
// included) that this program never writes, so a file that does not start as XML is refused too.
#include "ui_kit/ui/SettingsFileGuard.h"

#include "untrusted/XmlGate.h"

#include <cstring>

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
} // namespace

juce::File setAsideFileFor (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".bad");
}

bool setAsideIfUnreadable (const juce::File& settingsFile)
{
    if (! settingsFile.existsAsFile())
        return true;

    juce::MemoryBlock data;
    juce::FileInputStream input (settingsFile);

    // One byte past the cap is enough to know that a file is too large.
    if (input.openedOk())
        input.readIntoMemoryBlock (data, (ssize_t) maxSettingsFileBytes + 1);

    const auto readable = input.openedOk() && isSafeSettingsText (data);

    if (readable)
        return true;

    // When even the rename fails (a folder the user cannot write) the file stays and is read as before.
    settingsFile.moveFileTo (setAsideFileFor (settingsFile)); // replaces an older one
    return false;
}
} // namespace atrium5::ui::detail
