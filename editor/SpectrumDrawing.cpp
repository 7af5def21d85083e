// Drawing of the spectrum display: the cached glass background, the two spectra, the band columns
// (gain bars, thresholds, labels, chips) and the crossover handles.
#include "editor/SpectrumCrossoverDisplay.h"

#include "editor/EditorAnimations.h"
#include "processor/PluginProcessor.h"
#include "ui_kit/glass/GlassDrawing.h"
#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassPalette.h"

#include <cmath>

namespace palette = atrium5::glass::palette;

namespace
{
// The 20 Hz to 20 kHz span is a factor of 1000, which is why xOf divides by log(1000). For
// example, 632 Hz gives log(31.6) / log(1000) ≈ 0.5, so it lands halfway across the plot.
constexpr float lowestHz = 20.0f;
constexpr float highestHz = 20000.0f;
// The dB axis runs linearly from -60 at the plot's bottom to +6 at its top, a range of 66 dB. With
// a plot 132 px tall, 0 dB maps to 132 - 60/66 × 132 = 12 px from the top.
constexpr float bottomDb = -60.0f;
constexpr float topDb = 6.0f;

// How far a trace's pixels reach beyond its points: half the widest stroke (the 4 px glow), its
// joins and the anti-aliased pixel beyond.
constexpr float traceReach = 4.0f;

// Gain changes beyond this draw the tallest bar, 0.4 of the plot height.
constexpr float fullBarDb = 24.0f;

// Replaces the colour's alpha with the given one rather than scaling it.
juce::Colour colourAt (juce::uint32 argb, float alpha) { return juce::Colour (argb).withAlpha (alpha); }

// Multiplies the saturation by the given factor and caps it at 1, so an already vivid colour
// cannot overflow.
juce::Colour saturatedBy (juce::Colour c, float factor)
{
    return c.withSaturation (juce::jmin (1.0f, c.getSaturation() * factor));
}

// Values of 1000 Hz and above are shown in kHz with two decimals, so 2500 becomes "2.50 kHz".
// Lower values are truncated to whole Hz, so 199.9 becomes "199 Hz".
juce::String crossoverText (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 2) + " kHz";

    return juce::String ((int) hz) + " Hz";
}
} // namespace

//==============================================================================
juce::Rectangle<float> SpectrumCrossoverDisplay::plotBounds() const
{
    // Each margin is subtracted with a floor of 0, so the width is never negative. The plot starts
    // at y = 0 and leaves the bottom margin plus the 18 label rows below it. For example, a 400 ×
    // 200 display with margins 10 (left), 30 (right) and 0 (bottom) gives a plot 360 wide and 182
    // tall.
    const auto w = juce::jmax (0, juce::jmax (0, getWidth() - plotMarginLeft) - plotMarginRight);
    const auto h = juce::jmax (0, getHeight() - (plotMarginBottom + frequencyLabelHeight));
    return { (float) plotMarginLeft, 0.0f, (float) w, (float) h };
}

float SpectrumCrossoverDisplay::xOf (float hz) const
{
    const auto plot = plotBounds();
    // Frequencies outside 20..20000 are clamped first, so out-of-range crossovers pin to the
    // plot's edges instead of leaving it.
    return plot.getX() + plot.getWidth() * std::log (juce::jlimit (lowestHz, highestHz, hz) / lowestHz) / std::log (1000.0f);
}

float SpectrumCrossoverDisplay::yOfDb (float db) const
{
    return yOfDb (db, plotBounds().getHeight());
}

float SpectrumCrossoverDisplay::yOfDb (float db, float plotHeight) noexcept
{
    // The dB value is clamped before mapping, so levels under -60 sit on the bottom row and levels
    // over +6 on the top row. A plot height of 0 maps every level to 0.
    return plotHeight - (juce::jlimit (bottomDb, topDb, db) - bottomDb) / (topDb - bottomDb) * plotHeight;
}

std::pair<float, float> SpectrumCrossoverDisplay::bandEdges (int band) const
{
    // Band 0 starts at 20 Hz and band 5 ends at 20 kHz. The other edges read crossover slots band
    // - 1 and band. Each edge is clamped on its own, so the two are not ordered against each other
    // here.
    const auto lo = band <= 0 ? lowestHz : rawValue (band - 1);
    const auto hi = band >= 5 ? highestHz : rawValue (band);
    return { juce::jlimit (lowestHz, highestHz, lo), juce::jlimit (lowestHz, highestHz, hi) };
}

