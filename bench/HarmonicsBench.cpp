// Cost of the engine with the harmonics stages on, 2x and 4x oversampled, as a real-time factor.
#include "processor/DspEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double harmonicsBenchRate = 48000.0;
constexpr int harmonicsBenchBlock = 512;

// A second of stereo music-like material with something in every band, loud enough to compress.
juce::AudioBuffer<float> makeHarmonicsSource (int numSamples)
{
    const double frequencies[] { 55.0, 210.0, 640.0, 1900.0, 5800.0, 14000.0 };
    juce::AudioBuffer<float> source (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        double sum = 0.0;

        for (auto f : frequencies)
            sum += 0.25 * std::sin (juce::MathConstants<double>::twoPi * f * (double) i / harmonicsBenchRate);

        source.setSample (0, i, (float) sum);
        source.setSample (1, i, (float) (0.8 * sum));
    }

    return source;
}

// Audible saturation on all six bands at the given oversampling, the exciter on the sum.
void harmonicsStereo48k (benchmark::State& state)
{
    DspEngine engine;
    engine.prepare (harmonicsBenchRate, harmonicsBenchBlock);

    EngineSettings settings;
    settings.harmIn = 0.5f;
    settings.harmInMode = 1;
    const auto factor = (int) state.range (0);
    settings.harmOs = factor == 2 ? 1 : 2;
    settings.harmOut = 0.5f;

    constexpr int sourceBlocks = 94;
    const auto source = makeHarmonicsSource (harmonicsBenchBlock * sourceBlocks);
    juce::AudioBuffer<float> block (2, harmonicsBenchBlock);
    int next = 0;

    const auto runBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, next * harmonicsBenchBlock, harmonicsBenchBlock);

        next = (next + 1) % sourceBlocks;
        engine.processInChunks (block, settings);
    };

    const juce::ScopedNoDenormals noDenormals;

    // Past every ramp, so that the timed blocks do the full work.
    for (int i = 0; i < 200; ++i)
        runBlock();

    if (engine.latencySamples.load() != engine.getOversamplerLatency (settings.harmOs))
    {
        state.SkipWithError ("the oversampled path is not running");
        return;
    }

    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * harmonicsBenchBlock);
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * harmonicsBenchBlock / harmonicsBenchRate,
                                                       benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (harmonicsStereo48k)->ArgName ("oversampling")->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
