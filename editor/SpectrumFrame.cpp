// The display's share of the editor's frame tick: spectrum analysis, gain readouts, the background's
// cross-fade and rebuild timing, and the repaint policy that keeps a still display from repainting.
#include "editor/SpectrumCrossoverDisplay.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// Readouts rise quickly and settle slowly, so a short reduction can still be read.
constexpr float readoutRise = 0.45f;
constexpr float readoutFall = 0.12f;
constexpr float readoutMoveDb = 0.01f;

constexpr float backgroundFadeMs = 280.0f;

// Crossover changes re-render the background at most once per this many frames.
constexpr int rebuildFrames = 12;

constexpr float watchedTolerance = 1.0e-6f;
constexpr float activityThresholdDb = 0.05f;
constexpr float activityDecay = 0.9f;

juce::String readoutText (float reductionDb, int tenths)
{
    if (tenths == 0)
        return "0.0";

    if (reductionDb < 0.0f)
        return "+" + juce::String ((double) -reductionDb, 1, false) + " LIFT";

    return juce::String ((double) -reductionDb, 1, false);
}
} // namespace

void SpectrumCrossoverDisplay::advanceFrame (float dtMs)
{
    updateOpacity();

    analyseSpectra();

    if (audioStalled)
    {
        analyseSilence (preSpectrum, dtMs);
        analyseSilence (postSpectrum, dtMs);
    }

    auto readoutsMoved = false;

    for (int j = 0; j < 6; ++j)
    {
        // Stalled audio reads as no gain change, as silence leaves a band at rest.
        auto target = audioStalled ? 0.0f : -processorRef.engine.meters.bandGainDb[j].load();

        // A reading that is no number would stick in the smoothing for good.
        if (! std::isfinite (target))
            target = 0.0f;

        const auto current = gainReadoutDb[j];
        const auto next = current + (target - current) * (target > current ? readoutRise : readoutFall);

        if (std::abs (next - current) > readoutMoveDb)
            readoutsMoved = true;

        gainReadoutDb[j] = next;

        // Ties go to even, as the default rounding mode does.
        const auto tenths = (int) std::nearbyint (next * 10.0f);

        if (tenths != gainReadoutTenths[j])
        {
            gainReadoutTenths[j] = tenths;
            gainReadoutText[j] = readoutText (next, tenths);
        }
    }

    if (backgroundFade < 1.0f)
        backgroundFade = juce::jmin (1.0f, backgroundFade + dtMs / backgroundFadeMs);

    if (juce::isPositiveAndBelow (openEntryIndex, 5) && entries[openEntryIndex] != nullptr
        && ! entries[openEntryIndex]->isEditing())
    {
        juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
        auto& entry = *entries[openEntryIndex];
        entry.getCoalescer().endGesture();

        if (safeThis == nullptr)
            return;

        entry.setVisible (false);

        if (safeThis == nullptr)
            return;

        openEntryIndex = -1;
    }

    if (backgroundRebuildPending && background.isValid())
    {
        if (++rebuildCountdown >= rebuildFrames)
        {
            backgroundRebuildPending = false;
            backgroundDirty = true;
            rebuildCountdown = 0;
        }
    }
    else
    {
        rebuildCountdown = 0;
    }

    if (wheelGestureActive && ! coalescer.isGestureOpen())
    {
        wheelGestureActive = false;

        if (background.isValid())
        {
            backgroundRebuildPending = false;
            rebuildCountdown = 0;
            backgroundDirty = true;
            repaint();
        }
    }

    auto valuesChanged = false;

    for (int i = 0; i < numWatchedValues; ++i)
    {
        const auto value = rawValue (i);

        if (std::abs (value - watchedValues[i]) > watchedTolerance)
            valuesChanged = true;

        watchedValues[i] = value;
    }

    if (valuesChanged || std::abs (spectrumActivity) > activityThresholdDb || readoutsMoved || backgroundFade < 1.0f
        || backgroundRebuildPending || backgroundDirty || dragKind != DisplayTarget::none || hoverKind != DisplayTarget::none)
        framesSinceChange = 0;

    spectrumActivity *= activityDecay;
    framesSinceChange = juce::jmin (framesSinceChange, repaintFramesAfterChange) + 1;

    if (framesSinceChange <= repaintFramesAfterChange)
    {
        repaintWhatChanged (valuesChanged);
        periodicCounter = 0;
    }
    else if (++periodicCounter >= periodicRepaintFrames)
    {
        periodicCounter = 0;
        repaint();
    }
}