juce::Rectangle<float> SpectrumCrossoverDisplay::chipBounds (int band, bool isMute) const
{
    const auto [lo, hi] = bandEdges (band);
    const auto cx = (xOf (lo) + xOf (hi)) * 0.5f;
    // The solo chip sits just left of the band's centre and the mute chip 21 px further right,
    // both 18 × 15 at y = 26. With a centre at 100, solo spans 80.5..98.5 and mute spans
    // 101.5..119.5, leaving a 3 px gap between them.
    return { cx - 19.5f + (isMute ? 21.0f : 0.0f), 26.0f, 18.0f, 15.0f };
}

// Convenience overload that builds the curve into a fresh path.
juce::Path SpectrumCrossoverDisplay::buildTracePath (const SpectrumTrace& trace, juce::Rectangle<float> plot) const
{
    juce::Path path;
    buildTracePath (trace, plot, path);
    return path;
}

void SpectrumCrossoverDisplay::buildTracePath (const SpectrumTrace& trace, juce::Rectangle<float> plot, juce::Path& path) const
{
    // Points are spaced evenly over the plot's width, point i at x + i × width / 191. The bands
    // themselves are logarithmically spaced, so even spacing matches the logarithmic frequency
    // axis.
    constexpr auto last = SpectrumTrace::numBands - 1;
    const auto h = plot.getHeight();
    const auto point = [&] (int i)
    {
        return juce::Point<float> (plot.getX() + (float) i * plot.getWidth() / (float) last, yOfDb (trace.bandsDb[i], h));
    };

    // Quadratic segments through the midpoints: smooth, and never beyond the band values.
    path.clear();
    // Reserves room for every segment up front, so building into a reused path does not need to
    // grow it partway through.
    path.preallocateSpace (7 * SpectrumTrace::numBands + 16);
    path.startNewSubPath (point (0));

    // Each segment uses point i as its control and ends at the midpoint between i and i + 1. The
    // curve therefore starts at point 0, passes through the midpoints, and a final straight line
    // reaches point 191.
    for (int i = 1; i < last; ++i)
    {
        const auto control = point (i);
        const auto next = point (i + 1);
        path.quadraticTo (control, (control + next) * 0.5f);
    }

    path.lineTo (point (last));
}

juce::Range<float> SpectrumCrossoverDisplay::traceChangeRows (TraceLevels from, TraceLevels to, juce::Rectangle<float> plot) const
{
    constexpr auto n = SpectrumTrace::numBands;

    const auto h = plot.getHeight();

    // Movement is judged in pixel rows, not in dB. A level that changes only below -60 (for
    // example -70 to -80) clamps to the same row and does not count as moved.
    bool moved[n];

    for (int i = 0; i < n; ++i)
        moved[i] = yOfDb (from.pre[i], h) != yOfDb (to.pre[i], h) || yOfDb (from.post[i], h) != yOfDb (to.post[i], h);

    // The piece of a curve around point i (from the midpoint before it to the one after it, or from
    // an end point) depends on points i - 1 to i + 1 alone and never leaves the range of their
    // levels. Below both curves the fill is the same, and above both there is none.
    auto top = h + traceReach, bottom = -traceReach;

    for (int i = 0; i < n; ++i)
    {
        // At the two ends the neighbourhood is clipped to the points that exist, so point 0 only
        // looks at points 0 and 1.
        const auto first = juce::jmax (0, i - 1), last = juce::jmin (n - 1, i + 1);

        if (! (moved[first] || moved[i] || moved[last]))
            continue;

        for (int j = first; j <= last; ++j)
        {
            // Both the old and the new levels of both curves are included, so the rows cover
            // erasing the old pixels as well as drawing the new ones.
            for (const auto db : { from.pre[j], to.pre[j], from.post[j], to.post[j] })
            {
                const auto y = yOfDb (db, h);
                top = juce::jmin (top, y - traceReach);
                bottom = juce::jmax (bottom, y + traceReach);
            }
        }
    }

    // top starts below the plot and bottom above it, so when no point moved they never cross and
    // the range comes back empty. For example, with h = 132 and one point rising from -30 dB (y =
    // 72) to -20 dB (y = 52) among flat -30 neighbours, the result is rows 48..76.
    return top < bottom ? juce::Range<float> (top, bottom) : juce::Range<float>();
}

