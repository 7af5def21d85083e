/*
 * Tests KorvaloAudioProcessor beyond its parameter layout. It covers the state of a new instance,
 * including the two A/B slots; the raw value pointers; which bus layouts are accepted; how latency
 * marked on the engine reaches host listeners; which parameter changes reach parameterChanged; and
 * the preset manager config hooks. The latency tests write engine.latencySamples and
 * engine.latencyChanged the way the audio thread would. They then depend on
 * testsupport::deliverLatency or on the JUCE message loop for the report.
 */
#include "processor/PluginProcessor.h"
#include "support/LatencyReport.h"

#include "presets/PresetFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// A layout with exactly one input bus and one output bus.
Layout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Counts only the processor-changed notifications that flag a latency change; parameter callbacks
// are ignored.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }
};

// Runs the dispatch loop for 20 ms so that any message already queued gets its chance to run.
void runMessageLoopBriefly()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

TEST (Processor, NewInstanceState)
{
    KorvaloAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Korvalo");
    EXPECT_EQ (processor.getNumPrograms(), 6);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.usingB.load());
    EXPECT_FALSE (processor.linkAll.load());
    EXPECT_EQ (processor.dspVersion.load(), 2);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    const auto live = processor.parameters.copyState();
    EXPECT_TRUE (processor.slotA.isEquivalentTo (live));
    EXPECT_TRUE (processor.slotB.isEquivalentTo (live));
    // Equal content is not enough here: the two slots must be separate trees, so that editing one
    // leaves the other unchanged.
    EXPECT_NE (processor.slotA, processor.slotB) << "slots must be deep copies, not shared trees";

    for (const auto& threshold : processor.lastBandThresholds)
        EXPECT_EQ (threshold.load(), -18.0f);

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Processor, RawValuePointersFollowTheParameters)
{
    KorvaloAudioProcessor processor;
    processor.setParameterPlainValue ("band3_thresh", -40.0f);
    processor.setParameterPlainValue ("xover2", 500.0f);
    processor.setParameterPlainValue ("lookaheadMs", 2.5f);

    // Band and crossover arrays count from zero, so band3 is [2] and xover2 is [1]. mix was never
    // set and still reads its default of 1.
    EXPECT_FLOAT_EQ (processor.bandParamValues[2][bandThresh]->load(), -40.0f);
    EXPECT_FLOAT_EQ (processor.xoverValues[1]->load(), 500.0f);
    EXPECT_FLOAT_EQ (processor.lookaheadMsValue->load(), 2.5f);
    EXPECT_FLOAT_EQ (processor.mixValue->load(), 1.0f);
}

