// The harmonics stages inside the running processor: latency, nulls, switching, versions, allocation.
#include "processor/PluginProcessor.h"
#include "SignalTools.h"
#include "support/AudioThreadCounter.h"
#include "support/LatencyReport.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace harmonics_test;

namespace
{
// Also turns milliseconds into samples in the tests: a 3 ms lookahead is round(3 * 0.001 * 48000)
// = 144 samples.
constexpr double rate = 48000.0;
// Also the largest chunk run passes to the processor per call.
constexpr int blockSize = 512;

// A processor prepared for stereo at 48 kHz, fed a mono signal on both channels block by block.
struct EngineRig
{
    // Prepares the processor before the buffer is sized, so every test starts from a prepared 48
    // kHz stereo state with default parameters.
    EngineRig()
    {
        processor.prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
    }

    void set (const juce::String& id, float plainValue) { processor.setParameterPlainValue (id, plainValue); }

    // Writes the same plain value to the parameter with this suffix on each band 0 to numBands -
    // 1.
    void setAllBands (const char* suffix, float plainValue)
    {
        for (int b = 0; b < numBands; ++b)
            set (bandParamId (b, suffix), plainValue);
    }

    // Returns channel 0; `between` runs before each block (parameter changes "while audio runs").
    std::vector<float> run (const std::vector<float>& input, std::function<void (int)> between = {},
                            bool bypassed = false)
    {
        std::vector<float> output (input.size());
        int blockIndex = 0;

        // The last chunk may be shorter: 36000 samples give 70 full blocks (35840) and one of 160.
        for (size_t start = 0; start < input.size(); start += blockSize, ++blockIndex)
        {
            if (between)
                between (blockIndex);

            const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
            // avoidReallocating keeps the storage sized for a full block, so a short last block
            // shrinks the buffer without a new allocation.
            buffer.setSize (2, n, false, false, true);

            // The same samples go into both channels, so any later left/right mismatch shows a
            // channel-dependent path.
            for (int c = 0; c < 2; ++c)
                std::copy (input.begin() + (long) start, input.begin() + (long) start + n, buffer.getWritePointer (c));

            {
                // Only the process call sits inside the scope; buffer setup, copies and the
                // between callback are outside and are not counted.
                audiothread::ScopedCount count;

                if (bypassed)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);

                allocations += count.allocations();
                mutexLocks += count.mutexLocks();
            }

            // Sticky: once any block shows differing channels the flag stays set for the rig's
            // life.
            for (int i = 0; i < n; ++i)
                channelsDiffer = channelsDiffer || buffer.getSample (0, i) != buffer.getSample (1, i);

            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (long) start);
        }

        return output;
    }

    // getLatencySamples only changes after this delivery; as the listener test shows, running
    // blocks alone reports nothing to the host.
    void deliverLatency() { ASSERT_TRUE (testsupport::deliverLatency (processor)); }

    KorvaloAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long allocations = 0, mutexLocks = 0;
    bool channelsDiffer = false;
};

// A standalone two-channel oversampler with 2^factor oversampling and non-integer latency; the
// tests expect the processor's oversampling latency to equal its rounded value.
int oversamplerLatency (size_t factor)
{
    juce::dsp::Oversampling<float> os (2, factor, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    return juce::roundToInt (os.getLatencyInSamples());
}

// A smooth pulse: its energy lies below a few kHz, where the oversamplers' delay is flat.
std::vector<float> pulseAt (int numSamples, int position, int width = 48)
{
    // Raised-cosine pulse of width samples starting at position, peaking at 1.0 at i = width / 2;
    // position + width must not exceed numSamples.
    std::vector<float> signal ((size_t) numSamples, 0.0f);

    for (int i = 0; i < width; ++i)
        signal[(size_t) (position + i)] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) width));

    return signal;
}

