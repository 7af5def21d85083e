// The editor's one clock: the display-refresh handler and the per-frame tick that advances every
// animation and polls the processor (meters, spectrum queues, parameters, undo, program).
#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>

namespace
{
// What a first frame is taken to have lasted, and the most a late one may report.
constexpr float firstFrameMs = 16.666666f;
constexpr float longestFrameMs = 100.0f;

// How far the flow strip's pixels reach from the height of its line: the 9 px nodes and the
// anti-aliased pixel beyond; and from its labels' boxes: what the glyphs' ink can overhang.
constexpr float nodeReach = 4.5f + 2.0f;
constexpr float labelInkReach = 3.0f;
} // namespace

void KorvaloAudioProcessorEditor::onDisplayRefresh (double timestampSeconds)
{
    if (! isShowing())
        return;

    // Every refresh proves the primary clock alive, also those dropped below.
    frameWatchdog.lastPrimaryFrame = timestampSeconds;

    // A stamp before the last accepted one is taken (with a frame time of 0) rather than dropped:
    // dropping it would stop every frame until the clock had caught up with the old stamp.
    const auto sinceLast = timestampSeconds - lastFrameTime;

    if (lastFrameTime >= 0.0 && sinceLast >= 0.0 && sinceLast < minFrameInterval)
        return;

    auto dt = firstFrameMs;

    if (lastFrameTime >= 0.0)
    {
        dt = (float) (sinceLast * 1000.0);
        // A clock that ran backwards (or gave no number) moves nothing.
        dt = dt > 0.0f ? juce::jmin (dt, longestFrameMs) : 0.0f;
    }

    lastFrameTime = timestampSeconds;

    // Showing was asked above, in this same call: for a top-level window each ask is a round trip to
    // the X server, so the tick does not ask again.
    advanceShowingFrame (dt);
}

void KorvaloAudioProcessorEditor::onFrame (float dtMs)
{
    if (isShowing())
        advanceShowingFrame (dtMs);
}

void KorvaloAudioProcessorEditor::advanceShowingFrame (float dtMs)
{
    juce::Component::SafePointer<KorvaloAudioProcessorEditor> safeThis (this);
    const auto revealWasRunning = entrance.state != EntranceAnimation::idle;

    if (entrance.state != EntranceAnimation::idle)
    {
        entrance.advance (dtMs);
        applyEntranceAnimation();

        if (safeThis == nullptr)
            return;

        repaint();
    }

    const auto dt = dtMs > 0.0f ? dtMs : 0.0f;

    backdrop.advance (dt);

    if (accentTransition.advance (dt))
    {
        applyAccentColour (accentTransition.currentColour());

        // Only the areas drawn in the accent, not the whole window.
        for (auto area : { bandStatusArea, harmonicsArea, headerArea, outputRowArea })
        {
            area = area.getIntersection (getLocalBounds());

            if (! area.isEmpty())
                repaint (area);
        }
    }

    // Hidden halfway through: no frame would finish them, so they end now. The cheap test comes
    // first: asking whether a top-level window is minimised is a round trip to the X server.
    if ((entrance.state != EntranceAnimation::idle || accentTransition.isRunning()) && ! isShowing())
    {
        entrance.state = EntranceAnimation::idle;
        accentTransition.jumpTo (juce::Colour (accentTransition.target));
        applyEntranceAnimation();

        if (safeThis == nullptr)
            return;

        applyAccentColour (accentTransition.currentColour());
    }

    // The reveal fades the OS selector in to full opacity, over the dimmed look the status gives it
    // while it is disabled; the next status refresh has to apply that look again.
    if (revealWasRunning && entrance.state == EntranceAnimation::idle)
        statusKey = -1;

    // The editor covers every pixel while a reveal fills the window colour, and once its opaque
    // backdrop is drawn whole over all of it: then the window beneath need not be painted first.
    // As a window of its own it keeps its opacity: a change there recreates the window, from
    // inside the very refresh callback of the window being deleted.
    if (! isOnDesktop())
    {
        const auto revealProgress = entrance.progress();
        setOpaque (revealProgress < EntranceAnimation::windowColourBelow
                   || (revealProgress >= 1.0f && backdrop.opaque && backdrop.currentImage.isValid()
                       && backdrop.bounds.contains (getLocalBounds())));
    }

    auto& meters = processorRef.engine.meters;

    // Once the host has stopped calling, the last published levels are stale: everything that shows
    // them falls as it does on silence until blocks come again.
    const auto stalled = audioActivity.update (meters.publishedBlocks.load());
    display.audioStalled = stalled;

    inputMeter.peakTarget = stalled ? meterFloorDb : meters.inPeakDb.load();
    inputMeter.rmsTarget = stalled ? meterFloorDb : meters.inRmsDb.load();
    outputMeter.peakTarget = stalled ? meterFloorDb : meters.outPeakDb.load();
    outputMeter.rmsTarget = stalled ? meterFloorDb : meters.outRmsDb.load();
    inputMeter.tick();
    outputMeter.tick();

    auto reduction = 0.0f;

    if (! stalled)
        for (auto& gain : meters.bandGainDb)
            reduction += juce::jmax (0.0f, -gain.load());

    const auto drive = harmInValue != nullptr ? harmInValue->load() : 0.0f;
    const auto glowTarget = juce::jlimit (0.0f, 1.0f, reduction / 24.0f + 0.75f * drive);
    const auto glow = flowGlow + (glowTarget - flowGlow) * 0.18f;

    if (const auto area = flowStripChangedArea (paintedFlowGlow, glow); ! area.isEmpty())
    {
        paintedFlowGlow = glow;

        for (const auto& rows : area)
            repaint (rows);
    }

    flowGlow = glow;

    display.advanceFrame (dt);

    if (safeThis == nullptr || ! refreshStatus())
        return;

    if (harmModeSelector != nullptr)
        harmModeSelector->animate();

    if (osSelector != nullptr)
        osSelector->animate();

    auto& strip = bandStrips[juce::jlimit (0, 5, selectedBand)];

    if (strip.detectSelector != nullptr)
        strip.detectSelector->animate();

    if (strip.modeSelector != nullptr)
        strip.modeSelector->animate();

    const auto usingB = processorRef.usingB.load();
    slotAButton.setToggleState (! usingB, juce::dontSendNotification);
    slotBButton.setToggleState (usingB, juce::dontSendNotification);
    undoButton.setEnabled (processorRef.undoManager.canUndo());
    redoButton.setEnabled (processorRef.undoManager.canRedo());

    // A program chosen by the host shows in the preset box without running the box's own handler.
    const auto program = processorRef.getCurrentProgram();

    if (program != shownProgram)
    {
        shownProgram = program;
        presetManager.currentPresetName.clear();
        presetBox.setSelectedId (program + 1, juce::dontSendNotification);
    }

    syncPresetBoxWithSlot();
}

