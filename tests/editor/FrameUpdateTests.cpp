// The frame clock and the per-frame tick on a real editor: every frame is handed over with a fixed
// dt (the clock is held, nothing is slept on), after real audio blocks where the meters matter.
#include "EditorTestSupport.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>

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

// The 8-bit alphas the flow strip draws with for a glow.
std::array<int, 5> drawnFlowAlphas (float glow)
{
    std::array<int, 5> bytes {};
    const auto alphas = KorvaloAudioProcessorEditor::flowStripAlphas (glow);

    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = juce::Colour().withAlpha (alphas[i]).getAlpha();

    return bytes;
}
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

    watchdogSeconds = 50.0;

    editor->setVisible (false);
    editor->onDisplayRefresh (60.0);
    editor->onFrame (16.0f);
    watchdogSeconds = 70.0;
    editor->frameWatchdog.timerCallback();
    watchdogSeconds = 71.0;
    editor->frameWatchdog.timerCallback();

    EXPECT_FLOAT_EQ (countedMs(), afterFirst);
    EXPECT_DOUBLE_EQ (editor->frameWatchdog.lastPrimaryFrame, 50.0);
    EXPECT_DOUBLE_EQ (editor->lastFrameTime, 50.0);

    editor->setVisible (true);
    ASSERT_TRUE (editor->isShowing());

    // Shown again with no display refresh: the fallback waits out the stall time, then ticks.
    watchdogSeconds = 80.0;
    editor->frameWatchdog.timerCallback();
    EXPECT_FLOAT_EQ (countedMs(), afterFirst);

    watchdogSeconds = 80.3;
    editor->frameWatchdog.timerCallback();
    EXPECT_NEAR (countedMs(), afterFirst + 1000.0f / 30.0f, 1.0e-3f);
    EXPECT_DOUBLE_EQ (editor->lastFrameTime, 50.0) << "the fallback leaves the refresh clock alone";

    // The refresh comes back long after its last accepted stamp: one frame of at most 100 ms.
    const auto beforeRefresh = countedMs();
    editor->onDisplayRefresh (watchdogSeconds);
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

// An opaque editor is not painted over its window's background, so it must cover every pixel itself.
// Hosts and the standalone window hold the editor inside a window of theirs.
TEST_F (FrameUpdate, TheEditorIsOpaqueOnlyWhileItsOwnPaintCoversEveryPixel)
{
    EXPECT_FALSE (editor->isOpaque()) << "a window of its own keeps the kind it was made with";

    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    editor->removeFromDesktop();
    window.addAndMakeVisible (*editor);
    putOnDesktop (window);
    const auto removeFromWindow = juce::ScopeGuard { [&] { window.removeChildComponent (editor); } };

    const auto coversEverything = [this] (float scale)
    {
        const juce::Colour magenta (0xffff00ff);
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor->getWidth() * scale),
                           juce::roundToInt ((float) editor->getHeight() * scale), false);
        image.clear (image.getBounds(), magenta);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor->paintEntireComponent (g, true);
        }

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = pixels.getPixelColour (x, y); c.getAlpha() != 255 || (c.getRed() > 200 && c.getBlue() > 200 && c.getGreen() < 60))
                    return ::testing::AssertionFailure() << "the window shows through at " << x << ", " << y;

        return ::testing::AssertionSuccess();
    };

    editor->entrance.elapsedMs = 0.0f;
    editor->entrance.state = EntranceAnimation::armed;
    editor->onFrame (16.0f);
    ASSERT_TRUE (editor->isOpaque()) << "the reveal starts on the window colour";
    EXPECT_TRUE (coversEverything (1.0f));

    // 480 ms in, the backdrop is almost in but still lets the window beneath through.
    frames (12, 40.0f);
    ASSERT_EQ (editor->entrance.state, EntranceAnimation::running);
    EXPECT_GT (editor->entrance.progress(), EntranceAnimation::windowColourBelow);
    EXPECT_FALSE (editor->isOpaque());

    finishAnimations();
    ASSERT_TRUE (editor->isOpaque());

    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_TRUE (coversEverything (scale)) << scale;

    // Without its backdrop image the editor leaves the window's background to be painted.
    editor->backdrop.currentImage = {};
    editor->onFrame (16.0f);
    EXPECT_FALSE (editor->isOpaque());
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