//==============================================================================
void SpectrumCrossoverDisplay::setAccentColour (juce::uint32 colour, bool crossFade)
{
    // The early exit needs both an unchanged colour and an existing image. Otherwise the colour is
    // stored even at zero size, so the first render uses it.
    if (colour == accentColour && background.isValid())
        return;

    accentColour = colour;

    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The current image becomes previousBackground. The former previous buffer takes its place and
    // is repainted by renderBackground, which reuses it when the size matches. A fade of 0 starts
    // the new image fully transparent over the old one.
    if (crossFade && background.isValid())
    {
        std::swap (background, previousBackground);
        backgroundFade = 0.0f;
    }
    else
    {
        // Without a cross-fade, paint draws only the new image and ignores previousBackground.
        backgroundFade = 1.0f;
    }

    backgroundDirty = true;
    repaint();
}

void SpectrumCrossoverDisplay::setRevealLevel (float level)
{
    // Only changes larger than 0.002 restart the frame count of the repaint policy, so tiny jitter
    // does not keep it awake. The value is stored either way.
    level = juce::jlimit (0.0f, 1.0f, level);

    if (std::abs (level - revealLevel) > 0.002f)
        framesSinceChange = 0;

    revealLevel = level;
}

void SpectrumCrossoverDisplay::setFillColours()
{
    // The top of the fill is mixed 28 % of the way along the hue toward the spectrum colour. The
    // bottom colour stays fixed.
    fillTopColour = atrium5::glass::mixAlongHue (juce::Colour (0xff32475f), juce::Colour (spectrumColour), 0.28f).getARGB();
    fillBottomColour = 0xff141c28;
}

//==============================================================================
void SpectrumCrossoverDisplay::ensureBackground (juce::Graphics& g)
{
    // The scale is never taken below 1. When it changes, the cached image is re-rendered and the
    // previous one is dropped along with any cross-fade, so images rendered at two different
    // scales are never blended.
    const auto s = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    if (! juce::approximatelyEqual (s, renderScale))
    {
        renderScale = s;
        backgroundDirty = true;
        previousBackground = {};
        backgroundFade = 1.0f;
    }

    // Rendering happens lazily in paint, only when marked dirty and only at a non-zero size. Until
    // then background stays invalid and paint fills with ink instead.
    if (backgroundDirty && getWidth() > 0 && getHeight() > 0)
    {
        renderBackground (background, accentColour);
        backgroundDirty = false;
    }
}

