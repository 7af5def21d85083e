// The output stage heard through the whole engine: the mix against the dry signal (its phase, its
// law above 1, the change to and from mix 0) and the output trim.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace enginetest;

namespace
{
constexpr int fftOrder = 15;
constexpr int fftSize = 1 << fftOrder;

// Bands on, ratio 1: nothing is compressed however loud, and every band passes at its makeup gain.
EngineSettings unityBands (float makeupDb = 0.0f)
{
    auto settings = idleSettings();

    for (auto& band : settings.bands)
    {
        band.ratio = 1.0f;
        band.makeup = makeupDb;
    }

    return settings;
}

// Smallest and largest magnitude (dB) of the settled engine's response from 20 Hz to 20 kHz.
std::pair<double, double> responseRangeDb (double sampleRate, const EngineSettings& settings,
                                           double lowestHz = 20.0, double highestHz = 20000.0)
{
    DspEngine engine;
    engine.prepare (sampleRate, 512);

    // Silence settles every ramp and lets the band gains reach their makeup, without a reset that
    // would bring those gains back to 1.
    render (engine, settings, Signal ((size_t) (0.3 * sampleRate), 0.0f), 512);
    const auto out = render (engine, settings, impulse (fftSize, 0, 1.0f), 512);

    std::vector<float> spectrum ((size_t) fftSize * 2, 0.0f);
    std::copy (out[0].begin(), out[0].end(), spectrum.begin());
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (spectrum.data());

    auto lowest = 1000.0, highest = -1000.0;
    const auto binHz = sampleRate / fftSize;

    for (auto bin = (int) std::ceil (lowestHz / binHz); bin <= (int) (highestHz / binHz); ++bin)
    {
        const auto db = gainDb (spectrum[(size_t) bin]);
        lowest = std::min (lowest, (double) db);
        highest = std::max (highest, (double) db);
    }

    return { lowest, highest };
}

// Where two renderings first part (their length when they are the same throughout).
size_t firstDifference (const Signal& a, const Signal& b)
{
    return (size_t) std::distance (a.begin(), std::mismatch (a.begin(), a.end(), b.begin()).first);
}

// The largest difference between neighbouring samples.
float largestStep (const Signal& s, size_t from, size_t to)
{
    float step = 0.0f;

    for (auto i = std::max<size_t> (from, 1); i < to; ++i)
        step = std::max (step, std::abs (s[i] - s[i - 1]));

    return step;
}
} // namespace

TEST (MixAndTrim, PartialMixIsFlatWithNothingCompressing)
{
    // The dry part must carry the crossovers' phase, or it cancels the bands around every crossover.
    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const float lookaheadMs : { 0.0f, 5.0f })
        {
            for (const float mix : { 0.25f, 0.5f, 0.75f })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, lookahead " << lookaheadMs << " ms, mix " << mix);
                auto settings = unityBands();
                settings.lookaheadMs = lookaheadMs;
                settings.mix = mix;

                const auto [lowest, highest] = responseRangeDb (rate, settings);
                EXPECT_GT (lowest, -0.05);
                EXPECT_LT (highest, 0.05);
            }
        }
    }
}

TEST (MixAndTrim, PartialMixIsFlatWithOversampledHarmonics)
{
    // Audible harmonics at drive 0 leave the bands as they are, but send them through the oversampling
    // filters, whose delay is fractional and grows toward the top: the dry part has to follow them,
    // or the two cancel in the top octave. The first version's engine leaves the bands at the host rate
    // at drive 0 while the latency still counts the oversampler: there the dry part has to stay as early
    // as the bands, or it combs them.
    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const int dspVersion : { 2, 1 })
        {
            for (const int oversampling : { 1, 2 })
            {
                for (const float lookaheadMs : { 0.0f, 2.0f })
                {
                    for (const float mix : { 0.25f, 0.5f, 0.75f, 1.0f })
                    {
                        SCOPED_TRACE (testing::Message() << rate << " Hz, version " << dspVersion << ", oversampling "
                                                         << oversampling << ", lookahead " << lookaheadMs << " ms, mix " << mix);
                        auto settings = unityBands();
                        settings.dspVersion = dspVersion;
                        settings.harmInMode = 1;
                        settings.harmOs = oversampling;
                        settings.harmIn = 0.0f;
                        settings.lookaheadMs = lookaheadMs;
                        settings.mix = mix;

                        const auto [lowest, highest] = responseRangeDb (rate, settings, 30.0, 0.375 * rate);
                        EXPECT_GT (lowest, -0.5);
                        EXPECT_LT (highest, 0.5);
                    }
                }
            }
        }
    }
}