// The delay of `y` against `reference`, to a fraction of a sample (parabola through the correlation peak).
double measuredDelay (const std::vector<float>& y, const std::vector<float>& reference, int maxLag)
{
    std::vector<double> correlation ((size_t) maxLag + 1);

    // At lag L the sum pairs y[i + L] with reference[i], so a positive peak lag means y is late.
    for (int lag = 0; lag <= maxLag; ++lag)
        for (size_t i = 0; i + (size_t) lag < y.size(); ++i)
            correlation[(size_t) lag] += (double) y[i + (size_t) lag] * reference[i];

    // max_element picks the first of equal maxima.
    const auto best = (int) std::distance (correlation.begin(), std::max_element (correlation.begin(), correlation.end()));

    // A peak on either edge has no neighbour on one side, so the integer lag is returned
    // unrefined.
    if (best == 0 || best == maxLag)
        return best;

    const auto a = correlation[(size_t) best - 1], b = correlation[(size_t) best], c = correlation[(size_t) best + 1];
    // Vertex of the parabola through the three points: with a = 1, b = 3, c = 2 the offset is 0.5
    // * (-1) / (-3) = 0.167, toward the larger neighbour.
    return best + 0.5 * (a - c) / (a - 2.0 * b + c);
}

// Seeded, so equal seeds give equal sequences; samples lie in [-amplitude, amplitude).
std::vector<float> noise (int numSamples, float amplitude, int seed = 1)
{
    juce::Random random (seed);
    std::vector<float> signal ((size_t) numSamples);

    for (auto& x : signal)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return signal;
}
} // namespace

TEST (EngineHarmonics, ReportedLatencyIsTheMeasuredDelayForEveryChoice)
{
    // Half a second of silence before the pulse lets every path settle before it arrives.
    const int pulsePosition = 24000;
    const auto pulse = pulseAt (36000, pulsePosition);

    // The wet path without any latency: Audible mode at drive 0 runs the stage (identity curve, DC blocker)
    // and the compressors have no range, so the path is linear and only the oversampling and lookahead can
    // move it. Two bands are off: they reach the sum through the lookahead delay alone.
    const auto configure = [] (EngineRig& rig, int os, bool lowLatency, float lookaheadMs)
    {
        rig.set ("harmInMode", 1.0f);
        rig.set ("harmIn", 0.0f);
        rig.set ("harmOs", (float) os);
        rig.set ("lowLatency", lowLatency ? 1.0f : 0.0f);
        rig.set ("lookaheadMs", lookaheadMs);
        rig.setAllBands ("range", 0.0f);
        rig.set (bandParamId (1, "on"), 0.0f);
        rig.set (bandParamId (4, "on"), 0.0f);
    };

    EngineRig referenceRig;
    configure (referenceRig, 0, false, 0.0f);
    const auto reference = referenceRig.run (pulse);
    referenceRig.deliverLatency();
    // With the reference at zero latency, the delay measured against it on the other rigs is the
    // absolute delay of their paths.
    ASSERT_EQ (referenceRig.processor.getLatencySamples(), 0);

    for (int os = 0; os < 3; ++os)
    {
        for (const bool lowLatency : { false, true })
        {
            for (const float lookaheadMs : { 0.0f, 3.0f })
            {
                SCOPED_TRACE (testing::Message() << "oversampling " << os << ", low latency " << lowLatency
                                                 << ", lookahead " << lookaheadMs << " ms");
                EngineRig rig;
                configure (rig, os, lowLatency, lookaheadMs);
                const auto wet = rig.run (pulse);
                rig.deliverLatency();

                const auto reported = rig.processor.getLatencySamples();
                // For example oversampling 1, low latency off, 3 ms lookahead: 144 +
                // oversamplerLatency (1).
                const auto expected = juce::roundToInt (lookaheadMs * 0.001 * rate)
                                    + (os > 0 && ! lowLatency ? oversamplerLatency ((size_t) os) : 0);
                EXPECT_EQ (reported, expected);

                // Tails start 1000 samples before the pulse, leaving start-up transients out of
                // the correlation; the reported value is a whole number of samples while the
                // measured delay may be fractional, hence 0.5.
                const std::vector<float> wetTail (wet.begin() + pulsePosition - 1000, wet.end());
                const std::vector<float> referenceTail (reference.begin() + pulsePosition - 1000, reference.end());
                EXPECT_NEAR (measuredDelay (wetTail, referenceTail, 400), reported, 0.5);

                // Mix 0: the input, delayed by exactly the reported latency.
                rig.set ("mix", 0.0f);
                const auto in = noise (9600, 0.5f);
                const auto dry = rig.run (in);

                // Only samples from 4800 on are compared, leaving the first 100 ms after the mix
                // change out.
                for (int i = 4800; i < 9600; ++i)
                    ASSERT_NEAR (dry[(size_t) i], in[(size_t) (i - reported)], 1.0e-6f) << "sample " << i;

                // The bypassed path keeps the same delay.
                const auto bypassed = rig.run (pulse, {}, true);
                // Compared with the raw pulse, not the reference render, and to a hundredth of a
                // sample.
                EXPECT_NEAR (measuredDelay (bypassed, pulse, 400), reported, 0.01);
            }
        }
    }
}