TEST (Processor, BusLayouts)
{
    KorvaloAudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto disabled = juce::AudioChannelSet::disabled();

    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    // Only mono and stereo are accepted. Mono can widen to stereo but stereo cannot narrow to
    // mono, and a disabled input is refused.
    const Case cases[] = {
        { mono, mono, true },
        { stereo, stereo, true },
        { mono, stereo, true },
        { stereo, mono, false },
        { disabled, stereo, false },
        { disabled, mono, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        { stereo, juce::AudioChannelSet::createLCR(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, LatencyNotificationsCoalesceSkipUnchangedValuesAndEndWithTheProcessor)
{
    // No editor is open: the processor looks for the audio thread's mark by itself.
    auto processor = std::make_unique<KorvaloAudioProcessor>();
    LatencyListener listener;
    processor->addListener (&listener);

    // Two changes marked before the message thread looks: one report, of the later latency.
    const auto markLatency = [&] (int samples)
    {
        processor->engine.latencySamples = samples;
        processor->engine.latencyChanged = true;
    };

    markLatency (64);
    markLatency (96);
    // The two marks are merged into a single report carrying 96.
    ASSERT_TRUE (testsupport::deliverLatency (*processor));
    EXPECT_EQ (processor->getLatencySamples(), 96);
    EXPECT_EQ (listener.latencyChanges, 1);

    markLatency (96);
    ASSERT_TRUE (testsupport::deliverLatency (*processor));
    EXPECT_EQ (listener.latencyChanges, 1) << "an unchanged latency must not be reported again";

    // Called directly, the report compares as well.
    processor->reportLatency();
    EXPECT_EQ (listener.latencyChanges, 1);
    // A real change, from 96 to 48, made through reportLatency counts once more.
    processor->engine.latencySamples = 48;
    processor->reportLatency();
    EXPECT_EQ (processor->getLatencySamples(), 48);
    EXPECT_EQ (listener.latencyChanges, 2);

    // A change still unreported when the processor is deleted is dropped: neither reported on the
    // way out nor delivered to the deleted object afterwards.
    markLatency (32);
    // The processor is deleted while a mark is still pending. The loop that follows gives any
    // queued delivery the chance to run, and the count must stay at 2.
    processor.reset();
    runMessageLoopBriefly();
    EXPECT_EQ (listener.latencyChanges, 2);
}

TEST (Processor, ReportsLatencyWhenCreatedAndDeletedOffTheMessageThread)
{
    // Some hosts create the processor on a thread of their own and delete it there holding the message
    // thread's lock (as JUCE's Linux VST3 wrapper does); the message thread still reports its latency.
    std::unique_ptr<KorvaloAudioProcessor> processor;
    LatencyListener listener;
    std::atomic<bool> created { false }, deleted { false };

    std::thread hostThread ([&]
    {
        processor = std::make_unique<KorvaloAudioProcessor>();
        processor->addListener (&listener);
        processor->prepareToPlay (48000.0, 512);
        auto* lookahead = processor->parameters.getParameter ("lookaheadMs");
        // A lookahead of 5 ms at 48 kHz is 240 samples, which is the latency expected once it is
        // delivered.
        lookahead->setValueNotifyingHost (lookahead->convertTo0to1 (5.0f));
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        created = true;
    });

    // The main thread keeps the message loop running while the host thread works, so anything that
    // thread posts to the message thread is handled rather than left waiting.
    while (! created)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    hostThread.join();
    ASSERT_TRUE (testsupport::deliverLatency (*processor));
    EXPECT_EQ (processor->getLatencySamples(), 240);
    EXPECT_EQ (listener.latencyChanges, 1);

    std::thread deletingThread ([&]
    {
        // A MessageManagerLock is only granted while the message thread is dispatching, so the
        // loop below has to keep running until the delete is done.
        const juce::MessageManagerLock lock;
        processor.reset();
        deleted = true;
    });

    while (! deleted)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    deletingThread.join();
    runMessageLoopBriefly();
    EXPECT_EQ (listener.latencyChanges, 1);
}

TEST (Processor, GlobalAndCrossoverChangesDoNotReachTheListener)
{
    // Counts the parameterChanged calls that reach the processor, then passes each one on
    // unchanged.
    struct CountingProcessor : KorvaloAudioProcessor
    {
        int calls = 0;
        void parameterChanged (const juce::String& id, float v) override
        {
            ++calls;
            KorvaloAudioProcessor::parameterChanged (id, v);
        }
    } processor;

    processor.setParameterPlainValue ("harmIn", 0.5f);
    processor.setParameterPlainValue ("xover1", 200.0f);
    processor.setParameterPlainValue ("outputTrim", -3.0f);
    // Changes to globals and crossovers do not reach the listener; a band parameter reaches it
    // exactly once.
    EXPECT_EQ (processor.calls, 0);

    processor.setParameterPlainValue ("band2_ratio", 8.0f);
    EXPECT_EQ (processor.calls, 1);
}

TEST (Processor, PresetManagerConfigHooks)
{
    KorvaloAudioProcessor processor;
    auto config = processor.buildPresetManagerConfig();
    EXPECT_EQ (config.processor, &processor);
    EXPECT_EQ (config.pluginCode, "Kvo1");
    EXPECT_EQ (config.productName, "Korvalo");
    EXPECT_TRUE (config.excludedParameterIds.empty());
    EXPECT_TRUE (config.presetFolders.empty());
    EXPECT_FALSE ((bool) config.skipParameterOnLoad);
    EXPECT_FALSE ((bool) config.addExtras);
    ASSERT_TRUE ((bool) config.applyExtras) << "it hands the processor the loaded preset's name";

    config.beforeLoad();
    EXPECT_TRUE (processor.restoringState.load());

    // The reset flag is cleared first, so that seeing it set afterwards shows afterLoad set it.
    processor.engine.resetRequested = false;
    processor.setParameterPlainValue ("band5_thresh", -30.0f);
    morlen::presets::Preset preset;
    preset.name = "Warm Bus";
    config.applyExtras (preset);
    config.afterLoad();
    EXPECT_FALSE (processor.restoringState.load());
    EXPECT_TRUE (processor.engine.resetRequested.load());
    // afterLoad refreshes lastBandThresholds from the live parameters; band5 is index 4.
    EXPECT_EQ (processor.lastBandThresholds[4], -30.0f);
    EXPECT_EQ (processor.getActiveSlotPreset().userPreset, "Warm Bus");
    // applyExtras records the preset name on the active slot, and program −1 marks the slot as
    // holding no built-in program.
    EXPECT_EQ (processor.getActiveSlotPreset().program, -1);
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ("Warm Bus")) << "one step, named after the preset";

    auto moved = std::move (config);
    EXPECT_EQ (moved.processor, &processor);
    // A moved-from config is emptied: its processor is null, its code is empty and its hooks are
    // unset.
    EXPECT_EQ (config.processor, nullptr);
    EXPECT_TRUE (config.pluginCode.empty());
    EXPECT_FALSE ((bool) config.beforeLoad);
}
