// The band oversampler against JUCE's (the same filters and arithmetic, so the same samples exactly),
// and the dry part's up/down pairs.
#include "processor/HarmonicsEngine.h"
#include "processor/OversampledDryPath.h"
#include "processor/PolyphaseOversampler.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.9f, 0.9f);
    std::vector<float> s ((size_t) n);

    for (auto& x : s)
        x = dist (rng);

    return s;
}
} // namespace

// Saturated between up and down, as the band stage uses it, through stereo and mono chunks of odd
// lengths (a mono chunk must leave the right channel's filters exactly as JUCE leaves them).
TEST (PolyphaseOversampler, MatchesJuceOversamplingExactly)
{
    constexpr int maxBlock = 512;
    const auto curve = SaturationCurve::forDrive (0.6f, 2);

    for (const auto numStages : { 1, 2 })
    {
        PolyphaseOversampler ours (numStages);
        ours.initProcessing (maxBlock);
        juce::dsp::Oversampling<float> juces (2, (size_t) numStages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                             true, false);
        juces.initProcessing ((size_t) maxBlock);

        EXPECT_EQ (ours.getLatencyInSamples(), juces.getLatencyInSamples());
        EXPECT_EQ (ours.getFactor(), (int) juces.getOversamplingFactor());

        const int lengths[] { 512, 3, 100, 1, 511, 64, 512, 7 };
        unsigned seed = 1;

        for (int round = 0; round < 16; ++round)
        {
            const auto n = lengths[round % 8];
            const auto channels = round % 5 == 2 ? 1 : 2;
            juce::AudioBuffer<float> expected (channels, n), actual (channels, n);

            for (int c = 0; c < channels; ++c)
            {
                const auto x = noise (n, ++seed);
                expected.copyFrom (c, 0, x.data(), n);
                actual.copyFrom (c, 0, x.data(), n);
            }

            juce::dsp::AudioBlock<float> block (expected);
            auto up = juces.processSamplesUp (block);
            float* io[2] { actual.getWritePointer (0), channels > 1 ? actual.getWritePointer (1) : nullptr };
            auto* frames = ours.processSamplesUp (io, channels, n);

            for (int i = 0; i < n * ours.getFactor(); ++i)
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ (frames[i * 2 + c], up.getSample (c, i)) << numStages << " stages, round " << round << ", up frame " << i;

            for (size_t c = 0; c < (size_t) channels; ++c)
                curve.applyTo (up.getChannelPointer (c), (int) up.getNumSamples());

            juces.processSamplesDown (block);

            for (int i = 0; i < n * ours.getFactor(); ++i)
                for (int c = 0; c < channels; ++c)
                    frames[i * 2 + c] = curve.apply (frames[i * 2 + c]);

            ours.processSamplesDown (io, channels, n);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i))
                        << numStages << " stages, round " << round << ", channel " << c << ", sample " << i;
        }
    }
}

// Every load resets the engine: what the pairs held before must not come out of the silence after it.
TEST (OversampledDryPath, AResetForgetsEveryPairsPast)
{
    constexpr int chunk = 512;

    const auto runChunk = [] (OversampledDryPath& path, const std::vector<float>& left, const std::vector<float>& right,
                              bool fourTimes)
    {
        juce::AudioBuffer<float> buffer (2, chunk);
        buffer.copyFrom (0, 0, left.data(), chunk);
        buffer.copyFrom (1, 0, right.data(), chunk);
        path.process (buffer, 2, chunk, fourTimes);
        return buffer;
    };

    for (const bool fourTimes : { false, true })
    {
        SCOPED_TRACE (fourTimes ? "4x" : "2x");
        OversampledDryPath used, fresh;
        used.prepare (chunk);
        fresh.prepare (chunk);

        // Both pairs full of loud audio, as after any while of playing with the oversampling switched.
        for (unsigned seed = 1; seed <= 4; ++seed)
            runChunk (used, noise (chunk, seed), noise (chunk, seed + 10), seed % 2 == 0);

        used.reset();

        const std::vector<float> silence (chunk, 0.0f);

        for (int i = 0; i < 2; ++i)
        {
            const auto out = runChunk (used, silence, silence, fourTimes);
            EXPECT_EQ (out.getMagnitude (0, 0, chunk), 0.0f) << "chunk " << i;
            EXPECT_EQ (out.getMagnitude (1, 0, chunk), 0.0f) << "chunk " << i;
            runChunk (fresh, silence, silence, fourTimes);
        }

        // And it then sounds exactly as a path that never played.
        const auto left = noise (chunk, 21), right = noise (chunk, 22);
        const auto afterReset = runChunk (used, left, right, fourTimes);
        const auto neverPlayed = runChunk (fresh, left, right, fourTimes);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < chunk; ++i)
                ASSERT_EQ (afterReset.getSample (c, i), neverPlayed.getSample (c, i)) << "channel " << c << ", sample " << i;
    }
}
