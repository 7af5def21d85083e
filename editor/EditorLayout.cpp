// Where the editor's children go at any window size, and what the editor paints itself: the cached
// glass backdrops, the header title, the harmonics heading with its signal-flow strip, the output
// label, the band status line and the floating band bar's panel.
#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui_kit/glass/GlassDrawing.h"
#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassPalette.h"

namespace glass = atrium5::glass;
namespace palette = atrium5::glass::palette;

namespace
{
// Every length is a design unit of the 1120 x 800 layout times one scale.
float editorScale (int width, int height) noexcept
{
    // Takes the smaller of the height and width ratios so the layout fits both ways, then clamps
    // it to 0.72 to 1.35. A 1400 x 800 window gives min(1.0, 1.25) = 1.0; a 560 x 400 window gives
    // 0.5, which is raised to 0.72.
    return juce::jlimit (0.72f, 1.35f, juce::jmin ((float) height / 800.0f, (float) width / 1120.0f));
}

// Turns design units into whole pixels at scale s, rounding each call on its own. With s = 1.1, R
// (46) is 50.6 and becomes 51. Because each call rounds separately, R (152) + R (14) can differ by
// a pixel from R (166).
struct Units
{
    float s;
    int operator() (float designUnits) const noexcept { return juce::roundToInt (designUnits * s); }
};

// Centres a w by h box in piece, with integer division putting any odd leftover pixel to the right
// and bottom. A box larger than the piece gets a negative offset and spills out evenly. For a
// 28-high slice and h = 24, the box starts 2 px down.
juce::Rectangle<int> centredBox (juce::Rectangle<int> piece, int w, int h) noexcept
{
    return { piece.getX() + (piece.getWidth() - w) / 2, piece.getY() + (piece.getHeight() - h) / 2, w, h };
}

juce::Colour colourOf (juce::uint32 argb, float alpha) { return juce::Colour (argb).withAlpha (alpha); }

// The 20 % lift toward white of the flow strip's node centres.
juce::Colour towardWhite (juce::Colour c, float keep)
{
    // Each channel closes (1 - keep) of its gap to 255: v' = 255 - (255 - v) * keep. With keep
    // 0.8, a channel of 100 becomes 255 - 155 * 0.8 = 131. Alpha is carried over unchanged.
    auto lift = [keep] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) * keep); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

// The glass style for the harmonics row's panel, used when renderHarmonicsBackdrop repaints its
// cached image.
const glass::GlassPanelStyle harmonicsStyle { 0.035f, 0.125f, 0.05f, 0.06f, 0.06f, 0.12f, 0.008f, 0.5f, 0.3f, 0.11f };

// The header's logo and title, shared by paint and by the update chip, which must not cover them.
struct HeaderTitle
{
    // The header inset by a fixed 16 by 9 pixels, unscaled, unlike the R (16) and R (9) margins
    // that resized uses for the header row.
    juce::Rectangle<int> textArea;
    juce::Rectangle<float> logoArea; // empty without a logo
    juce::Font font;
    // start is where the title text begins, room is the width it may use up to the preset box, and
    // textWidth is its measured width with the chosen kerning.
    float start = 0.0f, room = 0.0f, textWidth = 0.0f;

    static constexpr const char* text = "KORVALO";

    // presetBoxX must be the preset box's current x, so resized and paint both build the title
    // from the same bounds.
    HeaderTitle (juce::Rectangle<int> headerArea, float s, int presetBoxX)
        : textArea (headerArea.reduced (16, 9)), font (glass::makeFont (10.0f * s, true))
    {
        // These are float copies of the inset header's edges, from which the logo and text
        // positions are worked out.
        const auto hx = (float) textArea.getX(), hy = (float) textArea.getY();
        const auto hw = (float) textArea.getWidth(), ht = (float) textArea.getHeight();
        start = hx;

        const auto& logo = KorvaloAudioProcessorEditor::loadHeaderLogo();

        // Without a valid image, logoArea stays empty and start stays at the text area's left
        // edge.
        if (logo.isValid())
        {
            // The logo keeps its aspect ratio at a height of no more than 22 px. A 200 x 50 image
            // in a 28 px high area gets lh 22 and lw 88, so the text starts 88 + 14 = 102 px in.
            const auto lh = juce::jmin (ht, 22.0f);
            const auto lw = (float) logo.getWidth() * lh / (float) logo.getHeight();
            logoArea = { hx, hy + ht / 2.0f - lh / 2.0f, lw, lh };
            start = hx + lw + 14.0f;
        }

        // The right limit is the nearer of 12 px before the preset box and the text area's right
        // edge. Room goes negative when the preset box starts left of start + 12; paint then skips
        // the text. With presetBoxX 300, start 118 and hx + hw 1104, room is 288 - 118 = 170.
        room = juce::jmin ((float) presetBoxX - 12.0f, juce::jmax (start, hx + hw)) - start;

        // Wide letter spacing is tried first, and the tighter 0.12 only when the title would not
        // fit. Even then it may still be wider than room.
        font = font.withExtraKerningFactor (0.28f);
        textWidth = font.getStringWidthFloat (text);

        // Tighter letters before the title would have to be cut.
        if (textWidth > room)
        {
            font = font.withExtraKerningFactor (0.12f);
            textWidth = font.getStringWidthFloat (text);
        }
    }

