// The peak/RMS meter: frame-based ballistics (fast attack, slower release, held peak) and its drawing.
#include "ui_kit/glass/FlatMeter.h"

#include "ui_kit/glass/GlassDrawing.h"
#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassPalette.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace atrium5::glass
{

namespace
{
    constexpr float floorDb = -100.0f;
    constexpr float peakAttack = 0.85f;
    constexpr float peakRelease = 0.24f;
    constexpr float rmsAttack = 0.5f;
    constexpr float rmsRelease = 0.14f;
    constexpr float holdFallPerTick = 0.7f;
    constexpr float neverPainted = 1.0e9f;
    constexpr float tintShare = 0.25f;
    constexpr float fillCorner = 2.0f;
    constexpr float holdThickness = 1.6f;

    /** One NaN or infinity would stay in the shown levels for good (it never decays), so a level
        that is not a number is taken as silence. */
    float usableLevel (float level) { return std::isfinite (level) ? level : floorDb; }

    float approach (float shown, float target, float rising, float falling)
    {
        return shown + (target - shown) * (target > shown ? rising : falling);
    }
}

FlatMeter::FlatMeter (juce::String labelIn) : label (std::move (labelIn))
{
    setTitle (label + " level meter");
    setDescription ("Peak and RMS level in dB");
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void FlatMeter::tick()
{
    peakShown = approach (peakShown, usableLevel (peakTarget), peakAttack, peakRelease);
    rmsShown = approach (rmsShown, usableLevel (rmsTarget), rmsAttack, rmsRelease);

    if (holdLevel <= peakShown)
    {
        holdLevel = peakShown;
        holdTicks = holdTicksAfterPeak;
    }
    else if (holdTicks > 0)
    {
        --holdTicks;
    }
    else
    {
        holdLevel = juce::jmax (holdLevel - holdFallPerTick, peakShown);
    }

    const auto area = changedArea();

    if (! area.isEmpty())
    {
        paintedPeak = peakShown;
        paintedRms = rmsShown;
        paintedHold = holdLevel;

        for (const auto& rows : area)
            repaint (rows);
    }
}

void FlatMeter::setColour (juce::Colour colour)
{
    showScale = true;

    barColour = mixAlongHue (juce::Colour (baseBarColour), colour, tintShare);
    repaint();
}

FlatMeter::BarGeometry FlatMeter::barGeometry() const noexcept
{
    const auto h = (float) getHeight();
    const auto c = juce::jmin (juce::jmax (0.0f, h), 16.0f);
    const auto remaining = juce::jmax (0.0f, h - c);
    const auto v = juce::jmin (remaining, 14.0f);
    return { c, c + 4.0f, juce::jmax (0.0f, remaining - v - 8.0f), h - v, v };
}

juce::String FlatMeter::heldText (float level)
{
    return level <= -90.0f ? juce::String ("-inf") : juce::String (level, 1);
}

const juce::String& FlatMeter::heldTextOf (float level) const
{
    juce::uint32 bits;
    std::memcpy (&bits, &level, sizeof (bits));

    for (int i = 0; i < 2; ++i)
    {
        if (heldTexts[i].levelBits == bits)
        {
            olderHeldText = 1 - i;
            return heldTexts[i].text;
        }
    }

    auto& slot = heldTexts[olderHeldText];
    slot = { bits, heldText (level) };
    olderHeldText = 1 - olderHeldText;
    return slot.text;
}

juce::RectangleList<int> FlatMeter::changedArea() const
{
    // A move within a physical pixel is not worth a repaint of the window beneath: the edge it
    // shifts is the bar's anti-aliased top row. What decides is the pixel row an edge falls on,
    // whether a bar's fill is drawn at all, and the text. The caption never changes here.
    if (paintedPeak >= neverPainted)
        return getLocalBounds();

    const auto geometry = barGeometry();
    const auto y0 = geometry.top, barHeight = geometry.height;
    const auto row = [&] (float level) { return juce::roundToInt (levelTop (level, y0, barHeight) * paintScale); };
    const auto filled = [&] (float level) { return y0 + barHeight - levelTop (level, y0, barHeight) > 1.0f; };

    const auto barMoved = [&] (float now, float painted)
    { return row (now) != row (painted) || filled (now) != filled (painted); };

    const auto heldNow = heldTextOf (holdLevel);
    const auto textChanged = heldNow != heldTextOf (paintedHold);

    if (! (barMoved (peakShown, paintedPeak) || barMoved (rmsShown, paintedRms) || row (holdLevel) != row (paintedHold) || textChanged))
        return {};

    // Once it repaints, the meter shows all the levels as they are now: every edge that moved at
    // all, within its pixel row too, is repainted with the rows around it.
    juce::RectangleList<int> area;
    const auto addRows = [&] (float top, float bottom)
    { area.add (juce::Rectangle<float>::leftTopRightBottom (0.0f, top, (float) getWidth(), bottom).getSmallestIntegerContainer()); };

    // A fill's gradient spans the whole bar, so a bar whose top moves changes only the rows from
    // just above the higher top to below the lower top's rounded corners. That takes in the whole of
    // a fill too short for corners of full size, whose foot is rounded as well, and of one that
    // comes or goes.
    for (const auto [now, painted] : { std::pair (peakShown, paintedPeak), std::pair (rmsShown, paintedRms) })
    {
        if (now != painted)
        {
            const auto a = levelTop (now, y0, barHeight), b = levelTop (painted, y0, barHeight);
            addRows (juce::jmin (a, b) - 1.0f, juce::jmax (a, b) + 2.0f * fillCorner + 1.0f);
        }
    }

    if (holdLevel != paintedHold)
    {
        for (const auto level : { holdLevel, paintedHold })
        {
            const auto y = levelTop (level, y0, barHeight);
            addRows (y - holdThickness / 2.0f - 1.0f, y + holdThickness / 2.0f + 1.0f);
        }
    }

    if (textChanged)
        addRows (geometry.valueTop, geometry.valueTop + geometry.valueHeight);

    area.clipTo (getLocalBounds());
    return area;
}

float FlatMeter::levelTop (float level, float barTop, float barHeight) const noexcept
{
    const auto v = juce::jlimit (rangeMin, rangeMax, level);
    return barTop + barHeight - (v - rangeMin) / (rangeMax - rangeMin) * barHeight;
}

void FlatMeter::paint (juce::Graphics& g)
{
    paintScale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto w = (float) getWidth();
    const auto geometry = barGeometry();
    const auto c = geometry.captionHeight, y0 = geometry.top, barHeight = geometry.height;
    const auto valueY = geometry.valueTop, v = geometry.valueHeight;
    const auto tw = juce::jmax (0.0f, w - 4.0f);
    // Texts outside the repainted rows are not laid out at all; their ink stays within a pixel or
    // two of their boxes.
    const auto mayShow = [&g] (juce::Rectangle<float> box)
    { return g.clipRegionIntersects (box.expanded (2.0f).getSmallestIntegerContainer()); };

    if (mayShow ({ 2.0f, 0.0f, tw, c }))
    {
        g.setColour (juce::Colour (palette::textMuted));
        g.setFont (makeFont (9.5f, true).withExtraKerningFactor (0.12f));
        g.drawText (label, juce::Rectangle<float> (2.0f, 0.0f, tw, c), juce::Justification::centred, true);
    }

    if (mayShow ({ 2.0f, valueY, tw, v }))
    {
        g.setColour (juce::Colour (palette::textFaint));
        g.setFont (makeFont (10.0f, false));
        g.drawText (heldTextOf (holdLevel), juce::Rectangle<float> (2.0f, valueY, tw, v), juce::Justification::centred, true);
    }

    // Floored at 0: below about 2.6 pixels of text width the formula turns negative.
    const auto pw = juce::jmax (0.0f, juce::jmin (tw, tw * 0.58f - 1.5f));
    const auto gap = juce::jmin (tw - pw, 3.0f);
    const auto rw = tw - pw - gap;
    const auto rmsX = pw + 2.0f + gap;
    const auto barsRight = rmsX + rw;

    const auto drawBar = [&] (float x, float width, float level, juce::Colour topColour, juce::Colour bottomColour)
    {
        const juce::Rectangle<float> trackArea (x, y0, width, barHeight);
        g.setColour (juce::Colour (palette::track));
        g.fillRoundedRectangle (trackArea, 2.5f);

        const auto top = levelTop (level, y0, barHeight);
        const auto fillHeight = y0 + barHeight - top;

        if (fillHeight > 1.0f)
        {
            g.setGradientFill (juce::ColourGradient (topColour, x, y0, bottomColour, x, y0 + barHeight, false));
            g.fillRoundedRectangle ({ x + 1.0f, top, juce::jmax (0.0f, width - 2.0f), fillHeight }, fillCorner);
        }
    };

    drawBar (2.0f, pw, peakShown, barColour.withAlpha ((juce::uint8) 255), juce::Colour (palette::meterLow));
    drawBar (rmsX, rw, rmsShown, barColour.withAlpha ((juce::uint8) 140),
             juce::Colour (palette::meterLow).withAlpha ((juce::uint8) 166));

    if (showScale)
    {
        const auto span = rw + pw + gap;
        g.setColour (juce::Colour (palette::rule));

        for (const auto level : { -12.0f, -24.0f, -48.0f })
            g.fillRect (juce::Rectangle<float> (2.0f, levelTop (level, y0, barHeight) - 0.5f, span, 1.0f));

        const juce::Rectangle<float> rect { 0.5f, y0 - 1.0f, juce::jmax (0.0f, span + 3.0f), juce::jmax (0.0f, barHeight + 2.0f) };
        g.setColour (juce::Colour (palette::edge).withAlpha ((juce::uint8) 178));
        g.fillPath (outline.at (rect, 3.5f, g.getInternalContext().getPhysicalPixelScaleFactor()));
    }

    const auto holdTop = levelTop (holdLevel, y0, barHeight);
    g.setColour (juce::Colour (palette::meterHold).withAlpha ((juce::uint8) 242));
    g.drawLine (2.0f, holdTop, barsRight, holdTop, holdThickness);
}

} // namespace atrium5::glass