void SpectrumCrossoverDisplay::updateOpacity()
{
    // The window beneath need not be painted where the display covers every pixel at full opacity:
    // once the reveal has ended, and only where its edges fall on whole physical pixels.
    auto covers = revealLevel >= 1.0f;

    if (covers)
    {
        const auto* top = getTopLevelComponent();
        const auto area = top != nullptr && top != this ? top->getLocalArea (this, getLocalBounds()) : getBounds();

        for (const auto edge : { area.getX(), area.getY(), area.getRight(), area.getBottom() })
        {
            const auto physical = (float) edge * renderScale;
            covers = covers && physical == std::round (physical);
        }
    }

    setOpaque (covers);
}

bool SpectrumCrossoverDisplay::ShownState::operator== (const ShownState& other) const noexcept
{
    return hoverKind == other.hoverKind && dragKind == other.dragKind && hoverIndex == other.hoverIndex
        && dragIndex == other.dragIndex && selectedBand == other.selectedBand && revealLevel == other.revealLevel
        && backgroundFade == other.backgroundFade && accentColour == other.accentColour
        && fillTopColour == other.fillTopColour && fillBottomColour == other.fillBottomColour && bounds == other.bounds;
}

SpectrumCrossoverDisplay::ShownState SpectrumCrossoverDisplay::currentShownState() const
{
    ShownState state;
    state.hoverKind = hoverKind;
    state.dragKind = dragKind;
    state.hoverIndex = hoverIndex;
    state.dragIndex = dragIndex;
    state.selectedBand = selectedBand;
    state.revealLevel = revealLevel;
    state.backgroundFade = backgroundFade;
    state.accentColour = accentColour;
    state.fillTopColour = fillTopColour;
    state.fillBottomColour = fillBottomColour;
    state.bounds = getBounds();
    return state;
}

void SpectrumCrossoverDisplay::repaintWhatChanged (bool valuesChanged)
{
    for (const auto& area : takeChangedAreas (valuesChanged))
        repaint (area);
}

juce::Rectangle<int> SpectrumCrossoverDisplay::valueRowsArea() const
{
    // Handles, thresholds, chips, labels and bars all lie within the plot's height and the few
    // pixels a stroke reaches below it.
    const auto bounds = getLocalBounds();
    return bounds.withHeight (juce::jmin (bounds.getHeight(), (int) std::ceil (plotBounds().getHeight() + 4.0f)));
}