TEST (EngineHarmonics, LatencyChangesReachTheHostOnceWithTheLatestValue)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Counts only notifications that carry a latency change; other change details are
            // ignored.
            latencyChanges += details.latencyChanged ? 1 : 0;
        }
        int latencyChanges = 0;
    };

    EngineRig rig;
    Listener listener;
    rig.processor.addListener (&listener);
    const std::vector<float> silence (blockSize, 0.0f);

    rig.set ("harmInMode", 1.0f);
    rig.set ("harmOs", 2.0f);
    rig.run (silence);
    rig.set ("harmOs", 1.0f);
    rig.run (silence);
    // Two oversampling changes while running: neither reaches the listener yet.
    EXPECT_EQ (listener.latencyChanges, 0) << "the host hears of it on the message thread only";

    rig.deliverLatency();
    // One delivery reports once and with oversampling 1, the last value set, not the 2 set before
    // it.
    EXPECT_EQ (listener.latencyChanges, 1);
    EXPECT_EQ (rig.processor.getLatencySamples(), oversamplerLatency (1));

    // Low Latency drops the oversampler's delay; switching back to Detector Only too.
    rig.set ("lowLatency", 1.0f);
    rig.run (silence);
    rig.deliverLatency();
    EXPECT_EQ (rig.processor.getLatencySamples(), 0);

    rig.set ("lowLatency", 0.0f);
    rig.set ("harmOs", 2.0f);
    rig.run (silence);
    rig.deliverLatency();
    EXPECT_EQ (rig.processor.getLatencySamples(), oversamplerLatency (2));

    rig.set ("harmInMode", 0.0f);
    rig.run (silence);
    rig.deliverLatency();
    EXPECT_EQ (rig.processor.getLatencySamples(), 0);
    // Four in all: the first delivery, Low Latency on, oversampling 2, Detector Only.
    EXPECT_EQ (listener.latencyChanges, 4);

    rig.run (silence);
    rig.deliverLatency();
    EXPECT_EQ (listener.latencyChanges, 4) << "an unchanged latency is not reported again";

    rig.processor.removeListener (&listener);
}

TEST (EngineHarmonics, AudibleSaturationAddsOddHarmonicsOnlyAndZeroDriveIsInaudible)
{
    // About 2 kHz, mostly in band 4; bands off so that only the saturation shapes the signal.
    const int bin = 683;
    // Three fftSize blocks; the spectra below analyse from 2 * fftSize on, after two blocks of
    // settling.
    const auto input = makeSine (3 * fftSize, binFrequency (bin, rate), rate, 0.3f);
    // A fresh rig per call, with all bands and the compensation off, so renders share no state.
    const auto measure = [&] (float drive, int mode)
    {
        EngineRig rig;
        rig.setAllBands ("on", 0.0f);
        rig.set ("harmComp", 0.0f);
        rig.set ("harmInMode", (float) mode);
        rig.set ("harmIn", drive);
        return rig.run (input);
    };

    const auto clean = measure (0.0f, 0);
    const auto zeroDrive = measure (0.0f, 1);
    const auto driven = measure (1.0f, 1);

    // Zero drive in Audible mode: only the 5 Hz DC blocker differs from the untouched path.
    double difference = 0.0;

    // Skips the first fftSize samples, where the DC blocker is still settling; the error must stay
    // 40 dB, a factor of 100, under the clean RMS.
    for (size_t i = (size_t) fftSize; i < clean.size(); ++i)
        difference += std::pow (zeroDrive[i] - clean[i], 2.0);

    EXPECT_LT (toDb (std::sqrt (difference / (double) (clean.size() - fftSize))
                     / rms (clean.data() + fftSize, (int) clean.size() - fftSize)),
               -40.0);

    const auto spectrum = magnitudeSpectrum (driven, 2 * fftSize);
    const auto h1 = spectrum[(size_t) bin];
    EXPECT_GT (toDb (spectrum[(size_t) (3 * bin)] / h1), -30.0);
    EXPECT_GT (toDb (spectrum[(size_t) (5 * bin)] / h1), -60.0);
    // Even harmonics must stay more than 90 dB under the fundamental while the third and fifth
    // rise above their bounds.
    EXPECT_LT (toDb (spectrum[(size_t) (2 * bin)] / h1), -90.0);
    EXPECT_LT (toDb (spectrum[(size_t) (4 * bin)] / h1), -90.0);

    const auto cleanSpectrum = magnitudeSpectrum (clean, 2 * fftSize);
    // The clean render's third harmonic is checked too, so the driven one cannot come from the
    // signal or the analysis.
    EXPECT_LT (toDb (cleanSpectrum[(size_t) (3 * bin)] / cleanSpectrum[(size_t) bin]), -90.0);
}

