// Reading the update service's reply: the capped body, the nesting and number guards and the fields used.
#include "updates/UpdateReply.h"

#include <utility>

namespace morlen::updates
{

const char* platformName() noexcept
{
   #if JUCE_WINDOWS
    return "win";
   #elif JUCE_MAC
    return "mac";
   #else
    return "linux";
   #endif
}

juce::String readCappedBody (juce::InputStream& input, const std::atomic<bool>& cancelled)
{
    juce::MemoryOutputStream buffer;
    char chunk[readChunkBytes];

    while (! cancelled.load() && buffer.getDataSize() < (size_t) maxBodyBytes)
    {
        const auto numRead = input.read (chunk, (int) sizeof (chunk));

        if (numRead <= 0)
            break;

        buffer.write (chunk, (size_t) numRead);
    }

    return buffer.toString();
}

namespace
{
    // Calls `visit` with every character of `jsonText` outside quoted strings, and with the quote that
    // opens each, until it returns true.
    // juce::JSON takes both quote characters as string delimiters and stops at the first NUL.
    // Where this reading and the parser's could differ, the parser has already thrown.
    template <typename Visitor>
    bool anyUnquoted (const juce::String& jsonText, Visitor&& visit)
    {
        juce::juce_wchar quote = 0;

        for (auto p = jsonText.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (quote != 0)
            {
                if (c == '\\')
                {
                    if (p.isEmpty())
                        break;

                    ++p;
                }
                else if (c == quote)
                {
                    quote = 0;
                }
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;

                if (visit (c))
                    return true;
            }
            else if (visit (c))
            {
                return true;
            }
        }

        return false;
    }
}

bool isNestedDeeperThan (const juce::String& jsonText, int limit)
{
    int depth = 0;

    return anyUnquoted (jsonText, [&] (juce::juce_wchar c)
    {
        if (c == '[' || c == '{')
            return ++depth > limit;

        if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);

        return false;
    });
}

bool hasUnreadableNumber (const juce::String& jsonText)
{
    int run = 0;
    bool runIsExponent = false, afterMinus = false;
    juce::juce_wchar previous = 0, beforePrevious = 0;

    const auto isExponentMark = [] (juce::juce_wchar c) { return c == 'e' || c == 'E'; };

    return anyUnquoted (jsonText, [&] (juce::juce_wchar c)
    {
        const auto isDigit = c >= '0' && c <= '9';

        if (afterMinus && ! isDigit && ! juce::CharacterFunctions::isWhitespace (c))
            return true;

        afterMinus = (afterMinus && ! isDigit) || c == '-';

        if (isDigit && run == 0)
            runIsExponent = isExponentMark (previous)
                            || ((previous == '+' || previous == '-') && isExponentMark (beforePrevious));

        run = isDigit ? run + 1 : 0;
        beforePrevious = std::exchange (previous, c);
        return run > (runIsExponent ? maxReplyExponentDigits : maxReplyNumberDigits);
    }) || afterMinus;
}

namespace
{
    // Only a scalar can name a version or a link: an object or array would show as "[object]".
    // The fields are cached in the settings file, whose save hands any value that looks like XML
    // to the XML parser unchecked, and no version or link holds a '<'.
    juce::String scalarText (const juce::var& value)
    {
        if (value.isVoid() || value.isUndefined() || value.isObject() || value.isArray()
            || value.isBinaryData() || value.isMethod())
            return {};

        const auto text = value.toString().trim();
        return text.containsChar ('<') ? juce::String() : text;
    }
}

UpdateResult parseUpdateReply (const juce::String& body,
                               const juce::String& productCode,
                               const juce::String& currentVersion)
{
    UpdateResult result;
    result.productCode = productCode;
    result.currentVersion = currentVersion;

    if (isNestedDeeperThan (body, maxReplyNesting) || hasUnreadableNumber (body))
        return result;

    const auto reply = juce::JSON::parse (body);
    auto* object = reply.getDynamicObject();

    if (object == nullptr)
        return result;

    const auto member = [object] (const juce::Identifier& name) { return scalarText (object->getProperty (name)); };

    const auto version = [&member] (const juce::Identifier& name)
    {
        const auto text = member (name);
        return text.length() <= maxVersionLength ? text : juce::String();
    };

    result.latest = version ("latest");

    if (result.latest.isEmpty())
        result.latest = version (juce::String (platformName()) + "Version");

    if (result.latest.isEmpty())
        result.latest = version ("version");

    result.page = member ("page");

    const auto download = object->getProperty ("download");

    if (auto* downloads = download.getDynamicObject())
        result.download = scalarText (downloads->getProperty (platformName()));

    return result;
}

} // namespace morlen::updates
