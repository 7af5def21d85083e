// Two-channel 2x/4x oversampler with half-band polyphase IIR filters: JUCE's Oversampling design and
// arithmetic, with both channels and both polyphase paths of a stage side by side in one vector register.
#pragma once

#include "processor/SimdLanes.h"

#include <vector>

class PolyphaseOversampler
{
public:
    // Up to two channels at 2^numStages times the rate (0, 1 or 2 stages), with the filters JUCE's
    // juce::dsp::Oversampling designs at maximum quality.
    explicit PolyphaseOversampler (int numStages);

    // Sizes the buffers for chunks of up to maxSamples; nothing allocates afterwards.
    void initProcessing (int maxSamples);
    void reset() noexcept;

    // JUCE's figure for the same filters, at the base rate.
    float getLatencyInSamples() const noexcept { return latency; }
    int getFactor() const noexcept { return 1 << (int) stages.size(); }

    // Oversamples numSamples of one or two channels. The result holds getFactor() x numSamples frames
    // of two floats (left, right), one after the other; for a mono chunk only the left ones count.
    float* processSamplesUp (const float* const* input, int numChannels, int numSamples) noexcept;

    // Filters the frames of the last processSamplesUp back down into the channels.
    void processSamplesDown (float* const* output, int numChannels, int numSamples) noexcept;

private:
    // One half-band filter pair: a cascade of first-order all-passes per polyphase path. Lanes:
    // direct path left and right, delayed path left and right.
    struct Stage
    {
        std::vector<Lanes> upCoefficients, downCoefficients;
        LaneMask upPassThrough {}, downPassThrough {}; // the shorter path's missing last section
        std::vector<Lanes> upState, downState;
        Lanes downDelay {};
        std::vector<float> frames; // this stage's output rate, left/right pairs
    };

    void upStage (Stage& stage, const float* in, int numInputFrames, bool mono) noexcept;
    void downStage (Stage& stage, float* out, int numOutputFrames, bool mono) noexcept;

    std::vector<Stage> stages;
    std::vector<float> inputFrames;
    float latency = 0.0f;
};
