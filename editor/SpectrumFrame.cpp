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
    analyseFifo (processorRef.engine.inputFifo, preSpectrum);
    analyseFifo (processorRef.engine.outputFifo, postSpectrum);

    auto readoutsMoved = false;

    for (int j = 0; j < 6; ++j)
    {
        auto target = -processorRef.engine.meters.bandGainDb[j].load();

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
        repaint();
        periodicCounter = 0;
    }
    else if (++periodicCounter >= periodicRepaintFrames)
    {
        periodicCounter = 0;
        repaint();
    }
}
