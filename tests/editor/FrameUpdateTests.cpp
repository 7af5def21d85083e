// The frame clock and the per-frame tick on a real editor: every frame is handed over with a fixed
// dt (the clock is held, nothing is slept on), after real audio blocks where the meters matter.
#include "EditorTestSupport.h"

#include <cmath>

namespace
{
using editortest::EditorFrameFixture;
using editortest::PaintProbe;

class FrameUpdate : public EditorFrameFixture
{
protected:
    void TearDown() override
    {
        if (displayProbe.getParentComponent() != nullptr)
            displayProbe.getParentComponent()->removeChildComponent (&displayProbe);

        if (editorProbe.getParentComponent() != nullptr)
            editorProbe.getParentComponent()->removeChildComponent (&editorProbe);

        EditorFrameFixture::TearDown();
    }

    /** The clock as the display refresh drives it, from a fresh start. */
    void releaseClock()
    {
        editor->minFrameInterval = 0.0125;
        editor->lastFrameTime = -1.0;
    }

    /** A cross-fade far longer than any test: each frame's dt adds up in its elapsed time. */
    void countFrameTimes()
    {
        editor->backdrop.fadeDurationMs = 1.0e9f;
        editor->backdrop.fadeElapsedMs = 0.0f;
    }

    float countedMs() const { return editor->backdrop.fadeElapsedMs; }

    /** Blocks of a sine through the processor, as the audio thread would run them. */
    void playSine (float hz, float amplitude, int blocks)
    {
        constexpr int blockSize = 512;

        if (! prepared)
            processor.prepareToPlay (48000.0, blockSize);

        prepared = true;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (phase++) / 48000.0);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }

            processor.processBlock (buffer, midi);
        }
    }

    /** Frames until the display has settled into its slow periodic repaint, just after one. */
    void settleDisplay()
    {
        finishAnimations();
        editor->display.hoverKind = DisplayTarget::none;

        const auto still = [this] { return editor->display.framesSinceChange > editor->display.repaintFramesAfterChange; };

        for (int i = 0; i < 400; ++i)
        {
            editor->onFrame (16.0f);

            if (still() && editor->display.periodicCounter == 0)
                break;

            // A background waiting to be rendered keeps the display busy until it has been painted.
            if (! still())
                paintPending();
        }

        ASSERT_TRUE (still());
        ASSERT_EQ (editor->display.periodicCounter, 0);
        paintPending();
    }

    void addProbes()
    {
        editor->display.addAndMakeVisible (displayProbe);
        displayProbe.setBounds (300, 100, 4, 4);
        editor->addAndMakeVisible (editorProbe);
        editorProbe.setBounds (editor->getLocalBounds());
        paintPending();
        displayProbe.paints = editorProbe.paints = 0;
    }

    /** One frame and its paint; true when the display asked to be repainted. */
    bool frameRepaintsDisplay()
    {
        const auto before = displayProbe.paints;
        editor->onFrame (16.0f);
        paintPending();
        return displayProbe.paints > before;
    }

    PaintProbe displayProbe, editorProbe;
    double phase = 0.0;
    bool prepared = false;
};
} // namespace

TEST_F (FrameUpdate, DisplayRefreshTimesBecomeFrameTimesAndStampTheWatchdog)
{
    releaseClock();
    countFrameTimes();

    editor->onDisplayRefresh (100.0);
    EXPECT_FLOAT_EQ (countedMs(), 16.666666f) << "the first refresh counts as one nominal frame";
    EXPECT_DOUBLE_EQ (editor->frameWatchdog.lastPrimaryFrame, 100.0);

    editor->onDisplayRefresh (100.005);
    EXPECT_FLOAT_EQ (countedMs(), 16.666666f) << "5 ms after an accepted refresh: dropped";
    EXPECT_DOUBLE_EQ (editor->lastFrameTime, 100.0);
    EXPECT_DOUBLE_EQ (editor->frameWatchdog.lastPrimaryFrame, 100.005) << "but the primary clock is alive";

    editor->onDisplayRefresh (100.020);
    EXPECT_NEAR (countedMs(), 16.666666f + 20.0f, 1.0e-3f);

    editor->onDisplayRefresh (103.020);
    EXPECT_NEAR (countedMs(), 16.666666f + 20.0f + 100.0f, 1.0e-3f) << "a stall of 3 s reports at most 100 ms";

    // A clock stepping back is taken with dt 0, and frames go on from the new stamp.
    editor->onDisplayRefresh (102.0);
    EXPECT_NEAR (countedMs(), 136.666666f, 1.0e-3f);
    EXPECT_DOUBLE_EQ (editor->lastFrameTime, 102.0);

    editor->onDisplayRefresh (102.016);
    EXPECT_NEAR (countedMs(), 152.666666f, 1.0e-3f);
}

