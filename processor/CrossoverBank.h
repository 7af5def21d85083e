// Splits audio into six bands at five Linkwitz-Riley crossovers whose sum is an all-pass of the input.
#pragma once

#include "processor/ParameterIds.h"

#include <juce_dsp/juce_dsp.h>

class CrossoverBank
{
public:
    // Filters for up to two channels; cutoffs start at the default crossovers and states are cleared.
    void prepare (double newSampleRate, int maxBlockSize);

    // Limits and spaces the five requested frequencies (Hz) and retunes every filter.
    void setFrequencies (const float* requestedHz);

    // Writes the six bands of the first min(2, channels) input channels; the input is only read.
    void split (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* bands, int numSamples);

    void reset();

    // The cutoff crossover i (0..4) is actually tuned to, after limiting.
    float getFrequency (int index) const noexcept { return frequencies[index]; }

    // The spacing rule alone: 20 Hz apart, each at least 20 Hz and requested at most 20 kHz.
    static void spaceFrequencies (const float* requestedHz, float* spacedHz) noexcept;

    static constexpr float minFrequency = 20.0f;
    static constexpr float maxFrequency = 20000.0f;
    static constexpr float minSpacing = 20.0f;

    // A cutoff at or above Nyquist makes the filters blow up, so every cutoff stays below this
    // fraction of the sample rate. Coinciding cutoffs still sum to an all-pass.
    static constexpr double maxCutoffRatio = 0.45;

private:
    using Filter = juce::dsp::LinkwitzRileyFilter<float>;

    static constexpr int numChannels = 2;

    Filter lowpass[numCrossovers];
    Filter highpass[numCrossovers];
    // (band j, crossover k) compensates band j for crossover k; only j < k is used.
    Filter allpass[numCrossovers][numCrossovers];

    double sampleRate = 44100.0;
    float frequencies[numCrossovers] { 120.0f, 350.0f, 1000.0f, 3500.0f, 10000.0f };
};
