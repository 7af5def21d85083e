// The full-window overlay that lists every shortcut row under its section heading, key names drawn
// as small chips, in a scrolling card that Escape or a click outside closes.
#include "ui_kit/ui/ShortcutSheet.h"

#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassPalette.h"

#include <cmath>

namespace atrium5::ui
{

namespace palette = atrium5::glass::palette;

namespace
{
    // The row pitch. getContentHeight repeats 25, 24 and 24 + 10 as literals, so those must change
    // together with these constants.
    constexpr float rowHeight = 25.0f;
    constexpr float headingHeight = 24.0f;
    constexpr float headingGap = 10.0f; // above every heading but the first
    // The gap follows every token, the last included; keysWidth and paint both advance by it.
    constexpr float tokenGap = 4.0f;
    // This is added to a chip's text width, and the text is centred inside it.
    constexpr float chipPadding = 12.0f;
    // resized also subtracts this from the list width, so rows do not run under the bar.
    constexpr int scrollBarThickness = 8;

    // layoutKeys and paint build the same fonts, so measured widths match what is drawn.
    juce::Font plainKeysFont()   { return glass::makeFont (11.5f, false); }
    juce::Font chipFont()        { return glass::makeFont (9.5f, true).withExtraKerningFactor (0.08f); }
    juce::Font headingFont()     { return glass::makeFont (9.5f, true).withExtraKerningFactor (0.18f); }
    juce::Font descriptionFont() { return glass::makeFont (13.0f, false); }

    bool isPlainToken (const juce::String& token)
    {
        // "+" joins keys and "/" separates alternatives: both are words between chips, not keys.
        if (token.isEmpty() || token == "+" || token == "/")
            return true;

        // A token with any lowercase ASCII letter ("drag", "Wheel") is a plain word. All-capital
        // tokens ("CTRL", "Z", "ARROWS") become chips.
        for (auto p = token.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p >= 'a' && *p <= 'z')
                return true;

        return false;
    }

    // `a` is the alpha from 0 to 255, replacing the palette colour's own.
    juce::Colour alpha (juce::uint32 argb, juce::uint8 a) { return juce::Colour (argb).withAlpha (a); }
}

//==============================================================================
std::vector<ShortcutSheet::ListComponent::KeysToken> ShortcutSheet::ListComponent::layoutKeys (const juce::String& keysText)
{
    std::vector<KeysToken> tokens;
    const auto plainFont = plainKeysFont();
    const auto keyFont = chipFont();

    // Tokens are split on each single space, so the keys text should separate tokens with exactly
    // one space.
    for (const auto& text : juce::StringArray::fromTokens (keysText, " ", ""))
    {
        if (isPlainToken (text))
            tokens.push_back ({ text, false, plainFont.getStringWidthFloat (text) });
        else
            tokens.push_back ({ text, true, keyFont.getStringWidthFloat (text) + chipPadding });
    }

    return tokens;
}

// For example, tokens 30 px and 10 px wide give 30 + 4 + 10 + 4 = 48.
float ShortcutSheet::ListComponent::keysWidth (const juce::String& keysText)
{
    float width = 0.0f;

    for (const auto& token : layoutKeys (keysText))
        width += token.width + tokenGap;

    return width;
}

int ShortcutSheet::ListComponent::getContentHeight() const
{
    int height = 0;
    int headings = 0;
    juce::String current;

    for (const auto& entry : entries)
    {
        // Headings are counted per change of section, as paint draws them. Rows before any section
        // was set have an empty section, equal to `current`'s start, and get no heading.
        if (entry.section != current)
        {
            current = entry.section;
            // The first heading adds 24, and each later one adds 34 (10 gap + 24). For example,
            // two sections with three rows give 24 + 34 + 75 + 4 = 137.
            height += headings++ == 0 ? 24 : 34;
        }

        height += 25;
    }

    return height + 4;
}

int ShortcutSheet::ListComponent::measureKeysColumnWidth() const
{
    float widest = 0.0f;

    for (const auto& entry : entries)
        widest = juce::jmax (widest, keysWidth (entry.keysText));

    // For example, a widest text of 97.3 px rounds up to 98 and is raised to 110.
    return juce::jlimit (110, 240, (int) std::ceil (widest));
}

void ShortcutSheet::ListComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto plainFont = plainKeysFont();
    const auto keyFont = chipFont();
    const auto titleFont = headingFont();
    const auto textFont = descriptionFont();

    float y = 0.0f;
    bool anyHeading = false;
    juce::String current;