TEST_F (FrameUpdate, HiddenEditorGetsNoFrameFromEitherClockAndTheFallbackTakesOverAStall)
{
    releaseClock();
    countFrameTimes();
    editor->onDisplayRefresh (50.0);
    const auto afterFirst = countedMs();

    auto now = 50.0;
    editor->frameWatchdog.clock = [&now] { return now; };

    editor->setVisible (false);
    editor->onDisplayRefresh (60.0);
    editor->onFrame (16.0f);
    now = 70.0;
    editor->frameWatchdog.timerCallback();
    now = 71.0;
    editor->frameWatchdog.timerCallback();

    EXPECT_FLOAT_EQ (countedMs(), afterFirst);
    EXPECT_DOUBLE_EQ (editor->frameWatchdog.lastPrimaryFrame, 50.0);
    EXPECT_DOUBLE_EQ (editor->lastFrameTime, 50.0);

    editor->setVisible (true);
    ASSERT_TRUE (editor->isShowing());

    // Shown again with no display refresh: the fallback waits out the stall time, then ticks.
    now = 80.0;
    editor->frameWatchdog.timerCallback();
    EXPECT_FLOAT_EQ (countedMs(), afterFirst);

    now = 80.3;
    editor->frameWatchdog.timerCallback();
    EXPECT_NEAR (countedMs(), afterFirst + 1000.0f / 30.0f, 1.0e-3f);
    EXPECT_DOUBLE_EQ (editor->lastFrameTime, 50.0) << "the fallback leaves the refresh clock alone";

    // The refresh comes back long after its last accepted stamp: one frame of at most 100 ms.
    const auto beforeRefresh = countedMs();
    editor->onDisplayRefresh (now);
    EXPECT_NEAR (countedMs(), beforeRefresh + 100.0f, 1.0e-3f);
}

