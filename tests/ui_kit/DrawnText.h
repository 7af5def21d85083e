// Reads back the text a component really drew: a software renderer that notes every glyph with its
// font, colour and place, and joins them into the strings a person would read.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace kittest
{

struct DrawnGlyph
{
    juce::juce_wchar character = 0;
    juce::Point<float> position; // baseline origin in the image's pixels
    juce::Font font;
    juce::Colour colour;
};

/** One string as drawn: glyphs of one font and colour on one baseline, without wide gaps. */
struct DrawnRun
{
    juce::String text;
    juce::Point<float> position;
    juce::Font font;
    juce::Colour colour;
};

class GlyphRecorder final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    GlyphRecorder (const juce::Image& image, std::vector<DrawnGlyph>& out)
        : juce::LowLevelGraphicsSoftwareRenderer (image), glyphs (out)
    {
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = stack->font;
        auto origin = juce::Point<float>().transformedBy (stack->transform.getTransformWith (t));
        glyphs.push_back ({ characterFor (font, glyphNumber), origin, font, stack->fillType.colour });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

private:
    /** The character of a glyph number, found by asking the font for the glyphs of every candidate. */
    static juce::juce_wchar characterFor (const juce::Font& font, int glyphNumber)
    {
        static std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> maps;
        auto& map = maps[font.getTypefacePtr().get()];

        if (map.empty())
        {
            juce::String candidates;

            for (juce::juce_wchar c = 33; c < 127; ++c)
                candidates += juce::String::charToString (c);

            candidates += juce::String::charToString (0x2014);
            candidates += juce::String::charToString (0x2026);

            juce::Array<int> glyphNumbers;
            juce::Array<float> offsets;
            font.getGlyphPositions (candidates, glyphNumbers, offsets);

            for (int i = 0; i < glyphNumbers.size() && i < candidates.length(); ++i)
                map.emplace (glyphNumbers[i], candidates[i]);
        }

        const auto found = map.find (glyphNumber);
        return found != map.end() ? found->second : (juce::juce_wchar) '?';
    }

    std::vector<DrawnGlyph>& glyphs;
};

/** Joins glyphs into runs: a space where the gap is about a space wide, a new run at a wider gap,
    another line, font or colour. */
inline std::vector<DrawnRun> joinRuns (const std::vector<DrawnGlyph>& glyphs)
{
    std::vector<DrawnRun> runs;
    float expectedX = 0.0f;

    for (const auto& g : glyphs)
    {
        const auto spaceWidth = g.font.getStringWidthFloat (" ");
        auto* last = runs.empty() ? nullptr : &runs.back();
        const bool sameStyle = last != nullptr && last->colour == g.colour && last->font.isBold() == g.font.isBold()
                               && std::abs (last->font.getHeight() - g.font.getHeight()) < 0.01f
                               && std::abs (last->position.y - g.position.y) < 0.5f;
        const auto gap = g.position.x - expectedX;

        if (sameStyle && gap > -1.0f && gap < 2.5f * spaceWidth)
        {
            if (gap > 0.5f * spaceWidth)
                last->text << ' ';

            last->text << juce::String::charToString (g.character);
        }
        else
        {
            runs.push_back ({ juce::String::charToString (g.character), g.position, g.font, g.colour });
        }

        expectedX = g.position.x + g.font.getStringWidthFloat (juce::String::charToString (g.character));
    }

    return runs;
}

/** Paints a component with its children into a fresh image and returns the runs of text it drew. */
inline std::vector<DrawnRun> drawnText (juce::Component& c, juce::Image* imageOut = nullptr)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    std::vector<DrawnGlyph> glyphs;

    {
        GlyphRecorder recorder (image, glyphs);
        juce::Graphics g (recorder);
        c.paintEntireComponent (g, false);
    }

    if (imageOut != nullptr)
        *imageOut = image;

    return joinRuns (glyphs);
}

/** Runs text painted by a paint function into an image of a size. */
template <typename Paint>
std::vector<DrawnRun> drawnText (int width, int height, Paint&& paint, juce::Image* imageOut = nullptr)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    std::vector<DrawnGlyph> glyphs;

    {
        GlyphRecorder recorder (image, glyphs);
        juce::Graphics g (recorder);
        paint (g);
    }

    if (imageOut != nullptr)
        *imageOut = image;

    return joinRuns (glyphs);
}

} // namespace kittest