    for (const auto& entry : entries)
    {
        if (entry.section != current)
        {
            current = entry.section;

            // The gap goes above each heading except the first, matching the 24/34 split in
            // getContentHeight.
            if (anyHeading)
                y += headingGap;

            anyHeading = true;

            const auto heading = current.toUpperCase();
            // The heading is measured with 2 px of slack, but never wider than the list.
            const auto hw = juce::jmin (w, titleFont.getStringWidthFloat (heading) + 2.0f);
            g.setColour (juce::Colour (palette::textMuted));
            g.setFont (titleFont);
            g.drawText (heading, juce::Rectangle<float> (0.0f, y, hw, headingHeight), juce::Justification::centredLeft, true);

            const auto rest = w - hw;
            const auto gap = juce::jmin (rest, 8.0f);

            // The rule line starts 8 px after the heading and fills the rest of the width. It is
            // skipped when under 1 px would remain.
            if (rest - gap > 1.0f)
            {
                g.setColour (juce::Colour (palette::rule));
                g.fillRect (juce::Rectangle<float> (hw + gap, y + 11.5f, rest - gap, 1.0f));
            }

            y += headingHeight;
        }

        float x = 0.0f;

        for (const auto& token : layoutKeys (entry.keysText))
        {
            if (token.chip)
            {
                // Each chip is a 17 px box starting 3.5 px into the 25 px row.
                const juce::Rectangle<float> chip (x, y + 3.5f, token.width, 17.0f);
                g.setColour (juce::Colour (palette::surface));
                g.fillRoundedRectangle (chip, 4.0f);
                g.setColour (juce::Colour (palette::edge));
                // The outline is inset by half a pixel, so its 1 px stroke lies inside the filled
                // box. jmax keeps a very narrow chip from getting a negative width.
                g.drawRoundedRectangle ({ x + 0.5f, y + 4.0f, juce::jmax (0.0f, token.width - 1.0f), 16.0f }, 4.0f, 1.0f);
                g.setColour (juce::Colour (palette::text));
                g.setFont (keyFont);
                g.drawText (token.text, chip, juce::Justification::centred, false);
            }
            else
            {
                g.setColour (juce::Colour (palette::textMuted));
                g.setFont (plainFont);
                // Plain words get 2 px beyond their measured width, as they are drawn without
                // ellipses.
                g.drawText (token.text, juce::Rectangle<float> (x, y, token.width + 2.0f, rowHeight),
                            juce::Justification::centredLeft, false);
            }

            // This is the same advance keysWidth sums, so measured and drawn widths agree.
            x += token.width + tokenGap;
        }

        // Descriptions start 14 px after the shared keys column, not after each row's own keys.
        const auto descriptionX = (float) keysColumnWidth + 14.0f;
        g.setColour (juce::Colour (palette::text));
        g.setFont (textFont);
        g.drawText (entry.description, juce::Rectangle<float> (descriptionX, y, juce::jmax (0.0f, w - descriptionX), rowHeight),
                    juce::Justification::centredLeft, true);

        y += rowHeight;
    }
}

//==============================================================================
ShortcutSheet::ShortcutSheet()
{
    // This is a starting value only; resized replaces it with the measured width.
    list.keysColumnWidth = 150;
    setWantsKeyboardFocus (true);
    setTitle ("Keyboard shortcuts");
    setDescription ("The plugin's shortcut and gesture guide");
    setTooltip (juce::String::fromUTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes"));

    addAndMakeVisible (viewport);
    // `false`: the viewport does not own the list, which is a member of this sheet.
    viewport.setViewedComponent (&list, false);
    // Only the vertical bar is shown, and it always shows.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);

    auto& bar = viewport.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (palette::textFaint));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colour (palette::clear));
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (palette::clear));
}

ShortcutSheet::~ShortcutSheet()
{
    // The list is not the viewport's to delete; let go of it before either dies.
    viewport.setViewedComponent (nullptr, false);
}

void ShortcutSheet::hide()
{
    // The sheet is hidden before `onClose` runs, so the callback already sees it hidden.
    setVisible (false);

    if (onClose != nullptr)
        onClose();
}

void ShortcutSheet::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the card's own background keep the sheet open. Only the dimmed area around it
    // closes it.
    if (! card.contains (e.getPosition()))
        hide();
}

