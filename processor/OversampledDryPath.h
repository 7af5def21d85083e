// The dry part's share of the oversampled harmonics: the same up/down filters without the curve.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "processor/PolyphaseOversampler.h"

// While the bands are saturated at 2x or 4x, their oversamplers' polyphase filters delay them by a
// fraction of a sample more than the whole samples the engine reports, and by more at high
// frequencies. A dry part delayed by whole samples alone then cancels the wet one in the top octave
// at partial mixes. Sent through an up/down pair of the same kind, the dry part gets exactly the
// bands' response; only the lookahead remains for the delay line. One stereo pair of each factor
// serves the whole engine, since the dry part is the all-passed sum of the bands.
class OversampledDryPath
{
public:
    void prepare (int maxBlockSize);
    void reset() noexcept;

    // Runs the first numSamples of the dry part's channels up and down through the pair the bands use,
    // in place.
    void process (juce::AudioBuffer<float>& dry, int numChannels, int numSamples, bool useFourTimes) noexcept;

private:
    PolyphaseOversampler twoTimes { 1 }, fourTimes { 2 };
};
