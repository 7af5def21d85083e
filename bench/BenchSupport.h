// What every benchmark shares: the stereo 48 kHz signal, the block-by-block replay and the
// real-time factor it reports.
#pragma once

#include "processor/DspEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace bench
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The band audio saturated at four times the rate: the heaviest use of the harmonics.
inline EngineSettings harmonicsAt4x()
{
    EngineSettings settings;
    settings.harmIn = 0.5f;
    settings.harmInMode = 1;
    settings.harmOs = 2;
    return settings;
}

// One sine in the middle of each band, each well above the default -18 dB threshold of its band;
// the right channel a little quieter than the left.
inline juce::AudioBuffer<float> makeSixBandSource (int numSamples)
{
    const double frequencies[] { 60.0, 200.0, 600.0, 2000.0, 6000.0, 15000.0 };
    juce::AudioBuffer<float> source (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        double sum = 0.0;

        for (auto f : frequencies)
            sum += 0.25 * std::sin (juce::MathConstants<double>::twoPi * f * (double) i / rate);

        source.setSample (0, i, (float) sum);
        source.setSample (1, i, (float) (0.9 * sum));
    }

    return source;
}

// Replays about a second of pre-rendered signal through the engine block by block, which keeps
// signal generation out of the timing.
class EnginePlayer
{
public:
    EnginePlayer (DspEngine& engineToRun, const EngineSettings& settingsToUse)
        : engine (engineToRun), settings (settingsToUse)
    {
    }

    void runBlock()
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, next * blockSize, blockSize);

        next = (next + 1) % sourceBlocks;
        engine.processInChunks (block, settings);
    }

    const float* output() const { return block.getReadPointer (0); }

private:
    static constexpr int sourceBlocks = 94;

    DspEngine& engine;
    const EngineSettings& settings;
    const juce::AudioBuffer<float> source = makeSixBandSource (blockSize * sourceBlocks);
    juce::AudioBuffer<float> block { 2, blockSize };
    int next = 0;
};

// Seconds of audio processed per CPU second, for blocks of blockSize samples.
inline void reportRealtimeFactor (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                       benchmark::Counter::kIsRate);
}
} // namespace bench