TEST (EngineHarmonics, ExciterAddsHarmonicsAndHoldsTheLoudness)
{
    const int bin = 171;
    const auto input = makeSine (8 * fftSize, binFrequency (bin, rate), rate, 1.0f);

    EngineRig rig;
    rig.setAllBands ("on", 0.0f);
    rig.set ("harmOut", 1.0f);
    const auto out = rig.run (input);
    const auto tail = (int) input.size() - fftSize;

    // Level is compared over the last fftSize samples only, after the exciter has settled.
    EXPECT_NEAR (toDb (rms (out.data() + tail, fftSize) / rms (input.data() + tail, fftSize)), 0.0, 0.5);

    const auto spectrum = magnitudeSpectrum (out, tail);
    EXPECT_GT (toDb (spectrum[(size_t) (3 * bin)] / spectrum[(size_t) bin]), -30.0);
}

TEST (EngineHarmonics, DetectorDriveBlendsInOnlyInVersionTwo)
{
    // Detector Only: a tiny drive saturates the detector fully in version 1 (about 2.4 dB more level, so
    // about 1.8 dB more reduction at ratio 4), and barely at all in version 2.
    const auto input = makeSine (48000, 2000.0, rate, 0.1f);
    const auto reduction = [&] (int version, float drive)
    {
        EngineRig rig;
        rig.processor.dspVersion.store (version);
        rig.set ("harmIn", drive);
        // A 0.1 sine sits well above -40 dB, so band 3, whose meter is read, compresses in every
        // case.
        rig.setAllBands ("thresh", -40.0f);
        rig.setAllBands ("detector", 1.0f);
        rig.run (input);
        return rig.processor.engine.meters.bandGainDb[3].load();
    };

    const auto v1Plain = reduction (1, 0.0f);
    const auto v2Plain = reduction (2, 0.0f);
    EXPECT_NEAR (v1Plain, v2Plain, 0.01f) << "without drive the versions agree";
    // At ratio 4 a level rise of L dB adds 0.75 L dB of reduction: 1.005 / tanh (1.005) is about
    // 2.38 dB, giving about -1.79 dB of gain change.
    EXPECT_NEAR (reduction (1, 0.001f) - v1Plain, -0.75f * 20.0f * std::log10 (1.005f / std::tanh (1.005f)), 0.3f);
    EXPECT_NEAR (reduction (2, 0.001f) - v2Plain, 0.0f, 0.05f);
}

