// Letters the primary face lacks go to the first face that has them; runs of letters from one face are
// laid out by that face, so kerning inside a run is the face's own.
#include "ui_kit/glass/FallbackTypeface.h"

namespace atrium5::glass
{

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryFace, FaceFinder finder)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle()),
      primary (std::move (primaryFace)),
      findFace (std::move (finder))
{
}

bool FallbackTypeface::hasGlyphFor (juce::Typeface& face, juce::juce_wchar character)
{
    // No font maps the noncharacter U+FFFF, so its glyph is the face's missing-letter glyph: a box
    // (FreeType's glyph 0) or an empty outline under a marked glyph number (GDI).
    constexpr juce::juce_wchar noncharacter = 0xffff;

    juce::Array<int> glyphs, missingGlyphs;
    juce::Array<float> offsets, missingOffsets;
    face.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    face.getGlyphPositions (juce::String::charToString (noncharacter), missingGlyphs, missingOffsets);

    if (glyphs.size() != 1)
        return false;

    if (missingGlyphs.size() == 1 && missingGlyphs.getFirst() == glyphs.getFirst())
        return false;

    juce::Path outline, missingOutline;
    face.getOutlineForGlyph (glyphs.getFirst(), outline);

    if (outline.isEmpty())
        return false;

    if (missingGlyphs.size() == 1)
        face.getOutlineForGlyph (missingGlyphs.getFirst(), missingOutline);

    return outline != missingOutline;
}

int FallbackTypeface::faceIndexFor (juce::juce_wchar character)
{
    const juce::ScopedLock scope (lock);

    if (const auto found = faceOfCharacter.find (character); found != faceOfCharacter.end())
        return found->second;

    int index = 0;

    // Spaces and control characters draw no ink: the primary's advance is the right one for them.
    if (character >= 0x20 && ! juce::CharacterFunctions::isWhitespace (character) && ! hasGlyphFor (*primary, character))
    {
        for (int i = 0; i < fallbacks.size() && index == 0; ++i)
            if (hasGlyphFor (*fallbacks.getUnchecked (i), character))
                index = i + 1;

        if (index == 0 && findFace != nullptr)
        {
            const auto face = findFace (character);
            constexpr int maxFallbacks = (1 << (31 - faceShift)) - 1;

            if (face != nullptr && face != primary && hasGlyphFor (*face, character))
            {
                auto existing = fallbacks.indexOf (face.get());

                if (existing < 0 && fallbacks.size() < maxFallbacks)
                {
                    fallbacks.add (face);
                    existing = fallbacks.size() - 1;
                }

                index = existing + 1;
            }
        }
    }

    faceOfCharacter.emplace (character, index);
    return index;
}

juce::Typeface* FallbackTypeface::faceAt (int faceIndex)
{
    if (faceIndex <= 0)
        return primary.get();

    const juce::ScopedLock scope (lock);
    auto* face = fallbacks[faceIndex - 1].get();
    return face != nullptr ? face : primary.get();
}

float FallbackTypeface::getAscent() const { return primary->getAscent(); }
float FallbackTypeface::getDescent() const { return primary->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const { return primary->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const { return primary->isHinted(); }

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                          juce::Array<float>& xOffsets)
{
    bool primaryAlone = true;

    for (auto t = text.getCharPointer(); ! t.isEmpty() && primaryAlone;)
        primaryAlone = faceIndexFor (t.getAndAdvance()) == 0;

    if (primaryAlone)
    {
        primary->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Fallback glyphs keep their own face's units: every face's outlines are scaled to its line height
    // (ascent plus descent), so a borrowed letter fills the same line as the primary's, on the same
    // baseline.
    xOffsets.add (0.0f);
    float x = 0.0f;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto runStart = t;
        const auto face = faceIndexFor (*t);

        while (! t.isEmpty() && faceIndexFor (*t) == face)
            t.getAndAdvance();

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        faceAt (face)->getGlyphPositions (juce::String (runStart, t), runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            const auto glyph = runGlyphs.getUnchecked (i);
            glyphs.add (face == 0 ? glyph : (face << faceShift) | (glyph & glyphMask));
            xOffsets.add (x + runOffsets[i + 1]);
        }

        if (! runOffsets.isEmpty())
            x += runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    if (glyphNumber < 0)
        return primary->getOutlineForGlyph (glyphNumber, path);

    return faceAt (glyphNumber >> faceShift)->getOutlineForGlyph (glyphNumber & glyphMask, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                         float fontHeight)
{
    if (glyphNumber < 0)
        return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

    return faceAt (glyphNumber >> faceShift)->getEdgeTableForGlyph (glyphNumber & glyphMask, transform, fontHeight);
}

} // namespace atrium5::glass
