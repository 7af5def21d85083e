// Checks that text was really drawn letter by letter: a renderer that notes each glyph with its font
// and place, the cells of a text's letters found among them, and the ink inside a cell, which for a
// letter a face lacks is a hollow box or nothing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace testsupport
{
struct RecordedGlyph
{
    int glyph = 0;
    juce::Font font;
    juce::Point<float> origin; // baseline origin in the image's pixels
};

// Notes every glyph the component draws, with its font and place, and draws it as usual.
class GlyphNoter final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    GlyphNoter (const juce::Image& image, std::vector<RecordedGlyph>& out)
        : juce::LowLevelGraphicsSoftwareRenderer (image), glyphs (out)
    {
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto origin = juce::Point<float>().transformedBy (stack->transform.getTransformWith (t));
        glyphs.push_back ({ glyphNumber, stack->font, origin });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

private:
    std::vector<RecordedGlyph>& glyphs;
};

struct LetterCell
{
    juce::juce_wchar character = 0;
    juce::Rectangle<float> area;
};

// The cells of the text's letters where it was drawn: the drawn glyphs that are, in order, the glyphs
// the drawing font gives for the text's letters (spaces draw nothing), a cell being the letter's
// advance wide and the font's ascent plus descent high. Empty when the text was not drawn.
inline std::vector<LetterCell> cellsOf (const std::vector<RecordedGlyph>& drawn, const juce::String& text)
{
    for (size_t start = 0; start < drawn.size(); ++start)
    {
        const auto& font = drawn[start].font;
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (text, glyphs, offsets);

        std::vector<LetterCell> cells;
        auto next = start;
        bool matches = glyphs.size() == text.length();

        for (int i = 0; i < glyphs.size() && matches; ++i)
        {
            if (juce::CharacterFunctions::isWhitespace (text[i]))
                continue;

            matches = next < drawn.size() && drawn[next].glyph == glyphs[i] && drawn[next].font == font;

            if (matches)
            {
                const auto origin = drawn[next++].origin;
                cells.push_back ({ text[i], { origin.x, origin.y - font.getAscent(), offsets[i + 1] - offsets[i], font.getHeight() } });
            }
        }

        if (matches)
            return cells;
    }

    return {};
}

// The pixels of a cell that stand out from its most common shade: the letter's ink.
struct Ink
{
    int width = 0, height = 0;
    std::vector<bool> mask;

    bool at (int x, int y) const { return mask[(size_t) (y * width + x)]; }

    int count() const { return (int) std::count (mask.begin(), mask.end(), true); }

    juce::Rectangle<int> bounds() const
    {
        juce::Rectangle<int> box;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at (x, y))
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

        return box;
    }

    int countIn (juce::Rectangle<int> area) const
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += at (x, y) ? 1 : 0;

        return n;
    }
};

inline Ink inkIn (const juce::Image& image, juce::Rectangle<float> cell)
{
    const auto area = cell.getSmallestIntegerContainer().getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto luma = [&] (int x, int y)
    {
        const auto c = pixels.getPixelColour (x, y);
        return (int) (0.3f * c.getFloatRed() * 255.0f + 0.59f * c.getFloatGreen() * 255.0f + 0.11f * c.getFloatBlue() * 255.0f);
    };

    std::map<int, int> shades;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++shades[luma (x, y) / 8];

    const auto background = std::max_element (shades.begin(), shades.end(), [] (auto& a, auto& b) { return a.second < b.second; });
    const auto backgroundLuma = background != shades.end() ? background->first * 8 + 4 : 0;

    Ink ink;
    ink.width = area.getWidth();
    ink.height = area.getHeight();

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink.mask.push_back (std::abs (luma (x, y) - backgroundLuma) > 60);

    return ink;
}

inline bool isCjk (juce::juce_wchar c) { return c >= 0x2e80 && c < 0xa000; }

/** Paints with the glyph-noting renderer into a fresh image and returns the glyphs drawn. */
template <typename Paint>
std::vector<RecordedGlyph> paintNotingGlyphs (juce::Image& image, Paint&& paint)
{
    std::vector<RecordedGlyph> drawn;
    GlyphNoter noter (image, drawn);
    juce::Graphics g (noter);
    paint (g);
    return drawn;
}

/** Finds the text among the drawn glyphs and checks its CJK letters: ink in each cell, ink in the
    middle of that ink (a missing-letter box is hollow), and different shapes for different letters. */
inline void expectCjkLettersInked (const juce::Image& image, const std::vector<RecordedGlyph>& drawn,
                                   const juce::String& text)
{
    const auto cells = cellsOf (drawn, text);
    ASSERT_FALSE (cells.empty()) << "the text is not drawn";

    std::vector<std::pair<juce::juce_wchar, Ink>> inks;

    for (const auto& cell : cells)
    {
        if (! isCjk (cell.character))
            continue;

        const auto ink = inkIn (image, cell.area);
        const auto box = ink.bounds();
        const auto letter = "U+" + juce::String::toHexString ((int) cell.character);

        EXPECT_GE (ink.count(), ink.width * ink.height / 20) << "too little ink in the cell of " << letter;
        EXPECT_GT (ink.countIn (box.reduced (box.getWidth() / 4, box.getHeight() / 4)), 0)
            << letter << " is drawn as an empty box";

        inks.emplace_back (cell.character, ink);
    }

    for (size_t i = 0; i + 1 < inks.size(); ++i)
    {
        const auto& [c, a] = inks[i];
        const auto& [d, b] = inks[i + 1];

        if (c == d)
            continue;

        int differing = 0;

        for (int y = 0; y < std::min (a.height, b.height); ++y)
            for (int x = 0; x < std::min (a.width, b.width); ++x)
                differing += a.at (x, y) != b.at (x, y) ? 1 : 0;

        EXPECT_GT (differing, std::max (a.count(), b.count()) / 5) << "two letters drawn alike";
    }
}
} // namespace testsupport
