// Tooltips drawn as dark rounded cards, with a short title before " — " set in bold.
#include "ui_kit/ui/GlassTooltip.h"

#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassPalette.h"

#include <cmath>

namespace atrium5::ui
{

namespace palette = atrium5::glass::palette;

namespace
{
    constexpr float fontHeight = 13.0f;
    constexpr float maxTextWidth = 316.0f;
    constexpr int horizontalPadding = 24;
    constexpr int verticalPadding = 18;
    constexpr int longestTitle = 47;

    juce::String separator() { return juce::String::fromUTF8 (" \xe2\x80\x94 "); }
}

juce::TextLayout GlassTooltipLookAndFeel::layoutTooltipText (const juce::String& text, float maxWidth)
{
    juce::AttributedString attributed;
    attributed.setLineSpacing (2.0f);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::WordWrap::byWord);

    const auto split = text.indexOf (separator());

    if (split >= 1 && split <= longestTitle)
    {
        attributed.append (text.substring (0, split), glass::makeFont (fontHeight, true), juce::Colour (palette::textBright));
        attributed.append (text.substring (split), glass::makeFont (fontHeight, false), juce::Colour (palette::text));
    }
    else
    {
        attributed.append (text, glass::makeFont (fontHeight, false), juce::Colour (palette::text));
    }

    juce::TextLayout layout;
    layout.createLayout (attributed, maxWidth, 1.0e7f);
    return layout;
}

juce::Rectangle<int> GlassTooltipLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                                juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, maxTextWidth);
    const auto w = (int) std::ceil (layout.getWidth()) + horizontalPadding;
    const auto h = (int) std::ceil (layout.getHeight()) + verticalPadding;

    // Open away from the nearer edges, so the card does not sit under the pointer.
    const auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 12 : screenPos.x + 18;
    const auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - h - 8 : screenPos.y + 22;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void GlassTooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) juce::jmax (width - 1, 0);
    const auto h = (float) juce::jmax (height - 1, 0);
    const juce::Rectangle<float> card (0.5f, 0.5f, w, h);

    juce::Path cardPath;
    cardPath.addRoundedRectangle (card, 7.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (palette::sheet).brighter (0.05f).withAlpha ((juce::uint8) 251),
                                             w * 0.5f + 0.5f, 0.5f,
                                             juce::Colour (palette::ink).withAlpha ((juce::uint8) 251),
                                             w * 0.5f + 0.5f, h + 0.5f, false));
    g.fillPath (cardPath);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (cardPath);
        g.setColour (juce::Colour (palette::textBright).withAlpha ((juce::uint8) 14));
        g.fillRect (juce::Rectangle<float> (4.7f, 1.3f, w - 8.4f, 1.0f));
    }

    g.setColour (juce::Colour (palette::edge));
    g.strokePath (cardPath, juce::PathStrokeType (1.0f));

    // The bounds gave the text exactly its laid-out width (rounded up); a pixel less would push the
    // last word of the widest line onto a line below the card, so lay it out at the full width.
    const auto textWidth = (float) juce::jmax (width - horizontalPadding, 0);
    layoutTooltipText (text, textWidth)
        .draw (g, { 12.5f, 9.5f, textWidth, juce::jmax (h - (float) verticalPadding, 0.0f) });
}

//==============================================================================
GlassTooltipWindow::GlassTooltipWindow (juce::Component* parent, int delayMs)
    : juce::TooltipWindow (parent, delayMs)
{
    setAlwaysOnTop (false);

    // The card has rounded corners: what lies under them has to be painted by the parent.
    setOpaque (false);

    setLookAndFeel (&tooltipLookAndFeel);
}

GlassTooltipWindow::~GlassTooltipWindow()
{
    // The look-and-feel member dies before the window base, which must not be left pointing at it.
    setLookAndFeel (nullptr);
}

} // namespace atrium5::ui
