// Splits audio into six bands at five Linkwitz-Riley crossovers whose sum is an all-pass of the input.
#pragma once

#include "processor/ParameterIds.h"
#include "processor/SimdLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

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

    // One two-pole state-variable section per lane: the building block of every filter here.
    // Lane l of every register belongs to channel l % 2.
    struct Section
    {
        Lanes s1 {}, s2 {};
    };

    // Per-lane coefficients of a section, rounded exactly as juce::dsp::LinkwitzRileyFilter does.
    struct Tuning
    {
        Lanes g {}, h {}, r2 {}, r2PlusG {};
    };

private:
    void splitChunk (const float* const* in, float* (*out)[2], int numChannels, int numSamples) noexcept;

    // Crossover i: a shared first section for both outputs (lanes: left, right, left, right), then the
    // second low-pass and high-pass sections side by side (lanes: low left, low right, high left, high right).
    Section first[numCrossovers];
    Section second[numCrossovers];
    Tuning crossoverTuning[numCrossovers];

    // The all-passes that keep the lower bands in phase with the crossovers above them. Crossover k
    // (1..4) all-passes bands 0..k-1: lanes of bands 0 and 1 in the first register, 2 and 3 in the second.
    Section allpass[numCrossovers][2];

    double sampleRate = 44100.0;
    float frequencies[numCrossovers] { 120.0f, 350.0f, 1000.0f, 3500.0f, 10000.0f };
};