    // Spans the room the title may use at the text area's height. A negative room gives a negative
    // width, so paint checks room first.
    juce::Rectangle<float> titleArea() const
    {
        return { start, (float) textArea.getY(), room, (float) textArea.getHeight() };
    }
};
} // namespace

//==============================================================================
KorvaloAudioProcessorEditor::FloatingBar::FloatingBar()
{
    // Ignoring clicks lets them pass to the band controls laid over the panel. Buffering means the
    // panel is repainted only when the component is resized or repainted, not for every window
    // repaint.
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

// resized grows the bounds by 26 px on each side of bandBarArea, so the panel lands back on the
// bar. A 1092 x 152 bar gives a 1144 x 204 component and a panel at 26, 26, 1092, 152.
void KorvaloAudioProcessorEditor::FloatingBar::paint (juce::Graphics& g)
{
    // The bounds leave 26 px around the panel for its shadow.
    const auto panel = juce::Rectangle<float> (26.0f, 26.0f, (float) juce::jmax (0, getWidth() - 52),
                                               (float) juce::jmax (0, getHeight() - 52));
    constexpr auto corner = 16.0f;

    // The shadow spreads 22 px around the panel and is shifted 9 px down.
    juce::DropShadow (juce::Colour (palette::black).withAlpha ((juce::uint8) 140), 22, { 0, 9 })
        .drawForRectangle (g, panel.toNearestInt());

    g.setColour (juce::Colour (palette::sheet));
    g.fillRoundedRectangle (panel, corner);

    g.setColour (juce::Colour (palette::edge).withAlpha ((juce::uint8) 242));
    // The outline is inset half a pixel so its 1 px stroke falls on whole pixels inside the
    // panel's edge.
    g.drawRoundedRectangle ({ 26.5f, 26.5f, juce::jmax (0.0f, panel.getWidth() - 1.0f), juce::jmax (0.0f, panel.getHeight() - 1.0f) },
                            corner, 1.0f);

    glass::paintTopSheen (g, panel, corner, 0.07f);

    // The saved state undoes the rounded clip when paint returns, and the clip keeps the two rule
    // lines and the noise inside the panel's corners.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path outline;
    outline.addRoundedRectangle (panel, corner);
    g.reduceClipRegion (outline);

    g.setColour (juce::Colour (palette::white).withAlpha ((juce::uint8) 8));
    // 42 is the panel's left edge plus 16, and the width leaves 16 px at each end. This is the
    // faint light rule just under the top edge.
    g.fillRect (juce::Rectangle<float> (42.0f, 28.2f, panel.getWidth() - 32.0f, 1.0f));
    g.setColour (juce::Colour (palette::black).withAlpha ((juce::uint8) 46));
    // panel.getHeight() + 26 is the panel's bottom edge, so this dark rule sits 1.5 px above it.
    g.fillRect (juce::Rectangle<float> (42.0f, panel.getHeight() + 26.0f - 1.5f, panel.getWidth() - 32.0f, 1.0f));

    glass::paintNoise (g, panel, 0.008f);
}

//==============================================================================
void KorvaloAudioProcessorEditor::resized()
{
    // Closing a value entry can end with the editor deleted, so the pointer is checked before
    // anything else is laid out.
    juce::Component::SafePointer<KorvaloAudioProcessorEditor> safeThis (this);

    // A box typed into at the old size would float over the wrong spot.
    display.closeEntry();

    if (safeThis == nullptr)
        return;

    const auto W = getWidth(), H = getHeight();
    // One scale is used for the whole layout; every R call below uses it.
    const Units R { editorScale (W, H) };

    backdrop.resize (W, H);
    // Both overlay layers cover the whole window, so they share the editor's coordinates.
    statusLine.setBounds (0, 0, W, H);
    updateNotice.setBounds (0, 0, W, H);

    // Header row, laid out from the right so that a narrow window squeezes the preset box first.
    headerArea = { 0, 0, W, juce::jmin (H, R (46)) };
    const auto hh = headerArea.getHeight();
    // The row height is the header minus 9-unit margins above and below, and never negative.
    const auto rh = juce::jmax (0, hh - 2 * R (9));
    juce::Rectangle<int> row (R (16), R (9), juce::jmax (0, W - 2 * R (16)), rh);

    // removeFromRight takes no more than the width left, so in a narrow window the preset box
    // shrinks first and then the slices to its right. At 1120 x 800 the buttons and gaps take 438
    // of the 1088 px row, which puts the preset box at x 501.
    optionsButton.setBounds (centredBox (row.removeFromRight (R (30)), R (30), R (24)));
    row.removeFromRight (R (8));
    linkAllButton.setBounds (row.removeFromRight (R (86)));
    row.removeFromRight (R (10));
    redoButton.setBounds (row.removeFromRight (R (62)));
    row.removeFromRight (R (6));
    undoButton.setBounds (row.removeFromRight (R (62)));
    row.removeFromRight (R (14));
    copyButton.setBounds (row.removeFromRight (R (60)));
    row.removeFromRight (R (6));
    slotBButton.setBounds (row.removeFromRight (R (38)));
    row.removeFromRight (R (4));
    slotAButton.setBounds (row.removeFromRight (R (38)));
    row.removeFromRight (R (14));
    presetBox.setBounds (row.removeFromRight (R (165)));

    // The update chip sits left of the preset box, never over the logo or the title's letters.
    {
        // This is built exactly as paint builds it, so the chip's edge and the drawn title agree.
        const HeaderTitle title (headerArea, R.s, presetBox.getX());
        const auto right = presetBox.getX() - R (12);
        // The title is taken to end where its letters stop, or where room stops if that comes
        // sooner. The chip begins 12 units after that point.
        const auto titleEnd = (int) std::ceil (title.start + juce::jmax (0.0f, juce::jmin (title.textWidth, title.room))) + R (12);
        // The chip is at most 110 units wide and ends 12 units before the preset box. With the box
        // at 501 and the title ending at 120, left is max(379, 132, 0) = 379 and the width is 110.
        // If the title reaches the right edge, the width drops to 0.
        const auto left = juce::jmax (right - R (110), titleEnd, 0);
        updateNotice.setChipBounds ({ left, R (9), juce::jmax (0, right - left), rh });
    }

    for (auto* knob : { inDriveKnob.get(), outExciterKnob.get(), lookaheadKnob.get(), mixKnob.get(), outputKnob.get() })
        if (knob != nullptr)
            knob->setScale ((float) R (100) / 100.0f);

    // Output row along the bottom edge.
    const auto oh = juce::jmin (H - hh, R (48));
    outputRowArea = { 0, H - oh, W, oh };
    juce::Rectangle<int> outputRow (R (16), H - oh + R (5), juce::jmax (0, W - 2 * R (16)), juce::jmax (0, oh - 2 * R (5)));

    // The slice is removed even without the knob, so the mix and lookahead pieces keep their
    // places.
    if (outputKnob != nullptr)
        outputKnob->setBounds (outputRow.removeFromRight (R (180)));
    else
        outputRow.removeFromRight (R (180));

    outputRow.removeFromRight (R (10));
    const auto mixPiece = outputRow.removeFromRight (R (180));
    // After the output knob, a 10-unit gap and the mix knob on the right, and the lookahead knob
    // on the left, whatever is left becomes the label area.
    const auto lookaheadPiece = outputRow.removeFromLeft (R (240));

    if (mixKnob != nullptr)
        mixKnob->setBounds (mixPiece);

    if (lookaheadKnob != nullptr)
        lookaheadKnob->setBounds (lookaheadPiece);

    // The label area is the leftover strip with 26 units taken off each side. paint draws "OUTPUT
    // STAGE" there only when it is wider than 150 px.
    outputLabelArea = { outputRow.getX() + R (26), outputRow.getY(), juce::jmax (0, outputRow.getWidth() - 2 * R (26)),
                        outputRow.getHeight() };

    // Harmonics row above it; the display takes what is left.
    auto m = H - hh - oh;
    const auto hr = juce::jmin (m, R (134));
    m -= hr;
    harmonicsArea = { 0, hh + m, W, hr };

    juce::Rectangle<int> controls (R (16), hh + m + R (7), juce::jmax (0, W - 2 * R (16)), juce::jmax (0, hr - 2 * R (7)));
    // The strip left at the top is where paint draws "HARMONICS ENGINE" and the status text.
    controls.removeFromTop (R (19)); // heading strip

    // The controls are placed left to right, with the output exciter on the right. At scale 1 they
    // leave 1088 - 698 = 390 px between them.
    const auto inDrivePiece = controls.removeFromLeft (R (146));
    controls.removeFromLeft (R (16));
    const auto modePiece = controls.removeFromLeft (R (172));
    controls.removeFromLeft (R (14));
    const auto osPiece = controls.removeFromLeft (R (128));
    controls.removeFromLeft (R (14));
    const auto compPiece = controls.removeFromLeft (R (62));
    const auto outExciterPiece = controls.removeFromRight (R (146));

    if (inDriveKnob != nullptr)
        inDriveKnob->setBounds (inDrivePiece);

    if (harmModeSelector != nullptr)
        harmModeSelector->setBounds (centredBox (modePiece, R (172), R (48)));

    if (osSelector != nullptr)
        osSelector->setBounds (centredBox (osPiece, R (128), R (48)));

    compButton.setBounds (centredBox (compPiece, R (62), R (28)));

    if (outExciterKnob != nullptr)
        outExciterKnob->setBounds (outExciterPiece);

    // What is left between the controls, less 26 units each side, becomes the signal-flow strip:
    // 338 px wide at scale 1.
    flowArea = { controls.getX() + R (26), controls.getY(), juce::jmax (0, controls.getWidth() - 2 * R (26)),
                 juce::jmax (0, controls.getHeight()) };
    // The row's size may have changed, so the cached backdrop is rebuilt on the next paint.
    harmonicsBackdropDirty = true;

    // The plot leaves room for the meters at its sides and the band bar over its foot.
    display.plotMarginLeft = R (52);
    display.plotMarginRight = R (52);
    // The bottom margin is the band bar's 152 units plus 14, so the plot ends 6 units above the
    // bar, which sits 8 units above the display's foot.
    display.plotMarginBottom = R (152) + R (14);
    // The margins feed the display's cached background, so that is marked for redrawing too.
    display.backgroundDirty = true;
    display.repaint();
    display.setBounds (0, hh, W, m);

    // The meters start 8 units below the header and end 20 units above the band bar. At scale 1
    // with m = 572, they are 384 px tall.
    const auto meterHeight = m - R (36) - R (152);
    inputMeter.setBounds (R (8), hh + R (8), R (36), meterHeight);
    outputMeter.setBounds (W - R (36) - R (8), hh + R (8), R (36), meterHeight);

    bandBarArea = { R (14), hh + m - R (152) - R (8), W - 2 * R (14), R (152) };

    // The panel's shadow needs room beyond the bar itself.
    floatingBar.setBounds (bandBarArea.getX() - 26, bandBarArea.getY() - 26, juce::jmax (0, bandBarArea.getWidth() + 52),
                           juce::jmax (0, bandBarArea.getHeight() + 52));

    // Only the selected band's strip is placed; an index outside 0 to 5, such as none selected,
    // leaves every strip where it was.
    layoutBandBar (selectedBand);
}

void KorvaloAudioProcessorEditor::layoutBandBar (int band)
{
    // Rejects band indices outside the six strips and an empty bar area, which happens before the
    // first resized call.
    if (band < 0 || band >= 6 || bandBarArea.getWidth() <= 0 || bandBarArea.getHeight() <= 0)
        return;

    const Units R { editorScale (getWidth(), getHeight()) };
    auto& strip = bandStrips[band];

    const auto inner = bandBarArea.reduced (R (20), R (7));

    // First row: the status line at the left, ON / SOLO / MUTE at the right.
    auto body = inner;
    auto firstRow = body.removeFromTop (R (22));
    const auto h1 = firstRow.getHeight();
    // The status line takes the first row left of the 205-unit button block; paintBandStatusLine
    // draws into it.
    bandStatusArea = { inner.getX(), inner.getY(), inner.getWidth() - R (205), h1 };

    auto buttons = firstRow.removeFromRight (R (205));
    buttons = { buttons.getX(), inner.getY() + R (1), buttons.getWidth(), juce::jmax (0, h1 - 2 * R (1)) };

    // From the right: MUTE, SOLO and ON, which take 178 of the 205 units. The unused 27 stay at
    // the block's left.
    const auto mutePiece = buttons.removeFromRight (R (58));
    buttons.removeFromRight (R (6));
    const auto soloPiece = buttons.removeFromRight (R (58));
    buttons.removeFromRight (R (6));
    const auto onPiece = buttons.removeFromRight (R (50));

    if (strip.muteButton != nullptr)
        strip.muteButton->setBounds (mutePiece);

    if (strip.soloButton != nullptr)
        strip.soloButton->setBounds (soloPiece);

    if (strip.onButton != nullptr)
        strip.onButton->setBounds (onPiece);

    // Body: DETECT and MODE share a column at the right, the eight knobs the rest.
    body.removeFromTop (R (2));
    // A 150-unit column is split in half, DETECT on the left and MODE on the right, each inset by
    // 5 by 2 units.
    const auto column = body.removeFromRight (R (150));
    const auto half = column.getWidth() / 2;

    if (strip.detectSelector != nullptr)
        strip.detectSelector->setBounds (column.withWidth (half).reduced (R (5), R (2)));

    if (strip.modeSelector != nullptr)
        strip.modeSelector->setBounds (column.withTrimmedLeft (half).reduced (R (5), R (2)));

    // Each knob is an eighth of the body, capped at 116 units, and the eight are centred. At 1120
    // x 800 the body is 902 px wide, so k = 112 and the first knob starts 3 px in.
    const auto k = juce::jmin (body.getWidth() / 8, R (116));
    auto x = inner.getX() + (body.getWidth() - 8 * k) / 2;

    for (auto* knob : { strip.thresholdKnob.get(), strip.ratioKnob.get(), strip.kneeKnob.get(), strip.attackKnob.get(),
                        strip.releaseKnob.get(), strip.makeupKnob.get(), strip.rangeKnob.get(), strip.detHpfKnob.get() })
    {
        if (knob != nullptr)
        {
            knob->setBounds (x, body.getY(), k, body.getHeight());
            knob->setScale ((float) R (100) / 100.0f);
        }

        // x advances even for a missing knob, so the others keep their slots.
        x += k;
    }
}

//==============================================================================
void KorvaloAudioProcessorEditor::renderHarmonicsBackdrop (juce::Graphics&)
{
    // The scale is the physical pixel scale recorded by paint, so the image has one pixel per
    // device pixel: a 1120 x 134 row at 2x becomes 2240 x 268. Each size is at least 1 px.
    const auto ps = harmonicsBackdropScale;
    const auto w = (float) harmonicsArea.getWidth(), h = (float) harmonicsArea.getHeight();
    const auto pw = juce::jmax (1, juce::roundToInt (w * ps)), ph = juce::jmax (1, juce::roundToInt (h * ps));

    // Every pixel is painted below, so a reused or fresh image needs no clearing.
    if (harmonicsBackdrop.isNull() || harmonicsBackdrop.getWidth() != pw || harmonicsBackdrop.getHeight() != ph
        || harmonicsBackdrop.getFormat() != juce::Image::RGB)
        harmonicsBackdrop = juce::Image (juce::Image::RGB, pw, ph, false, juce::NativeImageType());

    juce::Graphics g (harmonicsBackdrop);
    // The transform lets the drawing below work in logical units, whatever the device scale.
    g.addTransform (juce::AffineTransform::scale (ps));

    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);
    // The image has no alpha, so an opaque ink base goes under the translucent glass.
    g.setColour (juce::Colour (palette::ink));
    g.fillRect (area);

    // The tint comes from the accent transition's target, not its current colour, so the cache is
    // not redrawn for each step of a fade.
    glass::paintGlassPanel (g, area, glass::warmAccent (juce::Colour (accentTransition.target)), harmonicsStyle, 1.0f);
    glass::paintTopSheen (g, area, 0.0f, 0.07f);

    g.setColour (juce::Colour (palette::white).withAlpha ((juce::uint8) 8));
    g.fillRect (juce::Rectangle<float> (10.0f, 2.2f, w - 20.0f, 1.0f));
    g.setColour (colourOf (palette::black, 0.18f));
    g.fillRect (juce::Rectangle<float> (10.0f, h - 1.5f, w - 20.0f, 1.0f));

    // paint rebuilds the image again only after resized, a scale change or something else sets the
    // flag.
    harmonicsBackdropDirty = false;
}