void SpectrumCrossoverDisplay::renderBackground (juce::Image& image, juce::uint32 accent)
{
    using namespace atrium5::glass;

    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    // The image is sized in physical pixels and is at least 1 × 1. A 400 × 200 display at scale 2
    // gets an 800 × 400 image.
    const auto pw = juce::jmax (1, juce::roundToInt (W * renderScale));
    const auto ph = juce::jmax (1, juce::roundToInt (H * renderScale));

    // Everything is painted over, so a reused or new image need not be cleared.
    if (! image.isValid() || image.getWidth() != pw || image.getHeight() != ph
        || image.getFormat() != juce::Image::RGB)
        image = juce::Image (juce::Image::RGB, pw, ph, false, juce::NativeImageType());

    juce::Graphics g (image);
    // The scale transform lets every drawing call below use component coordinates while filling
    // the physical-pixel image.
    g.addTransform (juce::AffineTransform::scale (renderScale));

    const auto plot = plotBounds();
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, W, H);

    // A vertical gradient runs from a slightly brighter ink at the top to plain ink at the plot's
    // bottom edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (palette::ink).brighter (0.045f), W * 0.5f, 0.0f,
                                             juce::Colour (palette::ink), W * 0.5f, plot.getHeight(), false));
    g.fillRect (area);

    // The selection is clamped to 0..5, so an out-of-range selectedBand still places the panel's
    // glow on a real band.
    const auto [selLo, selHi] = bandEdges (juce::jlimit (0, 5, selectedBand));
    GlassPanelStyle style;
    style.wash = 0.03f;
    style.glow = 0.15f;
    style.tintGlow = 0.05f;
    style.tintHueShift = 0.06f;
    style.floorGlow = 0.085f;
    style.vignette = 0.0f;
    style.grain = 0.0f;
    // The glow's x position is the selected band's centre as a fraction of the width, kept within
    // 0.08..0.92. A centre at 200 px in a 400 px display gives 0.5. Because of this, the cached
    // image depends on the selection and the crossovers as well as the accent.
    style.glowX = juce::jlimit (0.08f, 0.92f, (xOf (selLo) + xOf (selHi)) * 0.5f / juce::jmax (W, 1.0f));
    style.glowY = 0.3f;
    style.hotSpot = 0.11f;
    paintGlassPanel (g, area, warmAccent (juce::Colour (accent)), style, 1.0f);

    // Band glows rise from the top of each band's column.
    static constexpr float strengths[6] = { 0.034f, 0.036f, 0.058f, 0.052f, 0.050f, 0.048f };
    static constexpr float lifts[6] = { 0.05f, 0.05f, 0.30f, 0.22f, 0.18f, 0.14f };

    for (int i = 0; i < 6; ++i)
    {
        const auto [lo, hi] = bandEdges (i);
        const auto xL = xOf (lo);
        const auto w = xOf (hi) - xL;
        const auto cx = xL + w * 0.5f;
        const auto s = strengths[i];

        const auto a = warmAccent (juce::Colour (bandAccentColours[i]));
        const auto b = saturatedBy (a, 1.4f);
        const auto c = b.interpolatedWith (a.brighter (0.35f), 0.35f);
        const auto d = c.brighter (lifts[i]);
        const auto e = glassTint (a, d);
        // The glow radius is the larger of 55 % of the plot height and 1.05 band widths. The
        // gradient is radial, centred on the band's top centre, and fades out completely at that
        // radius.
        const auto r = juce::jmax (0.55f * plot.getHeight(), 1.05f * w);

        // The filled rectangle reaches 18 % of the band width beyond each edge, clipped to the
        // display, and is as tall as the radius allows.
        const auto x0 = juce::jmax (0.0f, xL - 0.18f * w);
        const auto x1 = juce::jmin (W, xL + 1.18f * w);
        const auto y1 = juce::jmin (H, r);

        // Skips any band whose rectangle came out negative, for example when crossed crossovers
        // give the band a negative width.
        if (x1 - x0 < 0.0f || y1 < 0.0f || r <= 0.0f)
            continue;

        juce::ColourGradient glow (d.withAlpha (s), cx, 0.0f, e.withAlpha (0.0f), cx + r, 0.0f, true);
        glow.addColour (0.35, d.interpolatedWith (e, 0.45f).withAlpha (0.55f * s));
        glow.addColour (0.7, e.withAlpha (0.14f * s));
        glow.addColour (0.85, e.withAlpha (0.05f * s));
        g.setGradientFill (glow);
        g.fillRect (juce::Rectangle<float> (x0, 0.0f, x1 - x0, y1));
    }

    g.setFont (makeFont (9.0f, false).withExtraKerningFactor (0.04f));

    // A grid rule every 12 dB. Each rule's y is truncated to a whole row, so the 1 px line stays
    // sharp. Its label sits 12 px above the rule, right-aligned 12 px inside the plot's right
    // edge.
    for (const auto db : { 0, -12, -24, -36, -48 })
    {
        const auto y = yOfDb ((float) db);

        // With no plot width the rules are skipped, but the dB labels are still drawn.
        if (plot.getWidth() > 0.0f)
        {
            g.setColour (juce::Colour (palette::rule));
            g.fillRect (juce::Rectangle<float> (plot.getX(), (float) (int) y, plot.getWidth(), 1.0f));
        }

        g.setColour (juce::Colour (palette::textFaint));
        g.drawText (juce::String (db), juce::Rectangle<float> (plot.getRight() - 38.0f, y - 12.0f, 26.0f, 10.0f),
                    juce::Justification::centredRight, true);
    }

    // Frequency labels go just under the plot in the textFaint colour left set by the loop above.
    // Values of 1000 and up use integer kHz with a "k", so 2000 becomes "2k".
    for (const auto hz : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        const auto x = (int) xOf ((float) hz);
        const auto text = hz < 1000 ? juce::String (hz) : juce::String (hz / 1000) + "k";
        g.drawText (text, juce::Rectangle<float> ((float) x - 18.0f, (float) (int) plot.getHeight() + 3.0f, 36.0f, 12.0f),
                    juce::Justification::centred, true);
    }

    // The vignette and noise go on last, so they also tint the labels.
    paintVignette (g, area, 0.14f);
    paintNoise (g, area, 0.008f);
}

