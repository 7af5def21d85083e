// Six-band Linkwitz-Riley split with all-pass phase compensation.
#include "processor/CrossoverBank.h"

#include <algorithm>

void CrossoverBank::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maxBlockSize), (juce::uint32) numChannels };

    for (int i = 0; i < numCrossovers; ++i)
    {
        lowpass[i].prepare (spec);
        lowpass[i].setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        highpass[i].prepare (spec);
        highpass[i].setType (juce::dsp::LinkwitzRileyFilterType::highpass);

        for (int j = 0; j < i; ++j)
        {
            allpass[j][i].prepare (spec);
            allpass[j][i].setType (juce::dsp::LinkwitzRileyFilterType::allpass);
        }
    }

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

        // Retuning costs a tangent per filter; most chunks keep their cutoffs.
        if (cutoff == frequencies[i])
            continue;

        frequencies[i] = cutoff;
        lowpass[i].setCutoffFrequency (cutoff);
        highpass[i].setCutoffFrequency (cutoff);

        for (int j = 0; j < i; ++j)
            allpass[j][i].setCutoffFrequency (cutoff);
    }
}

void CrossoverBank::split (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* bands, int numSamples)
{
    const auto channels = std::min (input.getNumChannels(), (int) numChannels);
    auto& remainder = bands[numBands - 1];

    for (int c = 0; c < channels; ++c)
        remainder.copyFrom (c, 0, input, c, 0, numSamples);

    // One crossover at a time over the whole chunk, both channels in the same loop: the four
    // recursions (low and high, left and right) are independent and overlap in the pipeline.
    for (int i = 0; i < numCrossovers; ++i)
    {
        auto& lp = lowpass[i];
        auto& hp = highpass[i];

        if (channels == 2)
        {
            auto* low0 = bands[i].getWritePointer (0);
            auto* low1 = bands[i].getWritePointer (1);
            auto* rest0 = remainder.getWritePointer (0);
            auto* rest1 = remainder.getWritePointer (1);

            for (int s = 0; s < numSamples; ++s)
            {
                const auto x0 = rest0[s];
                const auto x1 = rest1[s];
                low0[s] = lp.processSample (0, x0);
                low1[s] = lp.processSample (1, x1);
                rest0[s] = hp.processSample (0, x0);
                rest1[s] = hp.processSample (1, x1);
            }
        }
        else if (channels == 1)
        {
            auto* low = bands[i].getWritePointer (0);
            auto* rest = remainder.getWritePointer (0);

            for (int s = 0; s < numSamples; ++s)
            {
                const auto x = rest[s];
                low[s] = lp.processSample (0, x);
                rest[s] = hp.processSample (0, x);
            }
        }

        lp.snapToZero();
        hp.snapToZero();
    }

    // Every band below the top two passes the all-passes of the crossovers above it, lowest
    // crossover first. For one crossover the bands below it are independent, so they share a loop.
    for (int k = 1; k < numCrossovers; ++k)
    {
        float* data[numCrossovers][numChannels] {};

        for (int j = 0; j < k; ++j)
            for (int c = 0; c < channels; ++c)
                data[j][c] = bands[j].getWritePointer (c);

        for (int s = 0; s < numSamples; ++s)
            for (int j = 0; j < k; ++j)
                for (int c = 0; c < channels; ++c)
                    data[j][c][s] = allpass[j][k].processSample (c, data[j][c][s]);

        for (int j = 0; j < k; ++j)
            allpass[j][k].snapToZero();
    }
}

void CrossoverBank::reset()
{
    for (int i = 0; i < numCrossovers; ++i)
    {
        lowpass[i].reset();
        highpass[i].reset();

        for (int j = 0; j < i; ++j)
            allpass[j][i].reset();
    }
}
