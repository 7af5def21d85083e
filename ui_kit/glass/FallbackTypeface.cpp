// Letters the primary face lacks go to the first face that has them; runs of letters from one face are
// laid out by that face, so kerning inside a run is the face's own.
#include "ui_kit/glass/FallbackTypeface.h"

namespace atrium5::glass
{

// Takes the primary's name and style, so this face presents itself as the primary; every cache
// slot starts at -1, meaning not looked up yet.
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryFace, FaceFinder finder)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle()),
      primary (std::move (primaryFace)),
      findFace (std::move (finder))
{
    for (auto& known : knownFaces)
        known.store (-1, std::memory_order_relaxed);
}

// A face counts as having the character only if it maps it to exactly one glyph that differs from
// the missing-letter glyph in number and outline and has ink; spaces therefore always count as
// missing.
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

    // Outlines are compared as well, because a missing letter may come under its own glyph number,
    // which the number test above cannot catch.
    return outline != missingOutline;
}

// Returns one em's width in the face's own units, taken from an em space (U+2003) or ideographic
// space (U+3000); 0 means unknown.
float FallbackTypeface::emWidthOf (juce::Typeface& face)
{
    juce::Array<int> missingGlyphs;
    juce::Array<float> missingOffsets;
    face.getGlyphPositions (juce::String::charToString (0xffff), missingGlyphs, missingOffsets);

    for (const juce::juce_wchar space : { (juce::juce_wchar) 0x2003, (juce::juce_wchar) 0x3000 })
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (space), glyphs, offsets);

        // Needs exactly one glyph and a positive advance; offsets[1] is where that glyph ends.
        if (glyphs.size() != 1 || offsets.size() != 2 || offsets[1] <= 0.0f)
            continue;

        // A face without the space answers with its missing-letter glyph (a box, or a marked number).
        if (missingGlyphs.size() == 1 && missingGlyphs.getFirst() == glyphs.getFirst())
            continue;

        juce::Path outline;
        face.getOutlineForGlyph (glyphs.getFirst(), outline);

        // A real space draws nothing; its advance is used unless it equals the missing glyph's,
        // which may also have an empty outline.
        if (outline.isEmpty() && ! (missingOffsets.size() == 2 && missingOffsets[1] == offsets[1]))
            return offsets[1];
    }

    // CJK faces often carry neither space, but their ideographs are an em wide.
    if (hasGlyphFor (face, 0x4e00))
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (0x4e00), glyphs, offsets);

        if (offsets.size() == 2 && offsets[1] > 0.0f)
            return offsets[1];
    }

    // Zero makes findFaceIndexFor use a scale of 1 for the face.
    return 0.0f;
}

// Characters below the table's size are answered from a cache of atomics without the lock. A miss,
// or two threads missing at once, only repeats findFaceIndexFor, whose map under the lock gives
// both the same index.
int FallbackTypeface::faceIndexFor (juce::juce_wchar character)
{
    if (const auto code = (size_t) (juce::uint32) character; code < knownFaces.size())
    {
        if (const auto known = knownFaces[code].load (std::memory_order_relaxed); known >= 0)
            return known;

        const auto index = findFaceIndexFor (character);
        knownFaces[code].store ((std::int8_t) index, std::memory_order_relaxed);
        return index;
    }

    return findFaceIndexFor (character);
}

// True when no character needs a fallback; callers then hand the whole text to the primary,
// keeping its kerning across all of it.
bool FallbackTypeface::primaryDrawsAll (const juce::String& text)
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (faceIndexFor (t.getAndAdvance()) != 0)
            return false;

    return true;
}