//==============================================================================
void SpectrumCrossoverDisplay::paint (juce::Graphics& g)
{
    ensureBackground (g);

    // The reveal level scales the background, the traces, the bars and the labels of this paint.
    const auto op = revealLevel;
    const auto toComponent = juce::AffineTransform::scale (1.0f / renderScale);
    const auto plot = plotBounds();

    // With no rendered image (at zero size) the display is plain ink.
    if (! background.isValid())
    {
        g.fillAll (juce::Colour (palette::ink));
    }
    else if (backgroundFade < 1.0f && previousBackground.isValid())
    {
        // While the reveal is low, ink goes down first so the translucent images blend over the
        // window colour. The old image is drawn at the reveal opacity and the new one on top at
        // the reveal times the eased fade.
        if (op < EntranceAnimation::windowColourBelow)
            g.fillAll (juce::Colour (palette::ink));

        g.setOpacity (op);
        g.drawImageTransformed (previousBackground, toComponent);
        g.setOpacity (op * atrium5::glass::easeOutCubic (backgroundFade));
        g.drawImageTransformed (background, toComponent);
        g.setOpacity (1.0f);
    }
    else if (op < EntranceAnimation::windowColourBelow)
    {
        g.fillAll (juce::Colour (palette::ink));
        g.setOpacity (op);
        g.drawImageTransformed (background, toComponent);
        g.setOpacity (1.0f);
    }
    else
    {
        g.drawImageTransformed (background, toComponent);
    }

    {
        // Traces are clipped to their own area. When a repaint's clip misses it entirely, they are
        // skipped, so their outlines are not rebuilt either.
        juce::Graphics::ScopedSaveState traceClip (g);
        g.reduceClipRegion (traceArea (plot));

        if (! g.getInternalContext().isClipEmpty())
            paintTraces (g, plot, op);
    }

    // Most repaints cover a strip of the display (a meter beside the plot, the readout rows): what
    // lies wholly outside them is not drawn, so its outlines are not even built.
    for (int i = 0; i < 6; ++i)
        if (g.clipRegionIntersects (bandArea (i, plot)))
            paintBand (g, i, plot, op);

    // Crossovers are drawn after the bands, so handles and frequency text sit on top of band
    // columns and labels.
    for (int k = 0; k < 5; ++k)
        if (g.clipRegionIntersects (crossoverArea (k, plot)))
            paintCrossover (g, k);
}