TEST (EngineHarmonics, ModeCrossFadeTakesThirtyAndCompensationFiftyMilliseconds)
{
    // Every band is faded by the same linear ramps, so against renders that hold either setting the
    // switched output reads the ramp's value sample by sample: out = clean + a (audible - clean) for the
    // mode, out = c x uncompensated for the compensation.
    const int switchAt = 40 * blockSize;
    // switchAt is 40 * 512 = 20480, a block boundary; 9600 samples (200 ms) follow it.
    const auto input = makeSine (switchAt + 9600, 5000.0, rate, 0.8f);
    const auto render = [&] (int modeBefore, int modeAfter, bool compBefore, bool compAfter)
    {
        EngineRig rig;
        rig.setAllBands ("on", 0.0f);
        rig.set ("harmIn", 1.0f);
        return rig.run (input, [&] (int block)
        {
            // Set before every block, so blocks from index 40 on see the after values and earlier
            // ones the before values.
            const auto after = block * blockSize >= switchAt;
            rig.set ("harmInMode", (float) (after ? modeAfter : modeBefore));
            rig.set ("harmComp", (after ? compAfter : compBefore) ? 1.0f : 0.0f);
        });
    };

    const auto clean = render (0, 0, false, false);
    const auto saturated = render (1, 1, false, false);
    const auto toAudible = render (0, 1, false, false);
    const auto toCompensated = render (1, 1, false, true);

    // Before the switch the two renders must match bit for bit, not within a tolerance.
    for (int i = 0; i < switchAt; ++i)
        ASSERT_EQ (toAudible[(size_t) i], clean[(size_t) i]) << "sample " << i;

    // A -6 dB compensation, a factor of about 0.501.
    const auto compensation = std::pow (10.0f, -6.0f / 20.0f);
    int measured = 0;

    for (int i = 0; i < 9600; ++i)
    {
        const auto k = (size_t) (switchAt + i);
        // 1440 samples are 30 ms and 2400 are 50 ms at 48 kHz; i + 1 means the first sample after
        // the switch already holds one step, 1 / 1440.
        const auto expectedFade = std::min (1.0f, (float) (i + 1) / 1440.0f);
        const auto expectedGain = 1.0f + (compensation - 1.0f) * std::min (1.0f, (float) (i + 1) / 2400.0f);

        // Ratios are read only where the divisor is large enough (0.2 here, 0.1 below) to keep
        // rounding noise out.
        if (std::abs (saturated[k] - clean[k]) > 0.2f)
        {
            // The DC blocker starts afresh at the switch; that leaves a trace of about a thousandth.
            ASSERT_NEAR ((toAudible[k] - clean[k]) / (saturated[k] - clean[k]), expectedFade, 0.02f) << "sample " << i;
            ++measured;
        }

        if (std::abs (saturated[k]) > 0.1f)
        {
            ASSERT_NEAR (toCompensated[k] / saturated[k], expectedGain, 1.0e-3f) << "sample " << i;
        }
    }

    // At least 1000 samples must pass the filter, so the fade check cannot pass on almost no
    // samples.
    EXPECT_GT (measured, 1000);
}

TEST (EngineHarmonics, ModeAndCompensationChangesWhileRunningAreRampedAndAllocateNothing)
{
    // Oversampling off, so that nothing here changes the latency: both switches are per-sample ramps
    // (30 ms mode cross-fade, 50 ms compensation), so no sample step may exceed the steepest step of the
    // settings it moves between.
    const auto input = makeSine (96000, 110.0, rate, 0.5f);
    const auto render = [&] (EngineRig& rig, int mode, bool comp, std::function<void (int)> between = {})
    {
        rig.set ("harmIn", 0.6f);
        rig.set ("harmInMode", (float) mode);
        rig.set ("harmComp", comp ? 1.0f : 0.0f);
        return rig.run (input, std::move (between));
    };

    float steadyStep = 0.0f;

    // The largest step of steady renders, from sample 9600 on, bounds what the switching render
    // may show.
    for (const auto& [mode, comp] : { std::pair { 0, true }, std::pair { 1, true }, std::pair { 1, false } })
    {
        EngineRig steady;
        steadyStep = std::max (steadyStep, largestStep (render (steady, mode, comp), 9600, 96000));
    }

    EngineRig rig;
    // Every 10 blocks (5120 samples, longer than both ramps) the step advances: mode follows step
    // % 2 and compensation (step / 2) % 2, so steps 0 to 3 give (0,0), (1,0), (0,1), (1,1).
    const auto out = render (rig, 0, true, [&] (int block)
    {
        if (block % 10 != 0)
            return;

        const auto step = block / 10;
        rig.set ("harmInMode", (float) (step % 2));
        rig.set ("harmComp", (float) ((step / 2) % 2));
    });

    for (auto y : out)
        ASSERT_TRUE (std::isfinite (y));

    // Allows 10% above the steepest steady step.
    EXPECT_LT (largestStep (out, 9600, (int) out.size()), steadyStep * 1.1f);
    EXPECT_EQ (rig.allocations, 0);
    EXPECT_EQ (rig.mutexLocks, 0);
}