TEST_F (FrameUpdate, WhenTheHostStopsCallingMetersReadoutsAndSpectraFallAndFollowAgainWhenItResumes)
{
    finishAnimations();

    for (int band = 0; band < 6; ++band)
        setPlain (bandParamId (band, "thresh"), -40.0f);

    // 16 ms of frame time for every frame, with the tone playing through all of them.
    const auto frame = [this]
    {
        audioSeconds += 0.016;
        editor->onFrame (16.0f);
    };

    for (int i = 0; i < 30; ++i)
    {
        playSine (600.0f, 0.5f, 2);
        frame();
    }

    auto& meters = processor.engine.meters;
    auto& display = editor->display;
    const auto loudest = [] (const SpectrumTrace& trace)
    { return *std::max_element (std::begin (trace.bandsDb), std::end (trace.bandsDb)); };

    ASSERT_GT (editor->inputMeter.peakShown, -10.0f);
    ASSERT_GT (editor->outputMeter.rmsShown, -30.0f);
    ASSERT_GT (display.gainReadoutDb[2], 3.0f);
    ASSERT_GT (loudest (display.preSpectrum), -30.0f);
    ASSERT_GT (loudest (display.postSpectrum), -30.0f);
    ASSERT_GT (editor->flowGlow, 0.05f);

    // The host stops calling. For a quarter of a second the last levels still count as live.
    for (int i = 0; i < 15; ++i)
        frame();

    ASSERT_LE (audioSeconds - editor->audioActivity.lastMovement, 0.25);
    EXPECT_EQ (editor->inputMeter.peakTarget, meters.inPeakDb.load()) << "0.24 s without a block is not a stall yet";
    EXPECT_GT (display.gainReadoutDb[2], 3.0f);

    // Past it, everything falls as on silence: the meters aim for the floor at once...
    frame();
    frame();
    ASSERT_TRUE (editor->audioActivity.stalled);
    EXPECT_GT (meters.inPeakDb.load(), -10.0f) << "the processor still holds its last levels";
    EXPECT_EQ (editor->inputMeter.peakTarget, meterFloorDb);
    EXPECT_EQ (editor->inputMeter.rmsTarget, meterFloorDb);
    EXPECT_EQ (editor->outputMeter.peakTarget, meterFloorDb);
    EXPECT_EQ (editor->outputMeter.rmsTarget, meterFloorDb);

    // ...and within a few seconds the meters, readouts, glow and both spectra are down.
    for (int i = 0; i < 250; ++i)
        frame();

    EXPECT_LT (editor->inputMeter.peakShown, editor->inputMeter.rangeMin);
    EXPECT_LT (editor->outputMeter.rmsShown, editor->outputMeter.rangeMin);
    EXPECT_EQ (display.gainReadoutText[2], "0.0");
    EXPECT_LT (editor->flowGlow, 0.01f);
    EXPECT_NEAR (loudest (display.preSpectrum), SpectrumTrace::floorDb, 0.05f);
    EXPECT_NEAR (loudest (display.postSpectrum), SpectrumTrace::floorDb, 0.05f);

    paintPending();
    snapshot ("frame-update-stalled-audio");

    // Blocks come again: the very next frame follows them.
    playSine (600.0f, 0.5f, 4);
    frame();
    EXPECT_FALSE (editor->audioActivity.stalled);
    EXPECT_EQ (editor->inputMeter.peakTarget, meters.inPeakDb.load());
    EXPECT_EQ (editor->outputMeter.rmsTarget, meters.outRmsDb.load());
    EXPECT_GT (editor->inputMeter.peakShown, -30.0f);
    EXPECT_GT (display.gainReadoutDb[2], 1.0f);
    EXPECT_GT (loudest (display.preSpectrum), SpectrumTrace::floorDb + 10.0f);
}

TEST (AudioActivity, CountsAsStalledOnlyWhileTheBlockCountStandsStillForLongerThanAQuarterSecond)
{
    double now = 10.0;
    AudioActivity activity;
    activity.clock = [&now] { return now; };

    struct Step
    {
        double time;
        std::uint32_t blocks;
        bool stalled;
        const char* what;
    };

    const Step steps[] = {
        { 10.0, 7, false, "the first look only starts the wait" },
        { 10.25, 7, false, "a quarter of a second is not yet a stall" },
        { 10.2501, 7, true, "beyond it is" },
        { 30.0, 7, true, "and stays one" },
        { 30.0, 8, false, "one more block ends it at once" },
        { 30.2, 9, false, "blocks keep it live" },
        { 30.6, 9, true, "until they stop again" },
        { 29.0, 9, false, "a clock that ran back starts the wait again" },
        { 29.3, 9, true, "from the new time" },
        { std::numeric_limits<double>::quiet_NaN(), 9, false, "a time that is no number proves nothing" },
        { 29.3, 9, true, "the wait kept its start meanwhile" },
        { 29.3, 9 + (std::uint32_t) -10, false, "the count may wrap" },
    };

    for (const auto& step : steps)
    {
        now = step.time;
        EXPECT_EQ (activity.update (step.blocks), step.stalled) << step.what;
        EXPECT_EQ (activity.stalled, step.stalled) << step.what;
    }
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
    ASSERT_TRUE (editor->presetManager.savePreset ("My Bus", false).wasOk());
    editor->onFrame (16.0f);
    EXPECT_EQ (editor->presetManager.currentPresetName, "My Bus");

    editor->presetBox.removeListener (&counter);
}