TEST_F (FrameUpdate, TheRevealStartsOnTheFirstFrameAndEndsWhen520MsHavePassed)
{
    editor->entrance.groupCount = 4;
    editor->entrance.elapsedMs = 0.0f;
    editor->entrance.state = EntranceAnimation::armed;
    editor->applyEntranceAnimation();
    EXPECT_FLOAT_EQ (editor->presetBox.getAlpha(), 0.0f);

    editor->onFrame (16.666666f);
    EXPECT_EQ (editor->entrance.state, EntranceAnimation::running);
    EXPECT_FLOAT_EQ (editor->entrance.elapsedMs, 0.0f) << "the first frame only starts the reveal";

    editor->onFrame (-30.0f);
    EXPECT_FLOAT_EQ (editor->entrance.elapsedMs, 0.0f) << "a negative frame time moves nothing";

    frames (10, 40.0f);
    EXPECT_EQ (editor->entrance.state, EntranceAnimation::running) << "400 ms: every group is in, the reveal still runs";
    EXPECT_GT (editor->presetBox.getAlpha(), 0.99f);

    frames (2, 40.0f);
    EXPECT_EQ (editor->entrance.state, EntranceAnimation::running);
    EXPECT_LT (editor->display.revealLevel, 1.0f);

    frames (1, 40.0f);
    EXPECT_EQ (editor->entrance.state, EntranceAnimation::idle) << "ends on the tick that reaches 520 ms";
    EXPECT_FLOAT_EQ (editor->display.revealLevel, 1.0f);
    EXPECT_FLOAT_EQ (editor->inputMeter.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (editor->outputKnob->getAlpha(), 1.0f);
}

TEST_F (FrameUpdate, MetersSpectrumAndGainReadoutsComeFromTheProcessedAudio)
{
    finishAnimations();

    for (int band = 0; band < 6; ++band)
        setPlain (bandParamId (band, "thresh"), -40.0f);

    // 600 Hz lies in band 3 (350 Hz to 1 kHz), at -6 dB: far over a -40 dB threshold.
    playSine (600.0f, 0.5f, 16);

    auto& meters = processor.engine.meters;
    const auto inPeak = meters.inPeakDb.load();
    const auto band3Gain = meters.bandGainDb[2].load();
    ASSERT_NEAR (inPeak, -6.02f, 0.1f);
    ASSERT_LT (band3Gain, -3.0f) << "the engine reduces band 3";

    editor->onFrame (16.0f);

    EXPECT_EQ (editor->inputMeter.peakTarget, inPeak);
    EXPECT_EQ (editor->inputMeter.rmsTarget, meters.inRmsDb.load());
    EXPECT_EQ (editor->outputMeter.peakTarget, meters.outPeakDb.load());
    EXPECT_EQ (editor->outputMeter.rmsTarget, meters.outRmsDb.load());
    EXPECT_NEAR (editor->inputMeter.peakShown, -100.0f + (inPeak + 100.0f) * 0.85f, 1.0e-3f) << "one tick of ballistics";

    // Both queues drained. The output queue holds less than one analysis window at this block size,
    // so POST cannot step yet, and PRE waits for it rather than move alone.
    EXPECT_EQ (processor.engine.inputFifo.readIndex.load(), processor.engine.inputFifo.writeIndex.load());
    EXPECT_EQ (processor.engine.outputFifo.readIndex.load(), processor.engine.outputFifo.writeIndex.load());

    const auto& pre = editor->display.preSpectrum.bandsDb;
    const auto& post = editor->display.postSpectrum.bandsDb;
    EXPECT_FLOAT_EQ (*std::max_element (std::begin (pre), std::end (pre)), SpectrumTrace::floorDb);
    EXPECT_FLOAT_EQ (*std::max_element (std::begin (post), std::end (post)), SpectrumTrace::floorDb);

    // The reduction rises into the readout by 45 % of the distance on the first frame.
    EXPECT_FLOAT_EQ (editor->display.gainReadoutDb[2], -band3Gain * 0.45f);
    EXPECT_TRUE (editor->display.gainReadoutText[2].startsWith ("-")) << editor->display.gainReadoutText[2];
    EXPECT_EQ (editor->display.gainReadoutText[0], "0.0");

    // Once the next blocks have filled the output queue, both spectra move in the same frame; PRE
    // peaks at the tone.
    playSine (600.0f, 0.5f, 2);
    editor->onFrame (16.0f);
    EXPECT_GT (*std::max_element (std::begin (post), std::end (post)), -30.0f);

    const auto loudest = (int) (std::max_element (std::begin (pre), std::end (pre)) - std::begin (pre));
    const auto toneBand = 192.0 * std::log (600.0 / 20.0) / std::log (1000.0);
    EXPECT_NEAR (loudest, toneBand, 2.0);
    EXPECT_GT (pre[loudest], -30.0f);
    EXPECT_FLOAT_EQ (pre[10], SpectrumTrace::floorDb) << "nothing at 28 Hz";

    // A few more frames of the tone for the picture: meters, both spectra and band 3's readout.
    for (int i = 0; i < 12; ++i)
    {
        playSine (600.0f, 0.5f, 2);
        editor->onFrame (16.0f);
    }

    paintPending();
    snapshot ("frame-update-tone-600hz");
    EXPECT_TRUE (editor->display.gainReadoutText[2].startsWith ("-")) << editor->display.gainReadoutText[2];
}

TEST_F (FrameUpdate, GainReadoutsSmoothTheMeterBlockAndRebuildTextsOnlyForANewTenth)
{
    // The test stands in for the audio thread and writes the meter block itself.
    auto& gains = processor.engine.meters.bandGainDb;
    auto& display = editor->display;

    gains[0] = -3.0f; // a steady 3 dB reduction
    gains[1] = 2.5f;  // a steady 2.5 dB lift
    gains[2] = 0.0f;

    editor->onFrame (16.0f);
    EXPECT_FLOAT_EQ (display.gainReadoutDb[0], 1.35f);
    EXPECT_FLOAT_EQ (display.gainReadoutDb[1], -0.3f) << "a lift settles at 12 % per frame";
    EXPECT_EQ (display.gainReadoutText[2], "0.0");

    editor->onFrame (16.0f);
    EXPECT_NEAR (display.gainReadoutDb[0], 1.35f + (3.0f - 1.35f) * 0.45f, 1.0e-5f);

    frames (100);
    EXPECT_EQ (display.gainReadoutText[0], "-3.0");
    EXPECT_EQ (display.gainReadoutText[1], "+2.5 LIFT");
    EXPECT_EQ (display.gainReadoutText[2], "0.0");

    display.gainReadoutText[0] = "kept";
    editor->onFrame (16.0f);
    EXPECT_EQ (display.gainReadoutText[0], "kept") << "the same tenth builds no new text";

    // A smoothed value of -0.04 dB is 0 tenths.
    gains[3] = 0.04f;
    display.gainReadoutDb[3] = -0.04f;
    display.gainReadoutTenths[3] = 7;
    editor->onFrame (16.0f);
    EXPECT_EQ (display.gainReadoutTenths[3], 0);
    EXPECT_EQ (display.gainReadoutText[3], "0.0");

    // The reduction ends: it falls back by 12 % of the distance per frame.
    gains[0] = 0.0f;
    const auto before = display.gainReadoutDb[0];
    editor->onFrame (16.0f);
    EXPECT_NEAR (display.gainReadoutDb[0], before * 0.88f, 1.0e-5f);
}

TEST_F (FrameUpdate, AProgramChosenByTheHostShowsInThePresetBoxWithoutItsHandler)
{
    struct ChangeCounter final : juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox*) override { ++changes; }
        int changes = 0;
    } counter;

    editor->presetBox.addListener (&counter);
    editor->onFrame (16.0f);
    editor->presetManager.currentPresetName = "My Bus";

    processor.setCurrentProgram (3);
    editor->onFrame (16.0f);

    EXPECT_EQ (editor->presetBox.getSelectedId(), 4);
    EXPECT_EQ (editor->shownProgram, 3);
    EXPECT_TRUE (editor->presetManager.currentPresetName.isEmpty());
    EXPECT_EQ (counter.changes, 0);

    // Nothing more happens while the program stays.
    editor->presetManager.currentPresetName = "My Bus";
    editor->onFrame (16.0f);
    EXPECT_EQ (editor->presetManager.currentPresetName, "My Bus");

    editor->presetBox.removeListener (&counter);
}