std::array<float, 5> KorvaloAudioProcessorEditor::flowStripAlphas (float glow) noexcept
{
    // The alphas are, in order, for the wide line, the thin line, the node halos, the node cores
    // and the accent labels, each linear in glow. At glow 0 they are 0.05, 0.22, 0.1, 0.45 and
    // 0.52; at glow 1 they are 0.14, 0.62, 0.26, 0.95 and 0.82.
    return { 0.09f * glow + 0.05f, 0.4f * glow + 0.22f, 0.16f * glow + 0.1f, 0.5f * glow + 0.45f, 0.3f * glow + 0.52f };
}

KorvaloAudioProcessorEditor::FlowStripGeometry KorvaloAudioProcessorEditor::flowStripGeometry() const noexcept
{
    const auto s = editorScale (getWidth(), getHeight());
    const auto flow = flowArea.toFloat();
    // The line sits a fixed 6 px below the flow area's centre; the two values after it scale with
    // the window.
    const auto lineY = flow.getY() + flow.getHeight() / 2.0f + 6.0f;
    return { lineY, lineY - 15.0f * s, 13.0f * s };
}

void KorvaloAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto s = editorScale (W, getHeight());

    // When the physical pixel scale changes, for example when the window moves to another display,
    // the backdrop is marked for a rebuild at the new resolution. The scale is never taken below
    // 1.
    const auto ps = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    if (! juce::approximatelyEqual (ps, harmonicsBackdropScale))
    {
        harmonicsBackdropScale = ps;
        harmonicsBackdropDirty = true;
    }

    if (harmonicsBackdropDirty && harmonicsArea.getWidth() >= 1 && harmonicsArea.getHeight() >= 1)
        renderHarmonicsBackdrop (g);

    // The groups match applyEntranceAnimation: 0 is the header, 1 the display and meters, 2 the
    // band bar, 3 the harmonics and output rows.
    const auto a0 = entrance.groupAlpha (0), o0 = entrance.groupOffset (0);
    const auto a3 = entrance.groupAlpha (3), o3 = entrance.groupOffset (3);
    const auto progress = entrance.progress();

    // Until the backdrop has faded in, the plain window colour lies under it.
    if (progress < EntranceAnimation::windowColourBelow)
        g.fillAll (juce::Colour (0xff050608));

    // The backdrop fades itself in using the entrance progress.
    backdrop.paint (g, progress);

    // Header: logo and title.
    {
        juce::Graphics::ScopedSaveState state (g);
        // The header's drawing moves with its group's entrance offset, like the header controls.
        g.addTransform (juce::AffineTransform::translation (0.0f, o0));

        const HeaderTitle title (headerArea, s, presetBox.getX());

        // An image drawn scaled is cut to the clip through an edge table of the whole clip, even where
        // the repainted areas (a meter, a readout) lie nowhere near it.
        if (! title.logoArea.isEmpty() && g.clipRegionIntersects (title.logoArea.getSmallestIntegerContainer().expanded (1)))
        {
            // Opacity applies to the image only and is reset so later colour fills are not faded
            // twice.
            g.setOpacity (a0);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (loadHeaderLogo(), title.logoArea, juce::RectanglePlacement::centred);
            g.setOpacity (1.0f);
        }

        // Room is zero or negative when the preset box crowds the title out.
        if (title.room > 0.0f)
        {
            g.setColour (juce::Colour (palette::textMuted).withMultipliedAlpha (a0));
            g.setFont (title.font);
            g.drawText (HeaderTitle::text, title.titleArea(), juce::Justification::centredLeft, false);
        }
    }

    g.setColour (colourOf (palette::edge, 0.7f * a0));
    g.fillRect (0, headerArea.getBottom(), W, 1);

    // The look-and-feel's first accent, which it also gives the caret.
    const auto accent = editorLookAndFeel.findColour (juce::CaretComponent::caretColourId);

    // Harmonics row.
    if (harmonicsArea.getWidth() >= 1 && harmonicsArea.getHeight() >= 1)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (0.0f, o3));

        const auto row = harmonicsArea.toFloat();

        // The cached image is drawn at 1 / scale so its pixels meet the device pixels one to one.
        // It is skipped when this repaint's clip misses the row.
        if (harmonicsBackdrop.isValid() && g.clipRegionIntersects (harmonicsArea.expanded (1)))
        {
            g.setOpacity (a3);
            g.drawImageTransformed (harmonicsBackdrop, juce::AffineTransform::scale (1.0f / harmonicsBackdropScale)
                                                           .translated (row.getX(), row.getY()));
            g.setOpacity (1.0f);
        }

        g.setColour (colourOf (palette::edge, 0.7f * a3));
        g.fillRect (juce::Rectangle<float> (0.0f, row.getY(), (float) W, 1.0f));
        g.setColour (accent.withAlpha (0.08f * a3));
        g.fillRect (juce::Rectangle<float> (0.0f, row.getY() + 1.0f, (float) W, 1.0f));

        // The heading sits 16 px in and 8 px down, at most 20 px high. The heading and the status
        // text share it, one aligned left and one right.
        const juce::Rectangle<float> heading (row.getX() + 16.0f, row.getY() + 8.0f, juce::jmax (0.0f, row.getWidth() - 32.0f),
                                              juce::jmin (20.0f, juce::jmax (0.0f, row.getHeight() - 16.0f)));

        g.setColour (accent.withMultipliedAlpha (a3));
        g.setFont (glass::makeFont (12.0f * s, true).withExtraKerningFactor (0.22f));
        g.drawText ("HARMONICS ENGINE", heading, juce::Justification::centredLeft, true);

        g.setColour (juce::Colour (palette::textFaint).withMultipliedAlpha (a3));
        g.setFont (glass::makeFont (10.0f * s, true).withExtraKerningFactor (0.16f));
        g.drawText (harmonicsStatusText, heading, juce::Justification::centredRight, true);

        // Signal flow: IN, the six compressing bands, their sum, OUT; it glows with the work done.
        if (flowArea.getWidth() > 150 && ! flowArea.isEmpty())
        {
            const auto flow = flowArea.toFloat();
            const auto fx = flow.getX(), fw = flow.getWidth();
            const auto geometry = flowStripGeometry();
            const auto cy = geometry.lineY;
            // The nodes are IN, the bands at 42 %, SUM at 72 % and OUT, with the end nodes 2 px
            // inside the area.
            const float nodes[] = { fx + 2.0f, fx + 0.42f * fw, fx + 0.72f * fw, fx + fw - 2.0f };
            const auto alphas = flowStripAlphas (flowGlow);

            g.setColour (accent.withAlpha (alphas[0] * a3));
            // A wide faint stroke under a thin brighter one gives the line a glow.
            g.drawLine (nodes[0], cy, nodes[3], cy, 3.0f);
            g.setColour (accent.withAlpha (alphas[1] * a3));
            g.drawLine (nodes[0], cy, nodes[3], cy, 1.0f);

            // The node cores are the accent moved 20 % of the way to white.
            const auto core = towardWhite (accent, 0.8f);

            for (auto x : nodes)
            {
                g.setColour (accent.withAlpha (alphas[2] * a3));
                g.fillEllipse (x - 4.5f, cy - 4.5f, 9.0f, 9.0f);
                g.setColour (core.withAlpha (alphas[3] * a3));
                g.fillEllipse (x - 2.0f, cy - 2.0f, 4.0f, 4.0f);
            }

            g.setFont (glass::makeFont (9.5f * s, true).withExtraKerningFactor (0.18f));
            const auto labelHeight = geometry.labelHeight;
            const auto labelCentreY = geometry.labelCentreY;
            // Each label is a box of the given width centred on its node at the label height.
            auto label = [&] (const char* text, float centreX, float width)
            {
                g.drawText (text, juce::Rectangle<float> (width, labelHeight).withCentre ({ centreX, labelCentreY }),
                            juce::Justification::centred, false);
            };

            g.setColour (accent.withAlpha (alphas[4] * a3));
            label ("6 BANDS COMPRESS", nodes[1], 170.0f * s);
            label ("SUM", nodes[2], 60.0f * s);

            g.setColour (juce::Colour (palette::textMuted).withMultipliedAlpha (a3));
            // IN and OUT are nudged inward so their text stays over the strip's ends.
            label ("IN", nodes[0] + 4.0f, 30.0f * s);
            label ("OUT", nodes[3] - 5.0f, 30.0f * s);
        }
    }

    // Output row.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (0.0f, o3));

        // A dark rule with a faint light rule under it marks the row's top.
        const auto rowY = (float) outputRowArea.getY();
        g.setColour (colourOf (palette::edge, 0.7f * a3));
        g.fillRect (juce::Rectangle<float> (0.0f, rowY, (float) W, 1.0f));
        g.setColour (colourOf (palette::white, 0.05f * a3));
        g.fillRect (juce::Rectangle<float> (0.0f, rowY + 1.0f, (float) W, 1.0f));

        if (outputLabelArea.getWidth() > 150 && ! outputLabelArea.isEmpty())
        {
            const auto area = outputLabelArea.toFloat();
            // The caption box is up to 124 units wide and 13 tall, centred in the label area.
            const auto tw = juce::jmin (area.getWidth(), 124.0f * s), th = 13.0f * s;
            const juce::Rectangle<float> box (area.getX() + (area.getWidth() - tw) / 2.0f,
                                              area.getY() + (area.getHeight() - th) / 2.0f, tw, th);

            g.setColour (juce::Colour (palette::textMuted).withMultipliedAlpha (a3));
            g.setFont (glass::makeFont (9.0f * s, true).withExtraKerningFactor (0.2f));
            g.drawText ("OUTPUT STAGE", box, juce::Justification::centred, true);

            const auto cy = area.getCentreY();
            g.setColour (colourOf (palette::edge, 0.9f * a3));
            // The rules run from each end of the label area to 10 px short of the caption.
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (area.getX(), cy - 0.5f, box.getX() - 10.0f, cy + 0.5f));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (box.getRight() + 10.0f, cy - 0.5f, area.getRight(), cy + 0.5f));

            g.setColour (accent.withAlpha (0.35f * a3));
            // The dots sit with their left and right edges on the label area's ends.
            g.fillEllipse (area.getX() + 1.5f - 1.5f, cy - 1.5f, 3.0f, 3.0f);
            g.fillEllipse (area.getRight() - 1.5f - 1.5f, cy - 1.5f, 3.0f, 3.0f);
        }
    }
}