juce::Rectangle<int> SpectrumCrossoverDisplay::bandArea (int band, juce::Rectangle<float> plot) const
{
    // The column with its strokes, the readout box (84 wide for a lift) over its centre and the
    // threshold's value, which can sit up to 18 above the plot's top.
    const auto [lo, hi] = bandEdges (band);
    const auto xL = xOf (lo), xR = xOf (hi);
    const auto cx = (xL + xR) * 0.5f;
    // The area spans at least 42 px each side of the centre plus 3 px of slack, from 20 px above
    // the plot's top to 4 px below its bottom. For a 30 px band centred at 100: left is min(85,
    // 58) - 3 = 55 and right is max(115, 142) + 3 = 145.
    const auto left = juce::jmin (xL, cx - 42.0f) - 3.0f;
    const auto right = juce::jmax (xR, cx + 42.0f) + 3.0f;
    return juce::Rectangle<float>::leftTopRightBottom (left, -20.0f, right, plot.getHeight() + 4.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> SpectrumCrossoverDisplay::crossoverArea (int crossover, juce::Rectangle<float> plot) const
{
    // The line, the handle and the frequency text, which is the widest.
    const auto x = xOf (rawValue (crossover));
    // 37 px each side covers the 70 px wide frequency text centred on the line, plus a pixel of
    // stroke.
    return juce::Rectangle<float>::leftTopRightBottom (x - 37.0f, -2.0f, x + 37.0f, plot.getHeight() + 3.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> SpectrumCrossoverDisplay::traceArea (juce::Rectangle<float> plot) const
{
    // No trace reaches further beyond the plot; a clip of this one rectangle spares each fill the
    // intersection with the meters' areas of a repaint.
    return plot.expanded (traceReach).getSmallestIntegerContainer();
}

void SpectrumCrossoverDisplay::paintTraces (juce::Graphics& g, juce::Rectangle<float> plot, float op)
{
    // The physical scale is passed so the strokes are flattened at device resolution. plotBuilds
    // counts only the paints that rebuilt the outlines.
    if (updateTraceOutlines (plot, g.getInternalContext().getPhysicalPixelScaleFactor()))
        ++plotBuilds;

    fillTraces (g, plot, op);
}

bool SpectrumCrossoverDisplay::updateTraceOutlines (juce::Rectangle<float> plot, float scale)
{
    // The outlines of the three strokes are kept while the traces, the plot and the pixel scale stay
    // as they are: a frame that repaints only a gain bar then fills them without stroking again.
    // Graphics::strokePath does no more than this stroke-then-fill, so the pixels are the same.
    auto same = juce::approximatelyEqual (scale, strokeScale) && plot == strokePlot;

    // Stops at the first band that differs. The comparison is exact, so any change in a level
    // triggers a rebuild.
    for (int i = 0; i < SpectrumTrace::numBands && same; ++i)
        same = preSpectrum.bandsDb[i] == strokePreDb[i] && postSpectrum.bandsDb[i] == strokePostDb[i];

    if (! same)
    {
        // The inputs are recorded before building, so the next call compares against exactly what
        // these outlines were made from.
        strokeScale = scale;
        strokePlot = plot;
        std::copy (std::begin (preSpectrum.bandsDb), std::end (preSpectrum.bandsDb), std::begin (strokePreDb));
        std::copy (std::begin (postSpectrum.bandsDb), std::end (postSpectrum.bandsDb), std::begin (strokePostDb));

        buildTracePath (preSpectrum, plot, prePath);
        // The PRE curve gets a single 1 px line with butt ends. POST gets a 4 px glow and a 1.2 px
        // line with the default ends.
        juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
            .createStrokedPath (preStroke, prePath, {}, scale);

        buildTracePath (postSpectrum, plot, postPath);
        juce::PathStrokeType (4.0f, juce::PathStrokeType::curved).createStrokedPath (postGlowStroke, postPath, {}, scale);
        juce::PathStrokeType (1.2f, juce::PathStrokeType::curved).createStrokedPath (postLineStroke, postPath, {}, scale);

        // The fill is the POST curve closed down to the plot's two bottom corners, so it covers
        // everything under the curve.
        buildTracePath (postSpectrum, plot, fillPath);
        fillPath.lineTo (plot.getRight(), plot.getHeight());
        fillPath.lineTo (plot.getX(), plot.getHeight());
        fillPath.closeSubPath();
    }

    // Returns true only when the outlines were rebuilt on this call.
    return ! same;
}

void SpectrumCrossoverDisplay::fillTraces (juce::Graphics& g, juce::Rectangle<float> plot, float op)
{
    // Drawing order: the PRE outline first, then the POST fill, glow and line. POST therefore
    // covers PRE wherever they overlap.
    g.setColour (colourAt (palette::textMuted, 0.32f));
    g.fillPath (preStroke);

    const auto midX = plot.getX() + plot.getWidth() * 0.5f;
    // The gradient starts at 30 % of the plot height, so anything above that row gets the top
    // colour unchanged.
    g.setGradientFill (juce::ColourGradient (colourAt (fillTopColour, 0.6f * op), midX, 0.3f * plot.getHeight(),
                                             colourAt (fillBottomColour, 0.2f * op), midX, plot.getHeight(), false));
    g.fillPath (fillPath);

    g.setColour (colourAt (spectrumColour, 0.1f * op));
    g.fillPath (postGlowStroke);
    g.setColour (colourAt (spectrumColour, 0.55f * op));
    g.fillPath (postLineStroke);
}

void SpectrumCrossoverDisplay::paintBand (juce::Graphics& g, int i, juce::Rectangle<float> plot, float op)
{
    using atrium5::glass::makeFont;

    const auto C = juce::Colour (bandAccentColours[i]);
    const auto selected = i == selectedBand;
    // Switch parameters count as on above 0.5.
    const auto on = rawValue (onSlot (i)) > 0.5f;
    const auto [lo, hi] = bandEdges (i);
    const auto xL = xOf (lo);
    const auto xR = xOf (hi);
    const auto w = xR - xL;
    const auto cx = (xL + xR) * 0.5f;
    const auto h = plot.getHeight();

    // The hover tint is only drawn on bands that are not selected.
    if (! selected && hoverKind == DisplayTarget::band && hoverIndex == i)
    {
        g.setColour (C.withAlpha (0.035f));
        g.fillRect (juce::Rectangle<float> (xL, 0.0f, w, h));
    }

    // Positive gain is reduction and hangs from the plot's top; negative is lift and rises from
    // the bottom. The size is capped at 24 dB, which maps to 0.4 of the height. With h = 200, a 6
    // dB reduction gives 20 px; a 30 dB lift is capped to 80 px.
    const auto gain = gainReadoutDb[i];
    const auto lift = gain < 0.0f;
    const auto hgt = juce::jmin (fullBarDb, std::abs (gain)) * h * 0.4f / fullBarDb;

    // Bars under 0.75 px are skipped, and their readout pill with them.
    if (hgt > 0.75f)
    {
        const auto root = lift ? h : 0.0f;
        const auto tip = lift ? h - hgt : hgt;

        const auto base = saturatedBy (C, 1.4f);
        const auto mid = base.interpolatedWith (C.brighter (0.35f), 0.35f);
        const auto top = mid.brighter (0.22f);

        // The fill is bright at the root and fades toward the tip.
        juce::ColourGradient fill (top.withAlpha (0.44f * op), cx, root, mid.withAlpha (0.05f * op), cx, tip, false);
        fill.addColour (0.5, mid.withAlpha (0.22f * op));
        g.setGradientFill (fill);
        g.fillRect (juce::Rectangle<float> (xL, lift ? h - hgt : 0.0f, w, hgt));

        g.setColour (C.withAlpha (0.2f * op));
        // The tip is drawn as a soft 4.5 px line under a crisp 1.2 px line.
        g.drawLine (xL, tip, xR, tip, 4.5f);
        g.setColour (C.brighter (0.4f).withAlpha (0.95f * op));
        g.drawLine (xL, tip, xR, tip, 1.2f);

        // The readout appears only above 0.55 dB. Its text box is 84 px wide for a lift (80 px
        // pill) or 48 px for a reduction (38 px pill); the 84 px case is what bandArea's 42 px
        // half-width allows for.
        if (std::abs (gain) > 0.55f)
        {
            const auto bw = lift ? 84.0f : 48.0f;
            const auto pillWidth = lift ? 80.0f : 38.0f;
            const auto bx = cx - bw * 0.5f;

            g.setColour (colourAt (palette::ink, 0.45f * op));
            g.fillRoundedRectangle (bx + (bw - pillWidth) * 0.5f, readoutPillTop, pillWidth, readoutPillHeight, 3.0f);

            g.setFont (makeFont (11.0f, true));
            g.setColour (C.brighter (0.3f).withAlpha (0.92f * op));
            g.drawText (gainReadoutText[i], juce::Rectangle<float> (bx, readoutPillTop + 0.5f, bw, readoutPillHeight - 1.0f),
                        juce::Justification::centred, true);
        }
    }

    const auto threshold = rawValue (thresholdSlot (i));
    const auto ty = yOfDb (threshold);
    const auto active = (hoverKind == DisplayTarget::threshold && hoverIndex == i)
                     || (dragKind == DisplayTarget::threshold && dragIndex == i);

    // The threshold line is inset 6 px from both band edges. Its alpha is 0.95 when hovered or
    // dragged, 0.55 when the band is on and 0.25 when it is off.
    g.setColour (C.withAlpha (active ? 0.95f : on ? 0.55f : 0.25f));
    g.drawLine (xL + 6.0f, ty, xR - 6.0f, ty, active ? 2.2f : 1.4f);

    if (active)
    {
        g.setFont (makeFont (10.0f, true));
        g.setColour (juce::Colour (palette::textBright));
        // The threshold value is shown with one decimal, 18 px above its line.
        g.drawText (juce::String (threshold, 1) + " dB", juce::Rectangle<float> (cx - 32.0f, ty - 18.0f, 64.0f, 14.0f),
                    juce::Justification::centred, true);
    }

    g.setFont (makeFont (9.5f, true).withExtraKerningFactor (0.08f));
    g.setColour (selected ? C.brighter (0.2f) : juce::Colour (palette::textMuted));
    // Band labels read B1 to B6 and are brightened only for the selected band.
    g.drawText ("B" + juce::String (i + 1), juce::Rectangle<float> (cx - 15.0f, 8.0f, 30.0f, 12.0f),
                juce::Justification::centred, true);

    drawChip (g, i, false);
    drawChip (g, i, true);

    // Bands with their switch off get a COMP OFF note at the readout's height.
    if (! on)
    {
        g.setFont (makeFont (9.0f, true).withExtraKerningFactor (0.1f));
        g.setColour (juce::Colour (palette::textFaint));
        g.drawText ("COMP OFF", juce::Rectangle<float> (cx - 30.0f, 47.0f, 60.0f, 10.0f), juce::Justification::centred, true);
    }
}

void SpectrumCrossoverDisplay::drawChip (juce::Graphics& g, int i, bool isMute)
{
    const auto rect = chipBounds (i, isMute);
    // The chip's lit state comes from the band's mute or solo slot, depending on isMute.
    const auto stateOn = rawValue (isMute ? muteSlot (i) : soloSlot (i)) > 0.5f;
    const auto hovered = hoverKind == (isMute ? DisplayTarget::muteChip : DisplayTarget::soloChip) && hoverIndex == i;
    juce::Colour textColour;

    // A lit chip is a solid fill with ink text: the band's accent for solo, the muted text colour
    // for mute.
    if (stateOn)
    {
        g.setColour (isMute ? juce::Colour (palette::textMuted) : juce::Colour (bandAccentColours[i]));
        g.fillRoundedRectangle (rect, 3.0f);
        textColour = juce::Colour (palette::ink);
    }
    else
    {
        // An unlit chip is drawn on the surface colour at 191/255 alpha, or fully opaque while
        // hovered, with a cached outline around it.
        g.setColour (juce::Colour (palette::surface).withAlpha ((juce::uint8) (hovered ? 255 : 191)));
        g.fillRoundedRectangle (rect, 3.0f);
        g.setColour (juce::Colour (palette::edge));
        // Two cached outlines per band, solo at the even index and mute at the odd, which gives 12
        // for the 6 bands.
        g.fillPath (chipOutlines[i * 2 + (isMute ? 1 : 0)].at (rect, 3.0f, g.getInternalContext().getPhysicalPixelScaleFactor()));
        textColour = juce::Colour (hovered ? palette::textBright : palette::textMuted);
    }

    g.setColour (textColour);
    g.setFont (atrium5::glass::makeFont (8.5f, true).withExtraKerningFactor (0.0f));
    g.drawText (isMute ? "M" : "S", rect, juce::Justification::centred, true);
}

void SpectrumCrossoverDisplay::paintCrossover (juce::Graphics& g, int k)
{
    // The crossover position comes from raw slot k, and xOf clamps it to the plot.
    const auto hz = rawValue (k);
    const auto x = xOf (hz);
    const auto h = plotBounds().getHeight();
    const auto active = (hoverKind == DisplayTarget::crossover && hoverIndex == k)
                     || (dragKind == DisplayTarget::crossover && dragIndex == k);

    if (active)
    {
        g.setColour (juce::Colour (palette::accent).withAlpha ((juce::uint8) 230));
        g.drawLine (x, 0.0f, x, h, 1.8f);
    }
    else
    {
        g.setColour (juce::Colour (palette::edge).brighter (0.25f));
        g.drawLine (x, 0.0f, x, h, 1.1f);
    }

    // The handle's dot sits at y = 8: 7 px across when hovered or dragged, 5 px otherwise.
    const auto diameter = active ? 7.0f : 5.0f;
    g.setColour (active ? juce::Colour (0xffff7d57) : juce::Colour (palette::textMuted));
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre ({ x, 8.0f }));

    if (active)
    {
        g.setFont (atrium5::glass::makeFont (10.0f, true));
        g.setColour (juce::Colour (palette::textBright));
        // The frequency readout is drawn under the handle, 15 px from the top, and only while it
        // is active.
        g.drawText (crossoverText (hz), juce::Rectangle<float> (x - 35.0f, 15.0f, 70.0f, 14.0f),
                    juce::Justification::centred, true);
    }
}