TEST_F (FrameUpdate, SlotAndUndoButtonsFollowTheProcessor)
{
    editor->onFrame (16.0f);
    EXPECT_TRUE (editor->slotAButton.getToggleState());
    EXPECT_FALSE (editor->slotBButton.getToggleState());
    EXPECT_FALSE (editor->undoButton.isEnabled());
    EXPECT_FALSE (editor->redoButton.isEnabled());

    processor.undoManager.beginNewTransaction();
    setPlain ("mix", 0.5f);
    processor.parameters.copyState(); // writes the change into the tree, and so into the history
    editor->onFrame (16.0f);
    EXPECT_TRUE (editor->undoButton.isEnabled());

    processor.undoManager.undo();
    editor->onFrame (16.0f);
    EXPECT_TRUE (editor->redoButton.isEnabled());

    processor.setActiveSlot (true);
    editor->onFrame (16.0f);
    EXPECT_FALSE (editor->slotAButton.getToggleState());
    EXPECT_TRUE (editor->slotBButton.getToggleState());
    EXPECT_FALSE (editor->undoButton.isEnabled()) << "switching slots clears the history";
    EXPECT_FALSE (editor->redoButton.isEnabled());
}

TEST_F (FrameUpdate, TheFlowStripGlowsWithReductionAndDrive)
{
    finishAnimations();
    editor->flowGlow = 0.0f;

    setPlain ("harmIn", 1.0f);
    editor->onFrame (16.0f);
    EXPECT_NEAR (editor->flowGlow, 0.75f * 0.18f, 1.0e-6f);

    processor.engine.meters.bandGainDb[0] = -12.0f; // 12 dB of reduction adds half a glow
    processor.engine.meters.bandGainDb[1] = 6.0f;   // a lift adds nothing
    const auto before = editor->flowGlow;
    editor->onFrame (16.0f);
    EXPECT_NEAR (editor->flowGlow, before + (1.0f - before) * 0.18f, 1.0e-6f) << "the target is capped at 1";
}

TEST_F (FrameUpdate, AStillFrameRepaintsNothingAndAChangeRepaintsTheDisplayForSixFramesThenEvery120th)
{
    settleDisplay();
    addProbes();

    frames (20);
    paintPending();
    EXPECT_EQ (editorProbe.paints, 0) << "nothing moved, so nothing anywhere in the window is repainted";

    // Realign with the periodic repaint.
    settleDisplay();
    displayProbe.paints = editorProbe.paints = 0;

    setPlain ("band2_thresh", -24.0f);

    for (int frame = 1; frame <= 6; ++frame)
        EXPECT_TRUE (frameRepaintsDisplay()) << "frame " << frame << " after the change";

    editorProbe.paints = 0;
    frames (119);
    paintPending();
    EXPECT_EQ (editorProbe.paints, 0) << "119 still frames after the last repaint";

    EXPECT_TRUE (frameRepaintsDisplay()) << "the 120th";
    EXPECT_FALSE (frameRepaintsDisplay());
}