juce::RectangleList<int> SpectrumCrossoverDisplay::takeChangedAreas (bool valuesChanged)
{
    const auto state = currentShownState();

    // The background, the hover and the rest of the display's own state can change any part of it:
    // such a change repaints all of it once. The drawn values (crossovers, thresholds, band
    // switches) move only what is drawn over the background, all of it in the rows of the plot.
    // Either change repaints those rows, across the whole width, on the frames right after.
    if (backgroundDirty || ! (state == shown))
        wholeRepaintFramesLeft = 1;

    if (valuesChanged || wholeRepaintFramesLeft > 0)
        valueRepaintFramesLeft = repaintFramesAfterChange;

    shown = state;

    // Traces are compared as drawn (a level below the floor draws the floor).
    const auto plot = plotBounds();
    const auto traceRows = traceChangeRows ({ shownPreDb, shownPostDb }, { preSpectrum.bandsDb, postSpectrum.bandsDb }, plot);
    std::copy (std::begin (preSpectrum.bandsDb), std::end (preSpectrum.bandsDb), std::begin (shownPreDb));
    std::copy (std::begin (postSpectrum.bandsDb), std::end (postSpectrum.bandsDb), std::begin (shownPostDb));

    // A moved readout changes its band's gain bar (old and new height, from the top or, for a lift,
    // from the foot) and its readout pill, all within the band's column.
    const auto h = plot.getHeight();
    const auto barHeight = [h] (float gain) { return juce::jmin (24.0f, std::abs (gain)) * h * 0.4f / 24.0f; };

    struct ReadoutRows
    {
        float top = 0.0f, bottom = 0.0f;
        bool pill = false;
    };

    ReadoutRows readoutRows[6];
    auto readoutsMoved = false;

    for (int j = 0; j < 6; ++j)
    {
        const auto before = shownReadoutDb[j], now = gainReadoutDb[j];

        if (now != before || gainReadoutTenths[j] != shownReadoutTenths[j])
        {
            readoutsMoved = true;
            auto& rows = readoutRows[j];

            for (const auto gain : { before, now })
            {
                if (gain < 0.0f)
                    rows.bottom = juce::jmax (rows.bottom, barHeight (gain) + 4.0f);
                else
                    rows.top = juce::jmax (rows.top, barHeight (gain) + 4.0f);

                // The readout pill, over the band's centre.
                if (std::abs (gain) > 0.55f)
                    rows.pill = true;
            }
        }

        shownReadoutDb[j] = now;
        shownReadoutTenths[j] = gainReadoutTenths[j];
    }

    juce::RectangleList<int> areas;

    if (wholeRepaintFramesLeft > 0)
    {
        --wholeRepaintFramesLeft;
        valueRepaintFramesLeft = juce::jmax (0, valueRepaintFramesLeft - 1);
        areas.add (getLocalBounds());
        return areas;
    }

    if (valueRepaintFramesLeft > 0)
    {
        --valueRepaintFramesLeft;
        areas.add (valueRowsArea());
        return areas;
    }

    const auto bounds = getLocalBounds();
    const auto addArea = [&] (float left, float top, float right, float bottom)
    {
        areas.add (juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom)
                       .getSmallestIntegerContainer().getIntersection (bounds));
    };

    // The rows the traces moved in, whole: within the plot's rows and the few pixels their strokes
    // reach beyond them, what lies above and below the moved curves stays as it was.
    if (! traceRows.isEmpty())
        addArea (0.0f, traceRows.getStart(), (float) getWidth(), traceRows.getEnd());

    if (! readoutsMoved)
        return areas;

    for (int j = 0; j < 6; ++j)
    {
        const auto& rows = readoutRows[j];

        if (rows.top <= 0.0f && rows.bottom <= 0.0f)
            continue;

        const auto column = bandArea (j, plot);
        const auto left = (float) column.getX(), right = (float) column.getRight();

        if (rows.top > 0.0f)
            addArea (left, 0.0f, right, rows.top);

        // The pill's rows, with the pixels its text's ink can reach beyond them.
        if (rows.pill)
            addArea (left, readoutPillTop - 2.0f, right, readoutPillTop + readoutPillHeight + 2.0f);

        if (rows.bottom > 0.0f)
            addArea (left, h - rows.bottom, right, h + 4.0f);
    }

    // A fill that crosses a column's side (a trace, a neighbour's bar, a crossover) is kept to the
    // columns pixel by pixel, so that it draws there what a whole-row repaint draws, as long as its
    // edge table keeps the sides it has then: a table spans no more than the clip's bounds, and JUCE
    // puts an outline that leaves it on the right into its last pixel. A pixel at each side of the
    // display and of the traces' area keeps those sides.
    const auto traces = traceArea (plot).getIntersection (bounds);
    const auto anchorRow = areas.getBounds().getY();

    for (const auto x : { bounds.getX(), bounds.getRight() - 1, traces.getX(), traces.getRight() - 1 })
        areas.add ({ x, anchorRow, 1, 1 });

    return areas;
}