juce::RectangleList<int> KorvaloAudioProcessorEditor::flowStripChangedArea (float paintedGlow, float glow) const
{
    // The strip depends on the glow only through the 8-bit alphas of its colours: a move that leaves
    // them all as they were would repaint the same pixels (and the knobs beside the strip). Any move
    // that changes one is repainted, however small: a glow creeping by small steps would otherwise
    // leave the strip on screen behind the one a whole repaint draws.
    const auto drawnAlphas = [] (float g)
    {
        std::array<int, 5> alphas;
        alphas.fill (-1); // before the first repaint for the glow nothing was drawn for it

        if (g >= 0.0f)
        {
            const auto fractions = flowStripAlphas (g);

            for (size_t i = 0; i < alphas.size(); ++i)
                alphas[i] = juce::Colour().withAlpha (fractions[i]).getAlpha();
        }

        return alphas;
    };

    const auto before = drawnAlphas (paintedGlow), now = drawnAlphas (glow);

    if (before == now)
        return {};

    juce::RectangleList<int> area;

    // The first four alphas draw the line and its nodes, the last the band labels. Only the rows of
    // a part that changed are repainted, across the strip's whole width: cut at its sides as a
    // repaint of all of it is, every pixel comes out as that repaint draws it.
    const auto strip = flowArea.expanded (8).getIntersection (getLocalBounds());
    const auto geometry = flowStripGeometry();
    const auto offset = entrance.groupOffset (3);

    const auto rows = [&] (float centreY, float reach)
    {
        return strip.getIntersection (juce::Rectangle<float> ((float) strip.getX(), centreY + offset - reach, (float) strip.getWidth(), 2.0f * reach)
                                          .getSmallestIntegerContainer());
    };

    if (! std::equal (before.begin(), before.begin() + 4, now.begin()))
        area.add (rows (geometry.lineY, nodeReach));

    if (before[4] != now[4])
        area.add (rows (geometry.labelCentreY, geometry.labelHeight / 2.0f + labelInkReach));

    return area;
}
