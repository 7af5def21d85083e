// The XML gate. JUCE 7's parser hangs on text after a processing instruction inside an element,
// expands entities of an inline DOCTYPE recursively until the stack overflows, reads past the end
// of text that is not UTF-8 and recurses once per nesting level. None of that can be undone once
// the parser has started, so the text is checked first, with the parser's own reading of it.
#include "untrusted/XmlGate.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace morlen::untrusted
{
namespace
{
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, and no NUL (the parser
// would stop there and never see the rest).
bool isStrictUtf8 (const unsigned char* s, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n;)
    {
        const auto c = s[i];

        if (c == 0)
            return false;

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        std::uint32_t codePoint = 0, minimum = 0;

        if (c >= 0xc2 && c <= 0xdf)      { extra = 1; codePoint = c & 0x1fu; minimum = 0x80; }
        else if (c >= 0xe0 && c <= 0xef) { extra = 2; codePoint = c & 0x0fu; minimum = 0x800; }
        else if (c >= 0xf0 && c <= 0xf4) { extra = 3; codePoint = c & 0x07u; minimum = 0x10000; }
        else return false;

        if (n - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = s[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

class Scanner
{
public:
    Scanner (const char* textToScan, std::size_t size, const XmlLimits& limits) noexcept
        : t (textToScan), n (size), maxDepth (limits.maxDepth),
          maxNames (limits.maxNames < 0 ? 0 : (limits.maxNames > maxTableNames ? maxTableNames : limits.maxNames)) {}

    XmlVerdict run() noexcept
    {
        while (i < n)
        {
            if (t[i] == '&')
            {
                if (! referenceIsSound())
                    return XmlVerdict::badReference;

                continue;
            }

            if (t[i] != '<')
            {
                ++i;
                continue;
            }

            if (const auto verdict = markup(); verdict != XmlVerdict::accepted)
                return verdict;
        }

        return XmlVerdict::accepted;
    }

private:
    bool startsWith (const char* s) const noexcept
    {
        const auto length = std::strlen (s);
        return n - i >= length && std::memcmp (t + i, s, length) == 0;
    }

    // Moves past the next `s` at or after `from`; false when there is none.
    bool skipPast (std::size_t from, const char* s) noexcept
    {
        const auto length = std::strlen (s);

        for (auto k = from; k + length <= n; ++k)
        {
            if (std::memcmp (t + k, s, length) == 0)
            {
                i = k + length;
                return true;
            }
        }

        return false;
    }

    // Comments are skipped wherever the parser skips white space, even between attributes.
    XmlVerdict commentOrInstruction (bool& handled) noexcept
    {
        handled = true;

        if (startsWith ("<!--"))
            return skipPast (i + 4, "-->") ? XmlVerdict::accepted : XmlVerdict::unterminated;

        if (startsWith ("<?"))
        {
            if (rootStarted)
                return XmlVerdict::lateInstruction;

            return skipPast (i + 2, "?>") ? XmlVerdict::accepted : XmlVerdict::unterminated;
        }

        handled = false;
        return XmlVerdict::accepted;
    }

    XmlVerdict markup() noexcept
    {
        bool handled = false;

        if (const auto verdict = commentOrInstruction (handled); handled)
            return verdict;

        if (startsWith ("<![CDATA["))
            return skipPast (i + 9, "]]>") ? XmlVerdict::accepted : XmlVerdict::unterminated;

        if (startsWith ("<!"))
            return XmlVerdict::declaration;

        if (startsWith ("</"))
        {
            // The parser closes the innermost element whatever the name, and skips to the next '>'.
            depth = depth > 0 ? depth - 1 : 0;

            if (! skipPast (i + 2, ">"))
                i = n;

            return XmlVerdict::accepted;
        }

        rootStarted = true;

        if (++depth > maxDepth)
            return XmlVerdict::tooDeep;

        ++i;
        return restOfTag();
    }

    static bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // JUCE asserts on names that do not start as XML names must, though its parser takes them.
    static bool isNameStartChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    void skipName() noexcept
    {
        while (i < n && isNameChar (t[i]))
            ++i;
    }

    // JUCE keeps every element and attribute name it reads in one sorted, process-wide list and
    // inserts each new one in place, so the parser slows down with the square of the distinct names.
    // They are counted here in a table of fixed size, at most half full. Moves past the name.
    bool skipCountedName() noexcept
    {
        const auto start = i;
        skipName();
        const auto length = i - start;

        std::uint32_t hash = 2166136261u;

        for (auto k = start; k < i; ++k)
            hash = (hash ^ (unsigned char) t[k]) * 16777619u;

        for (auto slot = hash & (tableSize - 1);; slot = (slot + 1) & (tableSize - 1))
        {
            auto& entry = names[slot];

            if (entry.length == 0)
            {
                if (numNames >= maxNames)
                    return false;

                entry = { start, length };
                ++numNames;
                return true;
            }

            if (entry.length == length && std::memcmp (t + entry.start, t + start, length) == 0)
                return true;
        }
    }

    // White space and comments, which the parser skips between the parts of a tag.
    XmlVerdict skipSpace() noexcept
    {
        while (i < n)
        {
            if (isSpace (t[i]))
            {
                ++i;
                continue;
            }

            bool handled = false;

            if (const auto verdict = commentOrInstruction (handled); ! handled || verdict != XmlVerdict::accepted)
                return verdict;
        }

        return XmlVerdict::accepted;
    }

    // From after the '<' of an opening tag to its end, read strictly as the parser reads it: a name,
    // then name="value" pairs, then '>' or "/>". The parser ends a tag that breaks this form silently
    // and reads on from there as text, where quotes no longer mean anything, so such a tag is refused.
    XmlVerdict restOfTag() noexcept
    {
        if (i >= n || ! isNameStartChar (t[i]))
            return XmlVerdict::malformedTag;

        if (! skipCountedName())
            return XmlVerdict::tooManyNames;

        for (;;)
        {
            if (const auto verdict = skipSpace(); verdict != XmlVerdict::accepted)
                return verdict;

            if (i >= n)
                return XmlVerdict::unterminated;

            if (t[i] == '/' && i + 1 < n && t[i + 1] == '>')
            {
                --depth; // a tag closed by "/>" opens nothing
                i += 2;
                return XmlVerdict::accepted;
            }

            if (t[i] == '>')
            {
                ++i;
                return XmlVerdict::accepted;
            }

            if (! isNameStartChar (t[i]))
                return XmlVerdict::malformedTag;

            if (! skipCountedName())
                return XmlVerdict::tooManyNames;

            if (const auto verdict = skipSpace(); verdict != XmlVerdict::accepted)
                return verdict;

            if (i >= n || t[i] != '=')
                return XmlVerdict::malformedTag;

            ++i;

            if (const auto verdict = skipSpace(); verdict != XmlVerdict::accepted)
                return verdict;

            if (i >= n || (t[i] != '"' && t[i] != '\''))
                return XmlVerdict::malformedTag;

            if (const auto verdict = quotedValue (t[i]); verdict != XmlVerdict::accepted)
                return verdict;
        }
    }

    XmlVerdict quotedValue (char quote) noexcept
    {
        for (++i; i < n;)
        {
            if (t[i] == quote)
            {
                ++i;
                return XmlVerdict::accepted;
            }

            if (t[i] == '&')
            {
                if (! referenceIsSound())
                    return XmlVerdict::badReference;

                continue;
            }

            ++i;
        }

        return XmlVerdict::unterminated;
    }

    // At an '&'. The parser takes everything up to the next ';' as the reference, across quotes and
    // tags, so only a plain name or number and its ';' may follow. A numeric reference must name a
    // real character, as the parser turns it into one without checking. Moves past the reference.
    bool referenceIsSound() noexcept
    {
        ++i;

        if (i < n && t[i] != '#')
        {
            const auto nameStart = i;
            skipName();

            if (i == nameStart || i >= n || t[i] != ';')
                return false;

            ++i;
            return true;
        }

        ++i;
        const auto hex = i < n && (t[i] == 'x' || t[i] == 'X');

        if (hex)
            ++i;

        std::uint32_t value = 0;
        int digits = 0;

        for (; i < n && t[i] != ';'; ++i, ++digits)
        {
            const auto c = t[i];
            int digit = -1;

            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;

            if (digit < 0 || digits >= 7)
                return false;

            value = value * (hex ? 16u : 10u) + (std::uint32_t) digit;
        }

        if (i >= n || digits == 0)
            return false;

        ++i; // the ';'
        return value != 0 && value <= 0x10ffff && ! (value >= 0xd800 && value <= 0xdfff);
    }

    struct Name
    {
        std::size_t start = 0, length = 0; // a name is never empty: length 0 marks a free slot
    };

    static constexpr std::uint32_t tableSize = 1024;
    static constexpr int maxTableNames = (int) tableSize / 2;

    const char* t;
    std::size_t n;
    int maxDepth;
    int maxNames;
    std::array<Name, tableSize> names {};
    int numNames = 0;
    std::size_t i = 0;
    int depth = 0;
    bool rootStarted = false;
};
} // namespace

XmlVerdict checkXmlText (const char* text, std::size_t numBytes, const XmlLimits& limits) noexcept
{
    if (limits.maxBytes > 0 && numBytes > limits.maxBytes)
        return XmlVerdict::tooLarge;

    if (text == nullptr)
        return numBytes == 0 ? XmlVerdict::accepted : XmlVerdict::notUtf8;

    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), numBytes))
        return XmlVerdict::notUtf8;

    return Scanner (text, numBytes, limits).run();
}
} // namespace morlen::untrusted
