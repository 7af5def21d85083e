// A host automating the plug-in while its window is open: the values arrive on the audio thread just
// before each block, as a VST3 host's do, while the message loop runs on the test's main thread. The
// audio thread must neither allocate, nor lock anything but JUCE's critical sections, nor make a
// system call for them (but a wait for a contended critical section), and every control in the
// window must still come to show the value its parameter ends with.
#include "processor/ParameterIds.h"

#include "EditorTestSupport.h"
#include "support/WatchedAudioThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>

namespace
{
using editortest::pumpUntil;

class HostAutomation : public editortest::EditorWindow
{
protected:
    /** A control in the window, the parameter it is bound to and whether it shows that parameter's
        value now. */
    struct Bound
    {
        juce::String id;
        std::function<bool (float plainValue)> shows;
    };

    std::vector<Bound> boundControls()
    {
        std::vector<Bound> bound;

        const auto knob = [&] (const juce::String& id, kvoui::PrecisionKnob& k)
        {
            bound.push_back ({ id, [&k] (float v)
                               { return std::abs (k.slider.getValue() - (double) v) <= 1.0e-4 * std::max (1.0, std::abs ((double) v)); } });
        };

        const auto selector = [&] (const juce::String& id, atrium5::glass::SegmentSelector& s)
        { bound.push_back ({ id, [&s] (float v) { return s.selected == (int) std::lround (v); } }); };

        const auto toggle = [&] (const juce::String& id, juce::Button& b)
        { bound.push_back ({ id, [&b] (float v) { return b.getToggleState() == (v >= 0.5f); } }); };

        for (int band = 0; band < numBands; ++band)
        {
            auto& strip = editor->bandStrips[band];
            const auto id = [band] (int p) { return bandParamId (band, bandParamNames[p]); };
            knob (id (bandThresh), *strip.thresholdKnob);
            knob (id (bandRatio), *strip.ratioKnob);
            knob (id (bandKnee), *strip.kneeKnob);
            knob (id (bandAttack), *strip.attackKnob);
            knob (id (bandRelease), *strip.releaseKnob);
            knob (id (bandMakeup), *strip.makeupKnob);
            knob (id (bandRange), *strip.rangeKnob);
            knob (id (bandDetHpfHz), *strip.detHpfKnob);
            selector (id (bandMode), *strip.modeSelector);
            selector (id (bandDetector), *strip.detectSelector);
            toggle (id (bandOn), *strip.onButton);
            toggle (id (bandSolo), *strip.soloButton);
            toggle (id (bandMute), *strip.muteButton);
        }

        knob ("harmIn", *editor->inDriveKnob);
        knob ("harmOut", *editor->outExciterKnob);
        knob ("mix", *editor->mixKnob);
        knob ("outputTrim", *editor->outputKnob);
        selector ("harmInMode", *editor->harmModeSelector);
        toggle ("harmComp", editor->compButton);
        return bound;
    }

    /** The ids of the bound controls whose parameter's value they do not show. */
    std::vector<juce::String> controlsBehind (const std::vector<Bound>& bound)
    {
        std::vector<juce::String> behind;

        for (const auto& b : bound)
            if (! b.shows (plain (b.id)))
                behind.push_back (b.id);

        return behind;
    }
};

TEST_F (HostAutomation, ValuesOnTheAudioThreadCostItNothingAndTheOpenWindowShowsThem)
{
    constexpr int maxBlock = 512, numBlocks = 300;
    processor.prepareToPlay (48000.0, maxBlock);

    // The crossovers have no control of their own but the display, which takes them through an
    // attachment too; the latency-changing settings stay out, their own tests move them.
    const auto bound = boundControls();
    std::vector<juce::RangedAudioParameter*> automated;

    for (const auto& b : bound)
        automated.push_back (&param (b.id));

    for (int k = 0; k < numCrossovers; ++k)
        automated.push_back (&param (xoverParamId (k)));

    audiothread::WatchedAudioThread audioThread;
    ASSERT_TRUE (audioThread.isWatching()) << "this machine does not let a thread watch its system calls (seccomp)";

    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    std::uniform_int_distribution<int> blockSize (1, maxBlock);

    // A VST3 host's value as JUCE's wrapper applies it: only a changed one, telling every listener.
    const auto automate = [&] (int block)
    {
        for (size_t p = 0; p < automated.size(); ++p)
        {
            const auto value = 0.5f + 0.45f * std::sin (0.13f * (float) block + 0.7f * (float) p);

            if (automated[p]->getValue() != value)
                automated[p]->setValueNotifyingHost (value);
        }
    };

    // The first value applied on a thread and the first block: what a host's audio thread pays once.
    audioThread.perform ([&] { automate (-1); processor.processBlock (buffer, midi); });

    for (const auto randomSizes : { false, true })
    {
        const auto* phase = randomSizes ? "random block sizes" : "blocks of 512";
        audiothread::Counts counts;
        audioThread.takeLockUses();

        for (int block = 0; block < numBlocks; ++block)
        {
            const auto n = randomSizes ? blockSize (random) : maxBlock;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, sample (random));

            audioThread.perform ([&]
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
                audiothread::ScopedCount count;
                automate (block);
                processor.processBlock (view, midi);
                counts.add (count, block);
            });
        }

        EXPECT_EQ (counts.allocations, 0) << phase << ", first in block " << counts.firstAllocation;
        // JUCE takes each parameter's listener lock to tell its listeners, and the message thread
        // takes it too whenever it sets a parameter or a listener joins or leaves: under load this
        // thread may find it held and wait in the kernel. No other lock (the controls' attachments
        // hear every value here), and nothing else may reach the kernel.
        EXPECT_EQ (audiothread::locksBeyondCriticalSections (audioThread.takeLockUses()), "") << phase;
        EXPECT_EQ (counts.otherThanFutex, 0) << phase << ", first in block " << counts.firstSystemCall
                                             << ", the last one number " << counts.lastSystemCall;
        std::cout << phase << ": " << counts.mutexLocks << " mutex locks and " << counts.systemCalls
                  << " futex calls for " << automated.size() << " parameters in " << numBlocks << " blocks" << std::endl;

        // A frame or two later every control shows where the automation left its parameter. Most
        // have moved since the last frame, so a control that is not told stays behind.
        pumpUntil ([&] { return controlsBehind (bound).empty(); }, 10000);
        const auto behind = controlsBehind (bound);
        EXPECT_TRUE (behind.empty()) << phase << ": " << behind.size() << " of " << bound.size()
                                     << " controls behind, the first " << behind.front();
    }

    processor.releaseResources();
}
} // namespace
