// The processor's audio entry points: parameter snapshot, mono input, latency report, bypass,
// floating-point mode and meters over whole host blocks.
#include "EngineTestSupport.h"
#include "processor/PluginProcessor.h"
#include "support/LatencyReport.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

using namespace enginetest;

namespace
{
// Converts the plain value to 0..1 through the parameter's own range. It sets the value the way
// host automation would, notifying listeners.
void setPlain (KorvaloAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void fill (juce::AudioBuffer<float>& buffer, int channel, const Signal& s)
{
    // Copies as many samples as the buffer holds, so the signal must be at least that long.
    buffer.copyFrom (channel, 0, s.data(), buffer.getNumSamples());
}

// The floating-point mode of this thread (0 where there is none to read), without the sticky
// exception flags, which any arithmetic of the test itself may raise.
unsigned int fpControlWord()
{
#if defined(__SSE__)
    // MXCSR's low six bits are the exception flags. The rest holds the rounding mode and the
    // flush-to-zero and denormals-are-zero bits, which processBlock must hand back unchanged.
    return _mm_getcsr() & ~0x3fu;
#else
    return 0;
#endif
}

// Field by field, so a failure names the field. Plain values may differ by float rounding: the
// parameters keep their defaults snapped to their intervals.
void expectSameSettings (const EngineSettings& a, const EngineSettings& b, const char* context)
{
    EXPECT_FLOAT_EQ (a.harmIn, b.harmIn) << context;
    EXPECT_EQ (a.harmInMode, b.harmInMode) << context;
    EXPECT_EQ (a.harmOs, b.harmOs) << context;
    EXPECT_EQ (a.harmComp, b.harmComp) << context;
    EXPECT_EQ (a.lowLatency, b.lowLatency) << context;
    EXPECT_FLOAT_EQ (a.harmOut, b.harmOut) << context;
    EXPECT_FLOAT_EQ (a.mix, b.mix) << context;
    EXPECT_FLOAT_EQ (a.outputTrim, b.outputTrim) << context;
    EXPECT_FLOAT_EQ (a.lookaheadMs, b.lookaheadMs) << context;

    // The five crossovers and six bands are compared by index, so a failure names its position
    // counting from 1.
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (a.xover[i], b.xover[i]) << context << ", crossover " << i + 1;

    EXPECT_EQ (a.dspVersion, b.dspVersion) << context;

    for (int n = 0; n < 6; ++n)
    {
        const auto& x = a.bands[n];
        const auto& y = b.bands[n];
        EXPECT_FLOAT_EQ (x.thresh, y.thresh) << context << ", band " << n + 1;
        EXPECT_FLOAT_EQ (x.ratio, y.ratio) << context << ", band " << n + 1;
        EXPECT_FLOAT_EQ (x.knee, y.knee) << context << ", band " << n + 1;
        EXPECT_FLOAT_EQ (x.attack, y.attack) << context << ", band " << n + 1;
        EXPECT_FLOAT_EQ (x.release, y.release) << context << ", band " << n + 1;
        EXPECT_FLOAT_EQ (x.makeup, y.makeup) << context << ", band " << n + 1;
        EXPECT_FLOAT_EQ (x.range, y.range) << context << ", band " << n + 1;
        EXPECT_EQ (x.upward, y.upward) << context << ", band " << n + 1;
        EXPECT_EQ (x.detector, y.detector) << context << ", band " << n + 1;
        EXPECT_FLOAT_EQ (x.detHpfHz, y.detHpfHz) << context << ", band " << n + 1;
        EXPECT_EQ (x.on, y.on) << context << ", band " << n + 1;
        EXPECT_EQ (x.solo, y.solo) << context << ", band " << n + 1;
        EXPECT_EQ (x.mute, y.mute) << context << ", band " << n + 1;
    }
}

// One mono input bus and one stereo output bus is the layout that the mono-copy and bypass tests
// need the processor to accept.
juce::AudioProcessor::BusesLayout monoInStereoOut()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}
} // namespace