TEST (MixAndTrim, FirstVersionAtDriveZeroSoundsAsWithoutOversamplingAtAnyMixAboveZero)
{
    // The first version's bands skip the oversampler at drive 0, so whatever the mix blends them with
    // must sound exactly as with oversampling off: at mix 1 that is the sound old projects were made
    // with. Only the reported latency (and the dry signal alone, at mix 0) counts the oversampler.
    const auto in = noise (24000, 0.5f, 11);

    const auto renderWith = [&] (int oversampling, float mix, int& latency)
    {
        DspEngine engine;
        engine.prepare (48000.0, 512);
        auto settings = idleSettings();
        settings.dspVersion = 1;
        settings.harmInMode = 1;
        settings.harmOs = oversampling;
        settings.harmIn = 0.0f;
        settings.lookaheadMs = 3.0f;
        settings.mix = mix;
        settings.bands[1].thresh = -30.0f; // two bands really compress
        settings.bands[4].thresh = -30.0f;
        settle (engine, settings);
        latency = engine.getLatencySamples (settings);
        return render (engine, settings, in, 512);
    };

    for (const float mix : { 1.0f, 0.25f, 0.5f, 0.75f })
    {
        int latencyWithout = 0;
        const auto without = renderWith (0, mix, latencyWithout);

        for (const int oversampling : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "oversampling " << oversampling << ", mix " << mix);
            int latency = 0;
            const auto out = renderWith (oversampling, mix, latency);
            EXPECT_GT (latency, latencyWithout);
            EXPECT_EQ (firstDifference (out[0], without[0]), in.size());
            EXPECT_EQ (firstDifference (out[1], without[1]), in.size());
        }
    }
}

TEST (MixAndTrim, MixLawAboveAndBelowOne)
{
    // Every band raised by 6 dB, so the wet part is twice the dry one and the law can be read off the
    // level: dry weight 1 - min(mix, 1), wet weight mix, the two in phase at every frequency.
    const auto wetGain = std::pow (10.0, 6.0 / 20.0);

    for (const float mix : { 0.25f, 0.5f, 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (testing::Message() << "mix " << mix);
        auto settings = unityBands (6.0f);
        settings.mix = mix;

        const auto expectedDb = gainDb ((1.0 - std::min (mix, 1.0f)) + mix * wetGain);
        const auto [lowest, highest] = responseRangeDb (48000.0, settings);
        EXPECT_NEAR (lowest, expectedDb, 0.05);
        EXPECT_NEAR (highest, expectedDb, 0.05);
    }
}

TEST (MixAndTrim, MixZeroIsTheDelayedInputBitForBit)
{
    // Also after the mix comes back to 0 from a partial mix: the dry part is then the plain input again.
    const auto in = noise (48000, 0.5f, 3);

    struct Case
    {
        float lookaheadMs;
        int oversampling; // with audible harmonics at drive 0
        int dspVersion;
    };

    const Case cases[] { { 0.0f, 0, 2 }, { 5.0f, 0, 2 }, { 0.0f, 1, 2 }, { 5.0f, 2, 2 }, { 0.0f, 1, 1 }, { 5.0f, 2, 1 } };

    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const auto [lookaheadMs, oversampling, dspVersion] : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, lookahead " << lookaheadMs << " ms, oversampling " << oversampling
                                             << ", version " << dspVersion);
            DspEngine engine;
            engine.prepare (rate, 512);
            auto settings = unityBands (3.0f);
            settings.dspVersion = dspVersion;
            settings.lookaheadMs = lookaheadMs;
            settings.harmInMode = oversampling > 0 ? 1 : 0;
            settings.harmOs = oversampling;
            settings.mix = 0.5f;
            settle (engine, settings);
            render (engine, settings, noise (4096, 0.5f, 7), 512);

            settings.mix = 0.0f;
            const auto out = render (engine, settings, in, 512);
            const auto latency = (size_t) engine.getLatencySamples (settings);
            const auto from = (size_t) (0.025 * rate); // past the 20 ms ramps

            for (auto i = from; i < in.size(); ++i)
            {
                ASSERT_EQ (out[0][i], in[i - latency]) << "sample " << i;
                ASSERT_EQ (out[1][i], in[i - latency]) << "sample " << i;
            }
        }
    }
}