void ShortcutSheet::paint (juce::Graphics& g)
{
    // The whole sheet is dimmed behind the card.
    g.fillAll (alpha (palette::black, 140));

    const auto cardArea = card.toFloat();
    juce::Path cardPath;
    cardPath.addRoundedRectangle (cardArea, 10.0f);

    // The shadow is cast 8 px downward with a 22 px radius.
    juce::DropShadow (alpha (palette::black, 128), 22, { 0, 8 }).drawForPath (g, cardPath);

    // The gradient runs from a slightly brightened sheet colour at the card's top to ink at its
    // bottom, both nearly opaque.
    g.setGradientFill (juce::ColourGradient (juce::Colour (palette::sheet).brighter (0.05f).withAlpha ((juce::uint8) 251),
                                             cardArea.getCentreX(), cardArea.getY(),
                                             alpha (palette::ink, 251),
                                             cardArea.getCentreX(), cardArea.getBottom(), false));
    g.fillPath (cardPath);

    {
        // The clip is restored when this scope ends, so only the highlight line is limited to the
        // rounded card.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (cardPath);
        g.setColour (alpha (palette::textBright, 14));
        g.fillRect (juce::Rectangle<float> (cardArea.getX() + 6.0f, cardArea.getY() + 0.8f, cardArea.getWidth() - 12.0f, 1.0f));
    }

    g.setColour (juce::Colour (palette::edge));
    g.strokePath (cardPath, juce::PathStrokeType (1.0f));

    const auto cx = cardArea.getX(), cy = cardArea.getY(), cw = cardArea.getWidth(), ch = cardArea.getHeight();
    const auto innerWidth = juce::jmax (0.0f, cw - 44.0f);

    g.setColour (juce::Colour (palette::textMuted));
    g.setFont (glass::makeFont (11.0f, true).withExtraKerningFactor (0.22f));
    // The title sits in the top 40 px of the card (26 px tall from y + 14), which is where resized
    // starts the viewport.
    g.drawText ("KEYBOARD SHORTCUTS",
                juce::Rectangle<float> (cx + 22.0f, cy + 14.0f, innerWidth, juce::jmax (0.0f, juce::jmin (40.0f, ch) - 14.0f)),
                juce::Justification::centredLeft, true);

    // The hint sits in the bottom 32 px, below the viewport, which ends 32 px above the card's
    // bottom.
    const auto hintHeight = juce::jmin (32.0f, ch);
    g.setColour (juce::Colour (palette::textFaint));
    g.setFont (glass::makeFont (9.5f, true).withExtraKerningFactor (0.1f));
    g.drawText ("ESC OR CLICK OUTSIDE TO CLOSE",
                juce::Rectangle<float> (cx + 22.0f, cy + ch - hintHeight, innerWidth, juce::jmax (0.0f, hintHeight - 14.0f)),
                juce::Justification::centredLeft, true);
}

bool ShortcutSheet::keyPressed (const juce::KeyPress& key)
{
    // Escape with a modifier is somebody else's shortcut: let it travel on to the parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        hide();
        return true;
    }

    // Every other key is left for the parent to handle.
    return false;
}

void ShortcutSheet::resized()
{
    const auto contentHeight = list.getContentHeight();
    // The card is the width minus 60, kept within 280..620. In an 800 × 600 sheet that gives 620,
    // and the card's x is (800 − 620) / 2 = 90.
    const auto cw = juce::jlimit (280, 620, getWidth() - 60);
    // The height is content + 72 (40 title, 32 hint), at most 80 % of the sheet, and at least 97,
    // so the viewport still shows one 25 px row. With content 137 in 600 px: max(97, min(480,
    // 209)) = 209.
    const auto ch = juce::jmax (97, juce::jmin ((int) (0.8 * getHeight()), contentHeight + 72));

    card = { (getWidth() - cw) / 2, (getHeight() - ch) / 2, cw, ch };

    const auto viewportWidth = juce::jmax (0, cw - 44);
    // The viewport height ch − 72 leaves exactly the title and hint bands. For a 620 px card its
    // width is 576.
    viewport.setBounds (card.getX() + 22, card.getY() + 40, viewportWidth, ch - 72);

    // The column is measured from the entries held now, so `list.entries` must be filled before
    // layout.
    list.keysColumnWidth = list.measureKeysColumnWidth();
    // The list is as tall as its content, so the viewport scrolls once that exceeds ch − 72. Its
    // width leaves room for the 8 px bar plus 2 px, for example 576 − 10 = 566.
    list.setSize (juce::jmax (50, viewportWidth - scrollBarThickness - 2), contentHeight);
}

void ShortcutSheet::parentSizeChanged()
{
    // The sheet always covers the whole parent. A change of size also triggers resized, which lays
    // the card out again.
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

} // namespace atrium5::ui
