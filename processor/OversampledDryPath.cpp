// The dry part's share of the oversampled harmonics: the same up/down filters without the curve.
#include "processor/OversampledDryPath.h"

void OversampledDryPath::prepare (int maxBlockSize)
{
    twoTimes.initProcessing (maxBlockSize);
    fourTimes.initProcessing (maxBlockSize);
}

void OversampledDryPath::reset() noexcept
{
    twoTimes.reset();
    fourTimes.reset();
}

void OversampledDryPath::process (juce::AudioBuffer<float>& dry, int numChannels, int numSamples, bool useFourTimes) noexcept
{
    auto& oversampler = useFourTimes ? fourTimes : twoTimes;
    oversampler.processSamplesUp (dry.getArrayOfReadPointers(), numChannels, numSamples);
    oversampler.processSamplesDown (dry.getArrayOfWritePointers(), numChannels, numSamples);
}