// The policy's repaint frames repaint only what differs from the last picture: a hovered display
// whose picture stays the same repaints nothing, a moving gain readout only the rows of its bar and
// readout, moving traces the plot.
TEST_F (FrameUpdate, RepaintFramesRepaintOnlyWhatDiffersFromTheLastPicture)
{
    settleDisplay();
    auto& display = editor->display;
    EXPECT_TRUE (display.isOpaque()) << "once revealed it covers the window beneath at a scale of 1";

    PaintProbe barRows, belowBars;
    display.addAndMakeVisible (barRows);
    display.addAndMakeVisible (belowBars);
    barRows.setBounds (600, 4, 4, 4);
    belowBars.setBounds (600, 200, 4, 4);
    addProbes();

    const auto frameWithPaint = [this]
    {
        editor->onFrame (16.0f);
        paintPending();
    };

    // A new hover is a new picture, on its frame and the frames right after; then the same
    // picture frame after frame, though the policy still counts them as repaint frames.
    display.hoverKind = DisplayTarget::band;
    display.hoverIndex = 3;

    for (int frame = 1; frame <= display.repaintFramesAfterChange; ++frame)
        EXPECT_TRUE (frameRepaintsDisplay()) << "frame " << frame << " of the new hover";

    displayProbe.paints = barRows.paints = belowBars.paints = 0;

    // One paint after the frames: whatever any of them asked to repaint is painted then.
    for (int frame = 0; frame < 12; ++frame)
    {
        editor->onFrame (16.0f);
        EXPECT_LE (display.framesSinceChange, display.repaintFramesAfterChange);
    }

    paintPending();
    EXPECT_EQ (displayProbe.paints + barRows.paints + belowBars.paints, 0)
        << "a hovered display that shows no change repaints nothing";

    // A gain readout that moves: its bar's rows, not the plot below them.
    processor.engine.meters.bandGainDb[2].store (-3.0f);
    frameWithPaint();
    EXPECT_GT (barRows.paints, 0);
    EXPECT_EQ (belowBars.paints, 0);

    // Traces that move: the plot.
    for (auto& db : display.postSpectrum.bandsDb)
        db = -20.0f;

    frameWithPaint();
    EXPECT_GT (belowBars.paints, 0);

    processor.engine.meters.bandGainDb[2].store (0.0f);
    display.hoverKind = DisplayTarget::none;
    display.hoverIndex = -1;
    display.removeChildComponent (&barRows);
    display.removeChildComponent (&belowBars);
}

TEST_F (FrameUpdate, WatchedValuesCountAsChangedOnlyBeyondAMillionth)
{
    settleDisplay();
    auto* solo = processor.parameters.getRawParameterValue ("band1_solo");

    solo->store (5.0e-7f);
    editor->onFrame (16.0f);
    EXPECT_GT (editor->display.framesSinceChange, editor->display.repaintFramesAfterChange);

    solo->store (2.0e-6f);
    editor->onFrame (16.0f);
    EXPECT_EQ (editor->display.framesSinceChange, 1);

    solo->store (0.0f);
}

TEST_F (FrameUpdate, DisplayBackgroundFollowsCrossoversTwelveFramesLateAndAtTheEndOfAKeyGesture)
{
    settleDisplay();
    auto& display = editor->display;
    ASSERT_TRUE (display.background.isValid());

    setPlain ("xover3", 1200.0f);
    ASSERT_TRUE (display.backgroundRebuildPending);
    frames (11);
    EXPECT_TRUE (display.backgroundRebuildPending);
    EXPECT_FALSE (display.backgroundDirty);
    frames (1);
    EXPECT_FALSE (display.backgroundRebuildPending);
    EXPECT_TRUE (display.backgroundDirty);
    paintPending();

    // An arrow key steps the last crossover inside a coalesced gesture; its end re-renders at once.
    ASSERT_TRUE (display.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    ASSERT_TRUE (display.wheelGestureActive);
    editor->onFrame (16.0f);
    EXPECT_TRUE (display.wheelGestureActive) << "the gesture is still open";

    display.coalescer.endGesture();
    editor->onFrame (16.0f);
    EXPECT_FALSE (display.wheelGestureActive);
    EXPECT_FALSE (display.backgroundRebuildPending);
    EXPECT_TRUE (display.backgroundDirty);
}

TEST_F (FrameUpdate, AFinishedExactFrequencyBoxIsPutAwayOnTheNextFrame)
{
    auto& display = editor->display;
    display.openEntry (2);
    ASSERT_EQ (display.openEntryIndex, 2);
    ASSERT_TRUE (display.entries[2]->isEditing());

    editor->onFrame (16.0f);
    EXPECT_TRUE (display.entries[2]->isVisible()) << "still being typed in";

    display.entries[2]->cancelEditing();
    editor->onFrame (16.0f);
    EXPECT_FALSE (display.entries[2]->isVisible());
    EXPECT_EQ (display.openEntryIndex, -1);
}