TEST (MixAndTrim, MixSweepThroughZeroMakesNoStep)
{
    // A tone at a crossover, where the plain and the all-passed input are furthest apart in phase. The
    // mix goes 0 -> 0.5 -> 0 and the dry part changes between the two: each sample may move by no more
    // than the tone itself does plus what the 20 ms ramps add (the gains change by at most 1/960 per
    // sample, on parts of at most the tone's amplitude). In the first version's engine with oversampling
    // asked for at drive 0, the two dry parts are also a few samples apart in time.
    constexpr double rate = 48000.0;
    constexpr float amplitude = 0.5f;

    struct Case
    {
        float lookaheadMs;
        int oversampling; // with audible harmonics at drive 0
        int dspVersion;
    };

    for (const auto [lookaheadMs, oversampling, dspVersion] : { Case { 0.0f, 0, 2 }, Case { 5.0f, 0, 2 }, Case { 5.0f, 2, 1 } })
    {
        SCOPED_TRACE (testing::Message() << "lookahead " << lookaheadMs << " ms, oversampling " << oversampling
                                         << ", version " << dspVersion);
        const auto tone = sine (350.0, rate, (int) rate, amplitude);
        DspEngine engine;
        engine.prepare (rate, 512);
        auto settings = unityBands();
        settings.dspVersion = dspVersion;
        settings.harmInMode = oversampling > 0 ? 1 : 0;
        settings.harmOs = oversampling;
        settings.lookaheadMs = lookaheadMs;
        settings.mix = 0.0f;
        settle (engine, settings);

        Signal out;
        const std::pair<float, int> steps[] = { { 0.0f, 8 }, { 0.5f, 24 }, { 0.0f, 24 }, { 0.5f, 1 }, { 0.0f, 24 } };
        size_t at = 0;

        for (const auto& [mix, blocks] : steps)
        {
            settings.mix = mix;
            const Signal part (tone.begin() + (long) at, tone.begin() + (long) (at + (size_t) blocks * 512));
            const auto rendered = render (engine, settings, part, 512);
            out.insert (out.end(), rendered[0].begin(), rendered[0].end());
            at += part.size();
        }

        const auto toneStep = amplitude * 2.0 * std::sin (juce::MathConstants<double>::pi * 350.0 / rate);
        const auto allowed = toneStep + 3.0 * amplitude / 960.0;
        const auto from = (size_t) engine.getLatencySamples (settings) + 1;
        EXPECT_LT (largestStep (out, from, out.size()), allowed);

        // And the tone really did change its phase on the way: the sweep is not a no-op.
        const auto latency = (size_t) engine.getLatencySamples (settings);
        float apart = 0.0f;

        for (size_t i = 12 * 512; i < 30 * 512; ++i)
            apart = std::max (apart, std::abs (out[i] - tone[i - latency]));

        EXPECT_GT (apart, amplitude);
    }
}

TEST (MixAndTrim, OutputTrimScalesTheOutput)
{
    const auto tone = sine (1000.0, 48000.0, 24000, 0.01f);

    for (const float trimDb : { -24.0f, -6.0f, 6.0f, 24.0f })
    {
        SCOPED_TRACE (testing::Message() << trimDb << " dB");
        DspEngine engine;
        engine.prepare (48000.0, 512);
        auto settings = unityBands();
        settings.outputTrim = trimDb;
        settle (engine, settings);

        const auto out = render (engine, settings, tone, 512);
        EXPECT_NEAR (gainDb (rms (out[0], 4800, 24000) / rms (tone, 4800, 24000)), trimDb, 0.01);
    }
}