TEST (EngineHarmonics, OversamplingAndLatencySwitchesWhileRunningStayFiniteAndAllocateNothing)
{
    // Changing the oversampling changes the latency, which no ramp hides; what must hold is finite,
    // bounded output and no allocation on the audio thread.
    const auto input = makeSine (144000, 220.0, rate, 0.5f);
    EngineRig rig;
    rig.set ("harmIn", 0.8f);
    rig.set ("harmOut", 0.5f);
    rig.set ("lookaheadMs", 2.0f);

    rig.set ("harmInMode", 1.0f);
    rig.set ("harmOs", 1.0f);

    // Every 7 blocks the step changes several settings at different periods: step 4, for example,
    // sets oversampling 1, low latency on, Audible mode, no lookahead, drive 1.0, exciter 0.5 and
    // compensation off.
    const auto out = rig.run (input, [&] (int block)
    {
        if (block % 7 != 0)
            return;

        const auto step = block / 7;
        rig.set ("harmOs", (float) (step % 3));
        rig.set ("lowLatency", (float) ((step / 3) % 2));
        rig.set ("harmInMode", (float) ((step / 6) % 2 == 0 ? 1 : 0));
        rig.set ("lookaheadMs", (step / 4) % 2 == 0 ? 2.0f : 0.0f);
        rig.set ("harmIn", (float) (step % 5) * 0.25f);
        rig.set ("harmOut", (step / 2) % 2 == 0 ? 0.5f : 0.0f);
        rig.set ("harmComp", (float) ((step / 5) % 2));
    });

    float peak = 0.0f;

    for (auto y : out)
    {
        ASSERT_TRUE (std::isfinite (y));
        peak = std::max (peak, std::abs (y));
    }

    // The input peaks at 0.5, so the output is held under three times that.
    EXPECT_LT (peak, 1.5f);
    EXPECT_EQ (rig.allocations, 0);
    EXPECT_EQ (rig.mutexLocks, 0);
    EXPECT_FALSE (rig.channelsDiffer) << "identical channels in, identical channels out";

    rig.deliverLatency();
    // After delivery the host value matches the latency the engine holds.
    EXPECT_EQ (rig.processor.getLatencySamples(), rig.processor.engine.latencySamples.load());
}

TEST (EngineHarmonics, MonoProcessesLikeEitherChannelOfStereo)
{
    // 47 whole blocks: the mono loop below always copies blockSize samples, so the input length
    // must be a multiple of it.
    const auto input = noise (47 * blockSize, 0.4f, 3);
    const auto configure = [] (KorvaloAudioProcessor& p)
    {
        p.setParameterPlainValue ("harmInMode", 1.0f);
        p.setParameterPlainValue ("harmIn", 0.8f);
        p.setParameterPlainValue ("harmOs", 2.0f);
        p.setParameterPlainValue ("harmOut", 0.6f);
    };

    EngineRig stereo;
    configure (stereo.processor);
    const auto stereoOut = stereo.run (input);

    // Set to a mono layout before prepareToPlay, so it is prepared for one channel.
    KorvaloAudioProcessor mono;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono.setBusesLayout (layout));
    mono.prepareToPlay (rate, blockSize);
    configure (mono);

    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        std::copy (input.begin() + (long) start, input.begin() + (long) start + blockSize, buffer.getWritePointer (0));
        mono.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), stereoOut[start + (size_t) i], 1.0e-6f) << "sample " << start + (size_t) i;
    }
}

TEST (EngineHarmonics, IdenticalInputGivesIdenticalOutput)
{
    const auto input = noise (48000, 0.4f, 7);
    const auto render = [&]
    {
        EngineRig rig;
        rig.set ("harmInMode", 1.0f);
        rig.set ("harmIn", 0.7f);
        rig.set ("harmOs", 2.0f);
        rig.set ("harmOut", 0.6f);
        return rig.run (input);
    };

    // Two fresh rigs from the same settings must give exactly equal vectors.
    EXPECT_EQ (render(), render());
}
