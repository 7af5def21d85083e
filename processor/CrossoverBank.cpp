// Six-band Linkwitz-Riley split with all-pass phase compensation.
#include "processor/CrossoverBank.h"

#include <algorithm>
#include <cmath>

namespace
{

struct Outputs
{
    Lanes high, band, low;
};

// One state-variable step, term for term as JUCE's Linkwitz-Riley filter computes it, so the
// split is bit-identical to a bank of those filters.
inline Outputs step (CrossoverBank::Section& s, const CrossoverBank::Tuning& t, Lanes x) noexcept
{
    const auto yH = (x - t.r2PlusG * s.s1 - s.s2) * t.h;
    const auto yB = t.g * yH + s.s1;
    s.s1 = t.g * yH + yB;
    const auto yL = t.g * yB + s.s2;
    s.s2 = t.g * yB + yL;
    return { yH, yB, yL };
}

inline Lanes allpassStep (CrossoverBank::Section& s, const CrossoverBank::Tuning& t, Lanes x) noexcept
{
    const auto y = step (s, t, x);
    return y.low - t.r2 * y.band + y.high;
}

inline Lanes join (Lanes a, Lanes b) noexcept { return shuffle<0, 1, 4, 5> (a, b); }
inline Lanes lowPair (Lanes a) noexcept { return shuffle<0, 1, 0, 1> (a, a); }
inline Lanes highPair (Lanes a) noexcept { return shuffle<2, 3, 2, 3> (a, a); }

template <typename Fn>
void forEachState (CrossoverBank::Section* sections, int count, Fn&& fn)
{
    for (int i = 0; i < count; ++i)
    {
        fn (sections[i].s1);
        fn (sections[i].s2);
    }
}
} // namespace

void CrossoverBank::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const float defaults[numCrossovers] { 120.0f, 350.0f, 1000.0f, 3500.0f, 10000.0f };
    std::fill (std::begin (frequencies), std::end (frequencies), 0.0f);
    setFrequencies (defaults);
    reset();
}

void CrossoverBank::spaceFrequencies (const float* requestedHz, float* spacedHz) noexcept
{
    // The comparisons are written so that a request that is not a number takes the lowest place
    // open to it instead of reaching a filter.
    spacedHz[0] = ! (requestedHz[0] >= minFrequency) ? minFrequency : std::min (requestedHz[0], maxFrequency);

    // The step itself is not capped at 20 kHz, so the top crossovers may sit just above it.
    for (int i = 1; i < numCrossovers; ++i)
        spacedHz[i] = ! (spacedHz[i - 1] + minSpacing <= requestedHz[i]) ? spacedHz[i - 1] + minSpacing
                                                                         : std::min (requestedHz[i], maxFrequency);
}

void CrossoverBank::setFrequencies (const float* requestedHz)
{
    float spaced[numCrossovers];
    spaceFrequencies (requestedHz, spaced);

    const auto limit = (float) (sampleRate * maxCutoffRatio);

    for (int i = 0; i < numCrossovers; ++i)
    {
        const auto cutoff = std::min (spaced[i], limit);

        // Retuning costs a tangent per crossover; most chunks keep their cutoffs.
        if (cutoff == frequencies[i])
            continue;

        frequencies[i] = cutoff;

        // The same roundings as juce::dsp::LinkwitzRileyFilter::update.
        const auto g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
        const auto r2 = (float) std::sqrt (2.0);
        const auto h = (float) (1.0 / (1.0 + r2 * g + g * g));

        auto& t = crossoverTuning[i];
        t.g = Lanes {} + g;
        t.h = Lanes {} + h;
        t.r2 = Lanes {} + r2;
        t.r2PlusG = Lanes {} + (r2 + g);
    }
}

void CrossoverBank::split (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* bands, int numSamples)
{
    const auto channels = std::min (input.getNumChannels(), 2);

    if (channels < 1 || numSamples < 1)
        return;

    const float* in[2] { input.getReadPointer (0), input.getReadPointer (channels - 1) };
    float* out[numBands][2];

    for (int b = 0; b < numBands; ++b)
        for (int c = 0; c < 2; ++c)
            out[b][c] = c < channels ? bands[b].getWritePointer (c) : nullptr;

    if (channels == 2)
    {
        splitChunk (in, out, 2, numSamples);
    }
    else
    {
        Section firstBefore[numCrossovers], secondBefore[numCrossovers], allpassBefore[numCrossovers][2];
        std::copy (std::begin (first), std::end (first), firstBefore);
        std::copy (std::begin (second), std::end (second), secondBefore);
        std::copy (&allpass[0][0], &allpass[0][0] + numCrossovers * 2, &allpassBefore[0][0]);

        splitChunk (in, out, 1, numSamples);

        const auto restore = [] (Section* now, const Section* before, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                // A mono chunk leaves the right channel's states as they were.
                now[i].s1 = keepRightLanes (now[i].s1, before[i].s1);
                now[i].s2 = keepRightLanes (now[i].s2, before[i].s2);
            }
        };

        restore (first, firstBefore, numCrossovers);
        restore (second, secondBefore, numCrossovers);
        restore (&allpass[0][0], &allpassBefore[0][0], numCrossovers * 2);
    }

    const auto snap = [] (Lanes& x) { snapToZero (x); };
    forEachState (first, numCrossovers, snap);
    forEachState (second, numCrossovers, snap);
    forEachState (&allpass[0][0], numCrossovers * 2, snap);
}

void CrossoverBank::splitChunk (const float* const* in, float* (*out)[2], int numChannels, int numSamples) noexcept
{
    const auto stereo = numChannels > 1;
    const auto* t = crossoverTuning;

    for (int s = 0; s < numSamples; ++s)
    {
        const auto left = in[0][s];
        const auto right = stereo ? in[1][s] : 0.0f;
        auto rest = Lanes { left, right, left, right };
        Lanes low[numCrossovers];

        // Each crossover takes what is above the previous one: the shared first section, then
        // low-pass and high-pass second sections in one register.
        for (int i = 0; i < numCrossovers; ++i)
        {
            const auto y = step (first[i], t[i], rest);
            const auto y2 = step (second[i], t[i], join (y.low, y.high));
            low[i] = y2.low;
            rest = highPair (y2.high);
        }

        // Every band below the top two passes the all-passes of the crossovers above it, lowest first.
        const auto ap1 = allpassStep (allpass[1][0], t[1], lowPair (low[0]));
        const auto ap2 = allpassStep (allpass[2][0], t[2], join (ap1, low[1]));
        const auto ap3a = allpassStep (allpass[3][0], t[3], ap2);
        const auto ap3b = allpassStep (allpass[3][1], t[3], lowPair (low[2]));
        const auto ap4a = allpassStep (allpass[4][0], t[4], ap3a);
        const auto ap4b = allpassStep (allpass[4][1], t[4], join (ap3b, low[3]));

        const Lanes result[numBands] { ap4a, highPair (ap4a), ap4b, highPair (ap4b), low[4], rest };

        for (int b = 0; b < numBands; ++b)
        {
            out[b][0][s] = result[b][0];

            if (stereo)
                out[b][1][s] = result[b][1];
        }
    }
}

void CrossoverBank::reset()
{
    const auto clear = [] (Lanes& x) { x = Lanes {}; };
    forEachState (first, numCrossovers, clear);
    forEachState (second, numCrossovers, clear);
    forEachState (&allpass[0][0], numCrossovers * 2, clear);
}
