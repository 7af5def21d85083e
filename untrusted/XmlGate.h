// The one check every XML text from outside the program passes before JUCE's parser sees it.
#pragma once

#include <cstddef>

namespace morlen::untrusted
{
// Trees the program writes nest a few levels deep; the parser recurses once per level.
inline constexpr int maxXmlDepth = 256;

// Trees the program writes use about a dozen element and attribute names between them.
inline constexpr int maxXmlNames = 256;

enum class XmlVerdict
{
    accepted,
    tooLarge,
    notUtf8,
    declaration,       // a DOCTYPE, an entity declaration or another "<!" markup
    lateInstruction,   // a processing instruction once the root element has begun
    malformedTag,      // a tag that the parser would leave early, reading the rest of it as text
    badReference,      // an '&' not followed by a name or a real character's number, then ';'
    unterminated,      // a comment, CDATA section or instruction that never ends
    tooDeep,
    tooManyNames       // more distinct element and attribute names than the limit
};

struct XmlLimits
{
    int maxDepth = maxXmlDepth;
    int maxNames = maxXmlNames; // at most 512
    std::size_t maxBytes = 0; // 0: no size cap
};

/** Whether `numBytes` bytes of XML text (no terminating NUL needed, none may occur inside) are safe
    to hand to juce::XmlDocument. The text is read as that parser reads it, which goes on after most
    errors: comments, CDATA sections and quoted values are skipped, every tag it would open counts
    towards the nesting, every distinct element or attribute name towards the names, and whatever it would read differently from well-formed XML (a tag or a
    reference out of form) is refused. */
XmlVerdict checkXmlText (const char* text, std::size_t numBytes, const XmlLimits& limits = {}) noexcept;

inline bool isSafeXmlText (const char* text, std::size_t numBytes, const XmlLimits& limits = {}) noexcept
{
    return checkXmlText (text, numBytes, limits) == XmlVerdict::accepted;
}
} // namespace morlen::untrusted