TEST (ProcessorAudio, SnapshotConvertsRawValues)
{
    KorvaloAudioProcessor processor;
    setPlain (processor, "harmInMode", 1.0f);
    setPlain (processor, "harmOs", 2.0f);
    setPlain (processor, "harmComp", 0.0f);
    setPlain (processor, "mix", 0.5f);
    // The id xover3 lands in xover[2].
    setPlain (processor, "xover3", 2000.0f);
    // In this test, bandParamId's index is also the index into bands. Mode 1 reads as upward.
    setPlain (processor, bandParamId (2, "mode"), 1.0f);
    setPlain (processor, bandParamId (2, "detector"), 0.0f);
    setPlain (processor, bandParamId (4, "solo"), 1.0f);
    setPlain (processor, bandParamId (5, "thresh"), -40.0f);
    // dspVersion is a plain member, not a parameter, and still goes into the snapshot.
    processor.dspVersion = 1;

    const auto s = processor.makeEngineSettings();
    EXPECT_EQ (s.harmInMode, 1);
    EXPECT_EQ (s.harmOs, 2);
    EXPECT_FALSE (s.harmComp);
    EXPECT_FLOAT_EQ (s.mix, 0.5f);
    EXPECT_FLOAT_EQ (s.xover[2], 2000.0f);
    EXPECT_TRUE (s.bands[2].upward);
    EXPECT_EQ (s.bands[2].detector, 0);
    EXPECT_TRUE (s.bands[4].solo);
    EXPECT_FLOAT_EQ (s.bands[5].thresh, -40.0f);
    EXPECT_EQ (s.dspVersion, 1);
    // Band 0 was never touched, so it keeps mode 0 (not upward) and detector 1.
    EXPECT_FALSE (s.bands[0].upward);
    EXPECT_EQ (s.bands[0].detector, 1);
}

TEST (ProcessorAudio, EveryNonFiniteRawValueFallsBackToItsParameterDefault)
{
    // A fresh record holds the parameters' defaults, so a fresh processor snapshots to it...
    KorvaloAudioProcessor processor;
    const EngineSettings defaults;
    expectSameSettings (processor.makeEngineSettings(), defaults, "parameters at their defaults");

    // ...and so does one whose every raw value, moved away from the default first, is poisoned.
    const float poisons[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() };

    for (const auto poison : poisons)
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            // Each normalized value is first moved to the other side of 0.5 from its default. A
            // snapshot that passed the value through unchecked would then differ from the
            // defaults.
            ranged->setValueNotifyingHost (ranged->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
            // The poison goes straight into the raw atomic, so it skips the parameter's range
            // conversion and clamping.
            processor.parameters.getRawParameterValue (ranged->getParameterID())->store (poison);
        }

        // The poison's printed value labels the failures of each round.
        expectSameSettings (processor.makeEngineSettings(), defaults, std::to_string (poison).c_str());
    }
}

TEST (ProcessorAudio, NonFiniteRawValuesFallBackToDefaults)
{
    KorvaloAudioProcessor processor;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Every value away from its default first, so a fallback is visible.
    setPlain (processor, "mix", 0.3f);
    // mix, harmComp and band 1's on are moved away from their defaults. A fallback then shows as a
    // change, not as an untouched value.
    setPlain (processor, "harmComp", 0.0f);
    setPlain (processor, bandParamId (1, "on"), 0.0f);

    // NaN, plus infinity and minus infinity are spread over float, choice and on/off parameters.
    const std::pair<juce::String, float> poisoned[] {
        { "harmIn", nan }, { "harmInMode", inf }, { "harmComp", nan }, { "mix", inf }, { "outputTrim", -inf },
        { "lookaheadMs", nan }, { "xover3", nan }, { bandParamId (1, "thresh"), -inf }, { bandParamId (1, "on"), nan },
        { bandParamId (1, "detector"), nan }, { bandParamId (3, "release"), inf }, { bandParamId (5, "ratio"), nan },
    };

    for (const auto& [id, value] : poisoned)
        processor.parameters.getRawParameterValue (id)->store (value);

    const auto s = processor.makeEngineSettings();
    const EngineSettings defaults;
    EXPECT_EQ (s.harmIn, defaults.harmIn);
    EXPECT_EQ (s.harmInMode, defaults.harmInMode);
    EXPECT_EQ (s.harmComp, defaults.harmComp);
    // These are the defaults expected for each poisoned raw value. For example, mix 1, trim 0 dB,
    // xover3 1000 Hz, threshold -18 dB, release 120 ms and ratio 4.
    EXPECT_EQ (s.mix, 1.0f);
    EXPECT_EQ (s.outputTrim, 0.0f);
    EXPECT_EQ (s.lookaheadMs, 0.0f);
    EXPECT_EQ (s.xover[2], 1000.0f);
    EXPECT_EQ (s.bands[1].thresh, -18.0f);
    EXPECT_TRUE (s.bands[1].on);
    EXPECT_EQ (s.bands[1].detector, 1);
    EXPECT_EQ (s.bands[3].release, 120.0f);
    EXPECT_EQ (s.bands[5].ratio, 4.0f);

    // And the audio stays clean with those values in place.
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    fill (buffer, 0, sine (440.0, 48000.0, 512, 0.5f));
    fill (buffer, 1, sine (440.0, 48000.0, 512, 0.5f));
    juce::MidiBuffer midi;
    // processBlock reads the same poisoned raw values, so the fallback must also hold on the audio
    // path.
    processor.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}

