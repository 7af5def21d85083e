// The one check every XML text from outside the program passes before JUCE's parser sees it.
#pragma once

#include <cstddef>

namespace morlen::untrusted
{
// Trees the program writes nest a few levels deep; the parser recurses once per level.
inline constexpr int maxXmlDepth = 256;

enum class XmlVerdict
{
    accepted,
    tooLarge,
    notUtf8,
    declaration,       // a DOCTYPE, an entity declaration or another "<!" markup
    lateInstruction,   // a processing instruction once the root element has begun
    badCharacterReference,
    unterminated,      // a comment, CDATA section or instruction that never ends
    tooDeep
};

struct XmlLimits
{
    int maxDepth = maxXmlDepth;
    std::size_t maxBytes = 0; // 0: no size cap
};

/** Whether `numBytes` bytes of XML text (no terminating NUL needed, none may occur inside) are safe
    to hand to juce::XmlDocument. Nesting is counted as the parser sees the text: comments, CDATA
    sections and quoted attribute values are skipped, and every tag the parser would open counts. */
XmlVerdict checkXmlText (const char* text, std::size_t numBytes, const XmlLimits& limits = {}) noexcept;

inline bool isSafeXmlText (const char* text, std::size_t numBytes, const XmlLimits& limits = {}) noexcept
{
    return checkXmlText (text, numBytes, limits) == XmlVerdict::accepted;
}
} // namespace morlen::untrusted
