// A typeface that draws with a primary face and, for each letter the primary lacks, with another face
// that has it: the embedded faces keep their exact metrics, and a name in any script still reads.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace atrium5::glass
{

class FallbackTypeface final : public juce::Typeface
{
public:
    /** Asked once per letter the primary and the faces found so far lack: a face that has it, or null. */
    using FaceFinder = std::function<juce::Typeface::Ptr (juce::juce_wchar)>;

    FallbackTypeface (juce::Typeface::Ptr primaryFace, FaceFinder finder);

    /** True when the face draws a real glyph for the letter, not its missing-letter box or nothing. */
    static bool hasGlyphFor (juce::Typeface& face, juce::juce_wchar character);

    const juce::Typeface::Ptr& getPrimary() const noexcept { return primary; }

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override;
    bool isHinted() const override;

    /** The width of an em in a face's units (its line height being 1), read from the em space or the
        ideographic space, which are an em wide by definition, or from a CJK ideograph; 0 when the face
        has none of them. */
    static float emWidthOf (juce::Typeface& face);

private:
    /** 0 for the primary, else 1 + the index in `fallbacks`. */
    int faceIndexFor (juce::juce_wchar character);
    int findFaceIndexFor (juce::juce_wchar character);
    bool primaryDrawsAll (const juce::String& text);
    juce::Typeface* faceAt (int faceIndex, float& scale);

    // A fallback face's glyph numbers carry its index above bit 24; the primary's stay as they are, so
    // text the primary covers lays out, measures and caches exactly as with the primary alone.
    static constexpr int faceShift = 24;
    static constexpr int glyphMask = (1 << faceShift) - 1;

    juce::Typeface::Ptr primary;
    FaceFinder findFace;
    juce::ReferenceCountedArray<juce::Typeface> fallbacks;
    std::vector<float> fallbackScales; // a fallback's units to the primary's: their ems made equal
    std::unordered_map<juce::juce_wchar, int> faceOfCharacter;

    // The answers for the first 2048 code points (Latin, Greek, Cyrillic and the like: most of the text
    // drawn), read without the lock on every layout; -1 until known.
    std::array<std::atomic<std::int8_t>, 0x800> knownFaces;
    juce::CriticalSection lock; // text may be measured off the message thread (cached images, layouts)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};

} // namespace atrium5::glass