TEST (ProcessorAudio, MonoInputIsCopiedAndExtraChannelsAreLeftAlone)
{
    KorvaloAudioProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (monoInStereoOut()));
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    processor.prepareToPlay (48000.0, 256);

    const auto tone = sine (300.0, 48000.0, 1024, 0.6f);
    const auto extra = noise (1024, 0.3f, 9);
    // The buffer has three channels while the layout has one input and two outputs. Channel 1
    // holds leftover host data and channel 2 lies beyond both buses.
    juce::AudioBuffer<float> buffer (3, 1024);
    fill (buffer, 0, tone);
    fill (buffer, 1, noise (1024, 0.9f, 5)); // whatever the host left there
    fill (buffer, 2, extra);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int i = 0; i < 1024; ++i)
    {
        // Channel 1 must match channel 0 exactly, so the noise left there is overwritten. Channel
        // 2 must keep its contents.
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << i;
        ASSERT_EQ (buffer.getSample (2, i), extra[(size_t) i]) << i;
    }

    // The second half is checked so the copy is also known to be audible, not two silent channels.
    EXPECT_GT (buffer.getRMSLevel (0, 512, 512), 0.1f);
}

TEST (ProcessorAudio, LeavesAudioAloneBeforePrepare)
{
    KorvaloAudioProcessor processor;
    const auto in = noise (300, 0.5f);
    juce::AudioBuffer<float> buffer (2, 300);
    fill (buffer, 0, in);
    fill (buffer, 1, in);
    juce::MidiBuffer midi;

    // Before prepareToPlay, both the processing and the bypassed path must return the buffer
    // unchanged.
    processor.processBlock (buffer, midi);
    processor.processBlockBypassed (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (buffer.getSample (c, i), in[(size_t) i]);

    // Zero-length and zero-channel buffers must also pass through before prepare.
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    processor.processBlock (noChannels, midi);
    // The input peak meter stays at its -100 dB floor, so none of these calls metered anything.
    EXPECT_EQ (processor.engine.meters.inPeakDb.load(), -100.0f);
}

TEST (ProcessorAudio, ReportsLatencyAndDelaysTheBypassedPathByIt)
{
    KorvaloAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // The default settings add no latency.
    EXPECT_EQ (processor.getLatencySamples(), 0);

    setPlain (processor, "lookaheadMs", 5.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // The lookahead change is read by processBlock. It reaches getLatencySamples only once
    // deliverLatency reports success.
    processor.processBlock (buffer, midi);
    ASSERT_TRUE (testsupport::deliverLatency (processor));
    // 5 ms at 48 kHz is 240 samples.
    EXPECT_EQ (processor.getLatencySamples(), 240);

    // Audible harmonics at 4x add the oversampler's delay.
    setPlain (processor, "harmInMode", 1.0f);
    setPlain (processor, "harmOs", 2.0f);
    processor.processBlock (buffer, midi);
    ASSERT_TRUE (testsupport::deliverLatency (processor));
    const auto latency = 240 + processor.engine.getOversamplerLatency (2);
    EXPECT_GT (latency, 240);
    EXPECT_EQ (processor.getLatencySamples(), latency);

    juce::AudioBuffer<float> bypassed (2, 2048);
    bypassed.clear();
    // The impulse has opposite signs on the two channels, so a swap or a mixed channel would show.
    bypassed.setSample (0, 100, 1.0f);
    bypassed.setSample (1, 100, -1.0f);
    processor.processBlockBypassed (bypassed, midi);
    EXPECT_EQ (bypassed.getSample (0, 100 + latency), 1.0f);
    EXPECT_EQ (bypassed.getSample (1, 100 + latency), -1.0f);
    // A magnitude of 1 and an RMS of sqrt(1/2048) leave room for exactly one nonzero sample of
    // size 1 in channel 0. Nothing else leaks through.
    EXPECT_FLOAT_EQ (bypassed.getMagnitude (0, 0, 2048), 1.0f);
    EXPECT_FLOAT_EQ (bypassed.getRMSLevel (0, 0, 2048), std::sqrt (1.0f / 2048.0f));
}

TEST (ProcessorAudio, SilenceAfterSignalHasNoSubnormalsAndTheFpModeIsRestored)
{
    KorvaloAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    setPlain (processor, "lookaheadMs", 3.0f);
    setPlain (processor, bandParamId (1, "detHpfHz"), 200.0f);
    setPlain (processor, bandParamId (2, "mode"), 1.0f);

    const auto before = fpControlWord();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    const auto loud = noise (512, 0.9f, 11);

    // Twenty blocks of loud noise are followed by 380 silent ones. Filter and envelope states that
    // decay toward zero would pass through the subnormal range if nothing stopped them.
    for (int block = 0; block < 400; ++block)
    {
        if (block < 20)
        {
            fill (buffer, 0, loud);
            fill (buffer, 1, loud);
        }
        else
        {
            buffer.clear();
        }

        processor.processBlock (buffer, midi);
        // Each call must return the thread's floating-point mode exactly as it found it.
        ASSERT_EQ (fpControlWord(), before);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_NE (std::fpclassify (buffer.getSample (c, i)), FP_SUBNORMAL) << "block " << block;
    }

    // Input that is itself subnormal counts as silence inside the callback and comes out as zeros.
    for (int block = 0; block < 4; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-40f * (float) (1 + i % 50));

        processor.processBlock (buffer, midi);
        ASSERT_EQ (fpControlWord(), before);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "subnormal block " << block << ", sample " << i;
    }
}

TEST (ProcessorAudio, BlockMetersMatchAcrossChunkSizes)
{
    const auto tone = sine (1000.0, 48000.0, 4096, 0.8f);
    const auto bass = sine (80.0, 48000.0, 4096, 0.4f);
    float results[2][5] {};

    // Prepared for 256 or 4096 samples, the processor is fed 4096-sample blocks either way. With
    // 256, the host block is larger than the prepared size.
    for (const int prepared : { 256, 4096 })
    {
        KorvaloAudioProcessor processor;
        processor.prepareToPlay (48000.0, prepared);
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;

        for (int warmUp = 0; warmUp < 10; ++warmUp)
        {
            fill (buffer, 0, tone);
            fill (buffer, 1, bass);
            processor.processBlock (buffer, midi);
        }

        const auto& m = processor.engine.meters;
        // Row 0 holds the 256-sample run and row 1 the 4096-sample run.
        auto* r = results[prepared == 256 ? 0 : 1];
        r[0] = m.inPeakDb;
        r[1] = m.inRmsDb;
        r[2] = m.outPeakDb;
        r[3] = m.outRmsDb;
        r[4] = m.maxReductionDb;
    }

    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR (results[0][k], results[1][k], 0.02f) << "meter " << k;

    // The 4096-sample run must really compress, by more than 1 dB, so the comparison is not
    // between two idle meters.
    EXPECT_LT (results[1][4], -1.0f);
}

TEST (ProcessorAudio, BypassedMonoInputComesOutOnBothChannelsDelayed)
{
    KorvaloAudioProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (monoInStereoOut()));
    processor.prepareToPlay (48000.0, 512);
    setPlain (processor, "lookaheadMs", 5.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // The latency is read straight from the engine's atomic after one block, without
    // deliverLatency.
    ASSERT_EQ (processor.engine.latencySamples.load(), 240);

    juce::AudioBuffer<float> bypassed (2, 1024);
    bypassed.clear();
    bypassed.setSample (0, 100, 0.75f);
    fill (bypassed, 1, noise (1024, 0.9f, 4)); // whatever the host left there
    processor.processBlockBypassed (bypassed, midi);

    // The impulse at 100 comes out 240 samples later.
    EXPECT_EQ (bypassed.getSample (0, 340), 0.75f);
    // 0.75 / sqrt(1024) = 0.75 / 32, so the delayed impulse is the only nonzero sample in channel
    // 0.
    EXPECT_FLOAT_EQ (bypassed.getRMSLevel (0, 0, 1024), 0.75f / 32.0f) << "nothing but the delayed impulse";

    // Bypassed mono input goes to channel 1 as well, overwriting the host's noise.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (bypassed.getSample (1, i), bypassed.getSample (0, i)) << i;
}

TEST (ProcessorAudio, DetectorChoiceReachesTheEngine)
{
    // A steady 40 Hz sine, all in band 1, at -6 dBFS peak; threshold -18, ratio 4: the peak detector
    // reads 12 dB over and takes 9 dB off, the RMS detector reads 3 dB less and takes about 2.25 dB less.
    const auto tone = sine (40.0, 48000.0, 120 * 512, 0.5f);
    float reduction[2] {};

    for (const int detector : { 0, 1 })
    {
        KorvaloAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        // The literal id band1_ addresses bands[0].
        setPlain (processor, "band1_detector", (float) detector);
        ASSERT_EQ (processor.makeEngineSettings().bands[0].detector, detector);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // 120 blocks of 512 samples is 1.28 s, so the envelope has settled before the meter is
        // read.
        for (int block = 0; block < 120; ++block)
        {
            buffer.copyFrom (0, 0, tone.data() + block * 512, 512);
            buffer.copyFrom (1, 0, tone.data() + block * 512, 512);
            processor.processBlock (buffer, midi);
        }

        // bandGainDb is negative while a band reduces. Here it is band 1's gain after the last
        // block.
        reduction[detector] = processor.engine.meters.bandGainDb[0].load();
    }

    // The peak envelope sags a little between the tone's peaks over its 120 ms release.
    EXPECT_NEAR (reduction[1], -9.0f, 1.0f) << "peak";
    // The RMS detector reads 12 - 3 = 9 dB over, and 9 * (1 - 1/4) = 6.75 dB comes off.
    EXPECT_NEAR (reduction[0], -6.75f, 0.5f) << "RMS";
    EXPECT_LT (reduction[1], reduction[0] - 1.0f);
}

TEST (ProcessorAudio, OverlappingLoadsAreHeardOnlyOnceTheLastHasEnded)
{
    // The lookahead, which the engine takes at once over silence, shows which settings a block played.
    KorvaloAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // Each call plays one silent block and returns the lookahead that block used, in samples. 0,
    // 120 and 240 stand for 0, 2.5 and 5 ms.
    const auto latencyOfNextBlock = [&]
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        return processor.engine.latencySamples.load();
    };

    juce::MemoryBlock fiveMs;
    {
        KorvaloAudioProcessor source;
        setPlain (source, "lookaheadMs", 5.0f);
        // The state comes from a separate processor whose lookahead is 5 ms.
        source.getStateInformation (fiveMs);
    }

    ASSERT_EQ (latencyOfNextBlock(), 0);
    // beforeLoad and afterLoad bracket a preset load. While a load is open, new settings are held
    // back from the audio.
    auto config = processor.buildPresetManagerConfig();

    // A user preset loads on the message thread while a host restores a state on its own thread.
    config.beforeLoad();
    // The state is restored on another thread and joined, so it has fully finished before the next
    // block. Its settings must still wait.
    std::thread ([&] { processor.setStateInformation (fiveMs.getData(), (int) fiveMs.getSize()); }).join();
    EXPECT_EQ (latencyOfNextBlock(), 0) << "the preset is still loading";

    // A program applied from inside the preset's load (nested) ends before it.
    processor.setCurrentProgram (0);
    // 2.5 ms at 48 kHz is 120 samples. This is the last value written, so it is the one heard once
    // the load ends.
    processor.setParameterPlainValue ("lookaheadMs", 2.5f);
    EXPECT_EQ (latencyOfNextBlock(), 0) << "the preset is still loading";

    config.afterLoad();
    // Only when the outer load ends does the audio take the settings, and it takes the newest (2.5
    // ms), not the restored 5 ms.
    EXPECT_EQ (latencyOfNextBlock(), 120);

    // An end without its beginning cannot leave the count below zero and let the next load through.
    config.afterLoad();
    config.beforeLoad();
    processor.setParameterPlainValue ("lookaheadMs", 5.0f);
    EXPECT_EQ (latencyOfNextBlock(), 120);
    config.afterLoad();
    EXPECT_EQ (latencyOfNextBlock(), 240);
}
