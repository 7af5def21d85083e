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
    spacedHz[0] = requestedHz[0] < minFrequency ? minFrequency : std::min (requestedHz[0], maxFrequency);

    // The step itself is not capped at 20 kHz, so the top crossovers may sit just above it.
    for (int i = 1; i < numCrossovers; ++i)
        spacedHz[i] = spacedHz[i - 1] + minSpacing > requestedHz[i] ? spacedHz[i - 1] + minSpacing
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

    // One crossover at a time over the whole chunk keeps each loop short enough for the
    // independent channel and low/high recursions to overlap.
    for (int i = 0; i < numCrossovers; ++i)
    {
        auto& lp = lowpass[i];
        auto& hp = highpass[i];

        for (int c = 0; c < channels; ++c)
        {
            auto* low = bands[i].getWritePointer (c);
            auto* rest = remainder.getWritePointer (c);

            for (int s = 0; s < numSamples; ++s)
            {
                const auto x = rest[s];
                low[s] = lp.processSample (c, x);
                rest[s] = hp.processSample (c, x);
            }
        }

        lp.snapToZero();
        hp.snapToZero();
    }

    // Every band below the top two passes the all-passes of the crossovers above it, lowest first.
    for (int k = 1; k < numCrossovers; ++k)
    {
        for (int j = 0; j < k; ++j)
        {
            auto& ap = allpass[j][k];

            for (int c = 0; c < channels; ++c)
            {
                auto* band = bands[j].getWritePointer (c);

                for (int s = 0; s < numSamples; ++s)
                    band[s] = ap.processSample (c, band[s]);
            }

            ap.snapToZero();
        }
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