// The layer sits over the whole window but lets every click through to the controls below.
KorvaloAudioProcessorEditor::StatusLineLayer::StatusLineLayer (KorvaloAudioProcessorEditor& owner) : editor (owner)
{
    setInterceptsMouseClicks (false, false);
}

void KorvaloAudioProcessorEditor::StatusLineLayer::paint (juce::Graphics& g)
{
    // The layer covers the whole window, so it shares the editor's coordinates.
    editor.paintBandStatusLine (g);
}

void KorvaloAudioProcessorEditor::paintBandStatusLine (juce::Graphics& g)
{
    // A negative selectedBand means no strip is shown, so there is no line to draw.
    if (selectedBand < 0 || bandStatusArea.getWidth() < 1 || bandStatusArea.getHeight() < 1)
        return;

    const auto a2 = entrance.groupAlpha (2), o2 = entrance.groupOffset (2);

    // The layer is asked to paint for every repaint of the window; most never reach the line.
    if (! g.clipRegionIntersects (bandStatusArea.toFloat().translated (0.0f, o2).getSmallestIntegerContainer()))
        return;

    // The line follows the accent's current colour as it fades, unlike the backdrop, which uses
    // the target.
    g.setColour (accentTransition.currentColour().withMultipliedAlpha (a2));
    g.setFont (glass::makeFont (11.0f, true).withExtraKerningFactor (0.06f));
    g.drawText (bandStatusText, bandStatusArea.toFloat().translated (0.0f, o2), juce::Justification::centredLeft, true);
}

