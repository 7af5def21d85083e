// Audio entry points of the processor and the per-block parameter snapshot.
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// A raw value that is not a number must not reach the engine; the record's default (the
// parameter's default) stands in for it.
float readOr (const std::atomic<float>* value, float fallback) noexcept
{
    const auto v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

int32_t readChoiceOr (const std::atomic<float>* value, int32_t fallback) noexcept
{
    const auto v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? (int32_t) v : fallback;
}

bool readSwitchOr (const std::atomic<float>* value, bool fallback) noexcept
{
    const auto v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v > 0.5f : fallback;
}

// With a mono main input the host leaves channel 1 of a stereo buffer empty.
void copyMonoInput (const juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    if (processor.getTotalNumInputChannels() == 1 && buffer.getNumChannels() >= 2
        && buffer.getNumSamples() >= 1 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}
} // namespace

void KorvaloAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);

    const auto latency = engine.latencySamples.load();

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void KorvaloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    copyMonoInput (*this, buffer);
    takeBlockSettings();
    // A latency change stays marked in the engine for the message thread to find (latencyWatch).
    engine.processInChunks (buffer, blockSettings);
}

// A block in the middle of a load would take the values written so far as an edit: a switch of the
// load made at a stroke, the rest in a later block, and the load's cross-fade measured from half of it.
// So the block plays on with the settings from before, and the first block after the last load has
// ended takes all of it together with its reset request. Host automation that arrives meanwhile waits
// with the load, for as long as the load takes to write its values.
void KorvaloAudioProcessor::takeBlockSettings() noexcept
{
    if (loadsInProgress.isRaised())
        return;

    const auto settings = makeEngineSettings();

    if (! loadsInProgress.raisedWhileReading())
        blockSettings = settings;
}

void KorvaloAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    copyMonoInput (*this, buffer);
    engine.processBypassed (buffer);
}

EngineSettings KorvaloAudioProcessor::makeEngineSettings() const
{
    EngineSettings s;

    s.harmIn = readOr (harmInValue, s.harmIn);
    s.harmInMode = readChoiceOr (harmInModeValue, s.harmInMode);
    s.harmOs = readChoiceOr (harmOsValue, s.harmOs);
    s.harmComp = readSwitchOr (harmCompValue, s.harmComp);
    s.lowLatency = readSwitchOr (lowLatencyValue, s.lowLatency);
    s.harmOut = readOr (harmOutValue, s.harmOut);
    s.mix = readOr (mixValue, s.mix);
    s.outputTrim = readOr (outputTrimValue, s.outputTrim);
    s.lookaheadMs = readOr (lookaheadMsValue, s.lookaheadMs);

    for (int i = 0; i < numCrossovers; ++i)
        s.xover[i] = readOr (xoverValues[i], s.xover[i]);

    s.dspVersion = dspVersion.load();

    for (int b = 0; b < numBands; ++b)
    {
        const auto* const* values = bandParamValues[b];
        auto& band = s.bands[b];

        band.thresh = readOr (values[bandThresh], band.thresh);
        band.ratio = readOr (values[bandRatio], band.ratio);
        band.knee = readOr (values[bandKnee], band.knee);
        band.attack = readOr (values[bandAttack], band.attack);
        band.release = readOr (values[bandRelease], band.release);
        band.makeup = readOr (values[bandMakeup], band.makeup);
        band.range = readOr (values[bandRange], band.range);
        band.upward = readSwitchOr (values[bandMode], band.upward);
        band.detector = readChoiceOr (values[bandDetector], band.detector);
        band.detHpfHz = readOr (values[bandDetHpfHz], band.detHpfHz);
        band.on = readSwitchOr (values[bandOn], band.on);
        band.solo = readSwitchOr (values[bandSolo], band.solo);
        band.mute = readSwitchOr (values[bandMute], band.mute);
    }

    return s;
}
