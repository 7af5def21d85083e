// The kit's typeface with stand-in faces: text the embedded face covers lays out exactly as with that
// face alone; a letter it lacks comes from the face that has it, with that face's shape and advance.
#include "KitTestSupport.h"

#include "ui_kit/glass/FallbackTypeface.h"
#include "ui_kit/glass/GlassFonts.h"

using atrium5::glass::FallbackTypeface;

namespace
{
constexpr juce::juce_wchar low = 0x4f4e;  // 低
constexpr juce::juce_wchar one = 0x4e00;  // 一, which no face here has

struct Layout
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
};

Layout layoutOf (juce::Typeface& face, const juce::String& text)
{
    Layout layout;
    face.getGlyphPositions (text, layout.glyphs, layout.offsets);
    return layout;
}

juce::Typeface::Ptr embeddedFace (bool bold)
{
    auto* kit = dynamic_cast<FallbackTypeface*> (atrium5::glass::kitTypeface (bold).get());
    return kit != nullptr ? kit->getPrimary() : nullptr;
}

// A face with one letter, 低, drawn as a cross 0.9 wide, and an em space 0.75 wide: its em is smaller
// than the embedded face's, as a CJK face's with its taller line is.
juce::Typeface::Ptr crossFace()
{
    auto* face = new juce::CustomTypeface();
    face->setCharacteristics ("Cross", "Regular", 0.8f, ' ');
    juce::Path cross;
    cross.addRectangle (0.1f, -0.5f, 0.7f, 0.1f);
    cross.addRectangle (0.4f, -0.8f, 0.1f, 0.7f);
    face->addGlyph (low, cross, 0.9f);
    face->addGlyph (0x2003, {}, 0.75f);
    return face;
}
} // namespace

TEST (KitTypeface, TextTheEmbeddedFaceCoversLaysOutAsWithThatFaceAlone)
{
    for (const auto bold : { false, true })
    {
        const auto kit = atrium5::glass::kitTypeface (bold);
        const auto embedded = embeddedFace (bold);
        ASSERT_NE (embedded, nullptr);

        for (const auto* text : { "Korvalo 1234", "AVATAR To Wa", "-19.1 dB  \xe2\x80\x94 x", "Gr\xc3\xb6\xc3\x9f" "e Bass", "" })
        {
            const auto utf8 = juce::String (juce::CharPointer_UTF8 (text));
            const auto withKit = layoutOf (*kit, utf8);
            const auto alone = layoutOf (*embedded, utf8);

            EXPECT_EQ (withKit.glyphs, alone.glyphs) << text;
            EXPECT_EQ (withKit.offsets, alone.offsets) << text;
            EXPECT_EQ (kit->getStringWidth (utf8), embedded->getStringWidth (utf8)) << text;
        }

        EXPECT_EQ (kit->getAscent(), embedded->getAscent());
        EXPECT_EQ (kit->getDescent(), embedded->getDescent());
        EXPECT_EQ (kit->getName(), embedded->getName());
    }
}

TEST (KitTypeface, ALetterTheEmbeddedFaceLacksComesFromTheFaceThatHasIt)
{
    const auto embedded = embeddedFace (false);
    ASSERT_NE (embedded, nullptr);
    const auto cross = crossFace();
    int searches = 0;

    const juce::Typeface::Ptr mixed (new FallbackTypeface (embedded, [&] (juce::juce_wchar c) -> juce::Typeface::Ptr
    {
        ++searches;
        return c == low ? cross : nullptr;
    }));

    const auto prefix = juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f" "e "));
    const auto text = prefix + juce::String::charToString (low) + "x" + juce::String::charToString (one);
    const auto layout = layoutOf (*mixed, text);
    const auto before = layoutOf (*embedded, prefix);
    ASSERT_EQ (layout.glyphs.size(), text.length());
    ASSERT_EQ (layout.offsets.size(), text.length() + 1);

    // The embedded face's run is untouched.
    for (int i = 0; i < prefix.length(); ++i)
    {
        EXPECT_EQ (layout.glyphs[i], before.glyphs[i]);
        EXPECT_EQ (layout.offsets[i + 1], before.offsets[i + 1]);
    }

    // 低 with the cross face's advance and shape at the embedded face's em size; the letters after it
    // follow on.
    const auto emScale = FallbackTypeface::emWidthOf (*embedded) / 0.75f;
    EXPECT_NEAR (FallbackTypeface::emWidthOf (*embedded), 2048.0f / (1901.0f + 483.0f), 0.001f);
    EXPECT_FLOAT_EQ (FallbackTypeface::emWidthOf (*cross), 0.75f);

    const auto at = prefix.length();
    EXPECT_FLOAT_EQ (layout.offsets[at + 1] - layout.offsets[at], 0.9f * emScale);
    juce::Path drawn, expected;
    EXPECT_TRUE (mixed->getOutlineForGlyph (layout.glyphs[at], drawn));
    cross->getOutlineForGlyph ((int) low, expected);
    expected.applyTransform (juce::AffineTransform::scale (emScale));
    EXPECT_TRUE (drawn.getBounds().expanded (1.0e-5f).contains (expected.getBounds())
                 && expected.getBounds().expanded (1.0e-5f).contains (drawn.getBounds()));
    EXPECT_NE (layout.glyphs[at], layoutOf (*embedded, juce::String::charToString (low)).glyphs[0]);
    EXPECT_FLOAT_EQ (layout.offsets[at + 2] - layout.offsets[at + 1], embedded->getStringWidth ("x"));

    // No face has 一: the embedded face's own glyph stays.
    EXPECT_EQ (layout.glyphs[at + 2], layoutOf (*embedded, juce::String::charToString (one)).glyphs[0]);
    EXPECT_FLOAT_EQ (mixed->getStringWidth (text), layout.offsets.getLast());

    // Each missing letter is looked for once.
    layoutOf (*mixed, text);
    EXPECT_EQ (searches, 2);

    EXPECT_TRUE (FallbackTypeface::hasGlyphFor (*embedded, 'A'));
    EXPECT_FALSE (FallbackTypeface::hasGlyphFor (*embedded, low));
    EXPECT_TRUE (FallbackTypeface::hasGlyphFor (*cross, low));
}