//==============================================================================
void KorvaloAudioProcessorEditor::applyEntranceAnimation()
{
    const auto a0 = entrance.groupAlpha (0), o0 = entrance.groupOffset (0);
    const auto a1 = entrance.groupAlpha (1), o1 = entrance.groupOffset (1);
    const auto a2 = entrance.groupAlpha (2), o2 = entrance.groupOffset (2);
    const auto a3 = entrance.groupAlpha (3), o3 = entrance.groupOffset (3);

    for (auto* c : std::initializer_list<juce::Component*> { &presetBox, &slotAButton, &slotBButton, &copyButton, &undoButton,
                                                              &redoButton, &linkAllButton, &optionsButton })
        applyFadeAndOffset (c, a0, o0);

    // The display fades its own drawing with the reveal level; it only rises.
    display.setTransform (o1 == 0.0f ? juce::AffineTransform() : juce::AffineTransform::translation (0.0f, o1));
    applyFadeAndOffset (&inputMeter, a1, o1);
    applyFadeAndOffset (&outputMeter, a1, o1);

    // Every strip's controls follow the bar's group, including those of strips not shown.
    applyFadeAndOffset (&floatingBar, a2, o2);

    for (auto& strip : bandStrips)
        for (auto* c : std::initializer_list<juce::Component*> {
                 strip.thresholdKnob.get(), strip.ratioKnob.get(), strip.kneeKnob.get(), strip.attackKnob.get(),
                 strip.releaseKnob.get(), strip.makeupKnob.get(), strip.rangeKnob.get(), strip.detHpfKnob.get(),
                 strip.detectSelector.get(), strip.modeSelector.get(), strip.onButton.get(), strip.soloButton.get(),
                 strip.muteButton.get() })
            applyFadeAndOffset (c, a2, o2);

    // The harmonics and output row controls share group 3 with the rows paint draws.
    for (auto* c : std::initializer_list<juce::Component*> { inDriveKnob.get(), outExciterKnob.get(), harmModeSelector.get(),
                                                              osSelector.get(), &compButton, lookaheadKnob.get(),
                                                              mixKnob.get(), outputKnob.get() })
        applyFadeAndOffset (c, a3, o3);

    display.setRevealLevel (entrance.progress());
}

void KorvaloAudioProcessorEditor::applyFadeAndOffset (juce::Component* component, float alpha, float offset)
{
    if (component == nullptr)
        return;

    // Quantises to 1/255 steps, so alphas that round alike store the same value. For example,
    // 0.501 becomes 128 / 255.
    const auto level = juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));

    // setAlpha notifies the component only when the stored level changes.
    component->setAlpha ((float) level / 255.0f);
    // A zero offset gives the identity transform, so a component at rest has no transform.
    component->setTransform (offset == 0.0f ? juce::AffineTransform() : juce::AffineTransform::translation (0.0f, offset));
}
