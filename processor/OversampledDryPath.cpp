// The dry part's share of the oversampled harmonics: the same up/down filters without the curve.
#include "processor/OversampledDryPath.h"

void OversampledDryPath::reset() noexcept
{
    if (twoTimes != nullptr)
        twoTimes->reset();

    if (fourTimes != nullptr)
        fourTimes->reset();
}

int OversampledDryPath::process (juce::AudioBuffer<float>& dry, int numChannels, int numSamples, bool useFourTimes) noexcept
{
    auto* oversampler = useFourTimes ? fourTimes.get() : twoTimes.get();

    if (oversampler == nullptr)
        return 0;

    auto block = juce::dsp::AudioBlock<float> (dry)
                     .getSubsetChannelBlock (0, (size_t) numChannels)
                     .getSubBlock (0, (size_t) numSamples);
    oversampler->processSamplesUp (block);
    oversampler->processSamplesDown (block);
    return useFourTimes ? fourTimesLatency : twoTimesLatency;
}