TEST_F (FrameUpdate, ThePresetBoxNamesWhatTheActiveSlotWasLoadedFromOrNothing)
{
    auto& box = editor->presetBox;
    auto& manager = editor->presetManager;

    // A user preset as the box's dialogs save, load and delete it: the manager acts, the box follows.
    const auto userAction = [&manager] (const std::function<void()>& action)
    {
        action();
        morlen::presets::PresetComboBox::showCurrentNameOf (manager);
    };
    const auto entryOf = [&manager] (const juce::String& name)
    {
        for (const auto& entry : manager.getLibrary().scan())
            if (juce::String::fromUTF8 (entry.name.c_str()) == name)
                return entry;

        ADD_FAILURE() << "no preset " << name;
        return morlen::presets::PresetEntry {};
    };

    const auto program = [this] (int index) { return processor.getProgramName (index); };

    struct Case
    {
        std::function<void()> action;
        juce::String shown;
        const char* what;
    };

    const Case cases[] = {
        { [] {}, "", "a fresh processor names nothing" },
        { [&] { box.setSelectedId (5, juce::sendNotificationSync); }, program (4), "a program applied from the box" },
        { [&] { processor.setActiveSlot (true); }, "", "slot B was never loaded from a preset" },
        { [&] { userAction ([&] { ASSERT_TRUE (manager.savePreset ("Mine", false).wasOk()); }); }, "Mine", "saved in B" },
        { [&] { processor.setActiveSlot (false); }, program (4), "A was loaded from the program" },
        { [&] { processor.setActiveSlot (true); }, "Mine", "and B holds the user preset" },
        { [&] { processor.setCurrentProgram (1); }, program (1), "a program chosen by the host" },
        { [&] { userAction ([&] { ASSERT_TRUE (manager.loadPreset (entryOf ("Mine")).wasOk()); }); }, "Mine", "loaded in B" },
        { [&] { processor.copyStateToOtherSlot(); processor.setActiveSlot (false); }, "Mine", "COPY carries the name into A" },
        { [&] { userAction ([&] { ASSERT_TRUE (manager.deletePreset (entryOf ("Mine")).wasOk()); }); }, "", "the loaded preset deleted" },
        { [&] { processor.setActiveSlot (true); }, "", "nor does B name it any more" },
        { [&] { processor.setCurrentProgram (2); processor.setActiveSlot (false); }, "", "A is still nothing" },
        { [&] { processor.setActiveSlot (true); }, program (2), "B keeps its program" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.action();
        editor->onFrame (16.0f);
        editor->onFrame (16.0f);

        EXPECT_EQ (box.getText(), c.shown);
        EXPECT_EQ (manager.currentPresetName, c.shown == "Mine" ? c.shown : juce::String()) << "the name the box ticks";

        if (c.shown.isEmpty())
        {
            EXPECT_EQ (box.getSelectedId(), 0);
        }
    }

    // A state from the host names nothing, in either slot.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    editor->onFrame (16.0f);
    EXPECT_EQ (box.getText(), "");
    processor.setActiveSlot (false);
    editor->onFrame (16.0f);
    EXPECT_EQ (box.getText(), "");
}

TEST_F (FrameUpdate, UndoAndRedoOfALoadBeforeTheNextFrameNameWhatTheBoxNamedThen)
{
    auto& box = editor->presetBox;
    auto& manager = editor->presetManager;
    ASSERT_TRUE (manager.savePreset ("Mine", false).wasOk());
    box.setSelectedId (6, juce::sendNotificationSync);
    editor->onFrame (16.0f);
    ASSERT_EQ (box.getText(), "Pumpy Multi");

    // "Mine" picked from the box, which shows it at once, and UNDO pressed before the next frame.
    const auto listed = manager.getLibrary().scan();
    ASSERT_EQ (listed.size(), 1u);
    ASSERT_TRUE (manager.loadPreset (listed.front()).wasOk());
    box.showUserPresetName (manager.currentPresetName);
    undosteps::undo (processor);
    editor->onFrame (16.0f);

    EXPECT_EQ (box.getText(), "Pumpy Multi");
    EXPECT_EQ (box.getSelectedId(), 6);
    EXPECT_EQ (manager.currentPresetName, "") << "the undone preset is not ticked";

    undosteps::redo (processor);
    editor->onFrame (16.0f);
    EXPECT_EQ (box.getText(), "Mine");
    EXPECT_EQ (manager.currentPresetName, "Mine");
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

// However slowly the glow creeps, the strip on screen stays the strip a whole repaint would draw.
TEST_F (FrameUpdate, AGlowCreepingBySmallStepsRepaintsTheStripWhenItsDrawnAlphasChange)
{
    finishAnimations();

    PaintProbe strip;
    editor->addAndMakeVisible (strip);
    strip.setBounds (juce::Rectangle<int> (4, 4).withCentre ({ editor->flowArea.getCentreX(), (int) editor->flowStripGeometry().lineY }));

    setPlain ("harmIn", 0.68f); // aims the glow at 0.51, in steps of under 0.002 a frame from 0.5
    editor->flowGlow = editor->paintedFlowGlow = 0.5f;
    paintPending();
    strip.paints = 0;

    for (int i = 0; i < 60; ++i)
    {
        editor->onFrame (16.0f);
        paintPending();
    }

    ASSERT_NE (drawnFlowAlphas (editor->flowGlow), drawnFlowAlphas (0.5f)) << "the creep changes what the strip draws";
    EXPECT_GT (strip.paints, 0);
    EXPECT_EQ (drawnFlowAlphas (editor->paintedFlowGlow), drawnFlowAlphas (editor->flowGlow));
    editor->removeChildComponent (&strip);
}

// A change of the glow repaints the rows of the strip's parts whose drawn alphas changed, and
// painting just those rows over the strip drawn before gives exactly the pixels of a whole repaint.
TEST_F (FrameUpdate, AGlowChangeRepaintsTheRowsOfTheStripPartsItChangesWithEveryPixelTheyChange)
{
    finishAnimations();

    // Neighbouring glows whose drawn alphas differ in the labels' alone, and in the line's alone.
    constexpr auto step = 0.0005f;
    auto labelsOnly = -1.0f, lineOnly = -1.0f;

    for (auto glow = 0.3f; glow < 0.7f; glow += step)
    {
        const auto a = drawnFlowAlphas (glow), b = drawnFlowAlphas (glow + step);
        const auto line = ! std::equal (a.begin(), a.begin() + 4, b.begin()), labels = a[4] != b[4];

        if (labels && ! line && labelsOnly < 0.0f)
            labelsOnly = glow;

        if (line && ! labels && lineOnly < 0.0f)
            lineOnly = glow;
    }

    ASSERT_GE (labelsOnly, 0.0f);
    ASSERT_GE (lineOnly, 0.0f);

    const auto geometry = editor->flowStripGeometry();
    const auto flow = editor->flowArea;
    const juce::Rectangle<int> onLine (flow.getX() + flow.getWidth() / 5, (int) geometry.lineY, 1, 1);
    const juce::Rectangle<int> onLabels (flow.getX() + (int) (0.42f * (float) flow.getWidth()), (int) geometry.labelCentreY, 1, 1);

    const auto render = [this] (float glow, juce::Image image, const juce::RectangleList<int>* area)
    {
        editor->flowGlow = glow;
        juce::Graphics g (image);

        if (area != nullptr)
            g.reduceClipRegion (*area);

        editor->paintEntireComponent (g, true);
        return image;
    };

    const auto blank = [this] { return juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true); };

    struct Case
    {
        const char* what;
        float from, to;
        bool line, labels;
    };

    const Case cases[] {
        { "the labels' alpha", labelsOnly, labelsOnly + step, false, true },
        { "the line's alphas", lineOnly, lineOnly + step, true, false },
        { "every alpha", 0.1f, 0.9f, true, true },
        { "nothing drawn yet", -1.0f, 0.4f, true, true },
    };

    for (const auto& c : cases)
    {
        const auto area = editor->flowStripChangedArea (c.from, c.to);
        ASSERT_FALSE (area.isEmpty()) << c.what;
        EXPECT_EQ (area.intersects (onLine), c.line) << c.what;
        EXPECT_EQ (area.intersects (onLabels), c.labels) << c.what;
        EXPECT_LT (area.getBounds().getHeight(), flow.getHeight()) << c.what;

        if (c.from >= 0.0f)
        {
            const auto part = render (c.to, render (c.from, blank(), nullptr), &area);
            EXPECT_EQ (testsupport::differingPixels (part, render (c.to, blank(), nullptr)), 0) << c.what;
        }
    }

    EXPECT_TRUE (editor->flowStripChangedArea (0.5f, 0.5f).isEmpty());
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