int FallbackTypeface::findFaceIndexFor (juce::juce_wchar character)
{
    // The lock guards faceOfCharacter, fallbacks and fallbackScales, which a lookup may grow.
    const juce::ScopedLock scope (lock);

    if (const auto found = faceOfCharacter.find (character); found != faceOfCharacter.end())
        return found->second;

    // 0 means the primary; i + 1 means fallbacks[i].
    int index = 0;

    // Spaces and control characters draw no ink: the primary's advance is the right one for them.
    if (character >= 0x20 && ! juce::CharacterFunctions::isWhitespace (character) && ! hasGlyphFor (*primary, character))
    {
        // Faces already borrowed are tried first, in the order they were added, so a character
        // goes to the earliest one that has it.
        for (int i = 0; i < fallbacks.size() && index == 0; ++i)
            if (hasGlyphFor (*fallbacks.getUnchecked (i), character))
                index = i + 1;

        if (index == 0 && findFace != nullptr)
        {
            const auto face = findFace (character);
            // Keeps face << faceShift below bit 31, so packed glyph numbers stay non-negative
            // ints; a shift of 24, for example, would allow 127 fallbacks.
            constexpr int maxFallbacks = (1 << (31 - faceShift)) - 1;

            // A finder that returns nothing, the primary, or a face without the character leaves
            // the index at 0.
            if (face != nullptr && face != primary && hasGlyphFor (*face, character))
            {
                auto existing = fallbacks.indexOf (face.get());

                if (existing < 0 && fallbacks.size() < maxFallbacks)
                {
                    // Letters from a face with a taller line (CJK faces have one) keep their em size
                    // rather than shrinking into the primary's line; a face whose em is unknown is
                    // fitted to the primary's line height.
                    const auto primaryEm = emWidthOf (*primary);
                    const auto faceEm = emWidthOf (*face);
                    fallbacks.add (face);
                    // Example: primary em 0.9 and face em 0.6 give 1.5; a face em of 0.3 would
                    // give 3, held to 2.
                    fallbackScales.push_back (primaryEm > 0.0f && faceEm > 0.0f ? juce::jlimit (0.5f, 2.0f, primaryEm / faceEm)
                                                                                 : 1.0f);
                    existing = fallbacks.size() - 1;
                }

                // When the list is full, existing stays -1, so the index is 0 and the primary
                // draws the character.
                index = existing + 1;
            }
        }
    }

    // Misses are remembered too, so a character that no face has is searched for only once.
    faceOfCharacter.emplace (character, index);
    return index;
}

juce::Typeface* FallbackTypeface::faceAt (int faceIndex, float& scale)
{
    scale = 1.0f;

    if (faceIndex <= 0)
        return primary.get();

    const juce::ScopedLock scope (lock);
    auto* face = fallbacks[faceIndex - 1].get();

    // An index past the list gives a null face here, and the primary then draws at scale 1.
    if (face == nullptr)
        return primary.get();

    scale = fallbackScales[(size_t) faceIndex - 1];
    return face;
}

// Metrics come from the primary alone, so borrowed letters never change the line height.
float FallbackTypeface::getAscent() const { return primary->getAscent(); }
float FallbackTypeface::getDescent() const { return primary->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const { return primary->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const { return primary->isHinted(); }

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (primaryDrawsAll (text))
        return primary->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // The last offset is where the last glyph ends, which is the whole text's width.
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                          juce::Array<float>& xOffsets)
{
    if (primaryDrawsAll (text))
    {
        primary->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // A borrowed letter sits on the primary's baseline at the primary's em size.
    xOffsets.add (0.0f);
    float x = 0.0f;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        // A run is the longest stretch of characters that map to the same face index.
        const auto runStart = t;
        const auto face = faceIndexFor (*t);

        while (! t.isEmpty() && faceIndexFor (*t) == face)
            t.getAndAdvance();

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        float scale = 1.0f;
        faceAt (face, scale)->getGlyphPositions (juce::String (runStart, t), runGlyphs, runOffsets);

        // runOffsets[i + 1] is where glyph i ends in its face's units, then scaled and shifted by
        // the width so far. At x = 2 with scale 1.2 and offsets 0, 0.5, 1.0, the run adds 2.6 and
        // 3.2 and x becomes 3.2.
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            const auto glyph = runGlyphs.getUnchecked (i);
            // Primary glyphs keep their own numbers; others carry the face index above faceShift,
            // so the outline and edge-table calls can find the face again.
            glyphs.add (face == 0 ? glyph : (face << faceShift) | (glyph & glyphMask));
            xOffsets.add (x + scale * runOffsets[i + 1]);
        }

        if (! runOffsets.isEmpty())
            x += scale * runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // Packed numbers are never negative, so a negative one is passed to the primary untouched.
    if (glyphNumber < 0)
        return primary->getOutlineForGlyph (glyphNumber, path);

    float scale = 1.0f;
    auto* face = faceAt (glyphNumber >> faceShift, scale);
    const auto found = face->getOutlineForGlyph (glyphNumber & glyphMask, path);

    // Scaling about the origin keeps the glyph on the baseline while bringing it to the primary's
    // em.
    if (scale != 1.0f)
        path.applyTransform (juce::AffineTransform::scale (scale));

    return found;
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                         float fontHeight)
{
    if (glyphNumber < 0)
        return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

    float scale = 1.0f;
    auto* face = faceAt (glyphNumber >> faceShift, scale);

    if (scale == 1.0f)
        return face->getEdgeTableForGlyph (glyphNumber & glyphMask, transform, fontHeight);

    // The glyph is scaled first and the caller's transform applied after, matching
    // getOutlineForGlyph; the font height is scaled the same way.
    return face->getEdgeTableForGlyph (glyphNumber & glyphMask, juce::AffineTransform::scale (scale).followedBy (transform),
                                       fontHeight * scale);
}

} // namespace atrium5::glass
