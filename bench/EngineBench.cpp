// Cost of the engine as a real-time factor: seconds of stereo 48 kHz audio per CPU second.
#include "processor/DspEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

// One sine in the middle of each band, each well above the default -18 dB threshold of its band.
void fillSixBandSignal (juce::AudioBuffer<float>& buffer, int64_t& phase)
{
    const double frequencies[] { 60.0, 200.0, 600.0, 2000.0, 6000.0, 15000.0 };

    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
    {
        double sum = 0.0;

        for (auto f : frequencies)
            sum += 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) phase / benchRate);

        buffer.setSample (0, i, (float) sum);
        buffer.setSample (1, i, (float) (0.9 * sum));
    }
}

void engineStereo48k (benchmark::State& state)
{
    DspEngine engine;
    engine.prepare (benchRate, benchBlock);
    const EngineSettings settings;

    // A second of pre-rendered signal, replayed block by block, keeps signal generation out of the timing.
    constexpr int sourceBlocks = 94;
    juce::AudioBuffer<float> source (2, benchBlock * sourceBlocks);
    int64_t phase = 0;
    fillSixBandSignal (source, phase);

    juce::AudioBuffer<float> block (2, benchBlock);
    int next = 0;

    const auto runBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, next * benchBlock, benchBlock);

        next = (next + 1) % sourceBlocks;
        engine.processInChunks (block, settings);
    };

    {
        const juce::ScopedNoDenormals noDenormals;

        for (int i = 0; i < 200; ++i)
            runBlock();
    }

    for (const auto& gain : engine.meters.bandGainDb)
    {
        if (! (gain.load() < -1.0f))
        {
            static const std::string message = "a band is not compressing";
            state.SkipWithError (message.c_str());
            return;
        }
    }

    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * benchBlock);
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * benchBlock / benchRate,
                                                       benchmark::Counter::kIsRate);
}

// The two heaviest stages on their own, to see where the time goes.
void crossoverSplit (benchmark::State& state)
{
    CrossoverBank bank;
    bank.prepare (benchRate, benchBlock);
    juce::AudioBuffer<float> input (2, benchBlock);
    int64_t phase = 0;
    fillSixBandSignal (input, phase);
    juce::AudioBuffer<float> bands[6];

    for (auto& b : bands)
        b.setSize (2, benchBlock);

    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        bank.split (input, bands, benchBlock);
        benchmark::DoNotOptimize (bands[0].getReadPointer (0));
    }

    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * benchBlock / benchRate,
                                                       benchmark::Counter::kIsRate);
}

void sixCompressors (benchmark::State& state)
{
    BandCompressor compressors[6];
    const BandSettings band;

    for (auto& c : compressors)
    {
        c.prepare (benchRate);
        c.configure (band, 1.0f, 0.0f, 2, 0);
    }

    juce::AudioBuffer<float> source (2, benchBlock), block (2, benchBlock);
    int64_t phase = 0;
    fillSixBandSignal (source, phase);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (auto& c : compressors)
        {
            block.makeCopyOf (source, true);
            benchmark::DoNotOptimize (c.process (block.getArrayOfWritePointers(), 2, benchBlock));
        }
    }

    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * benchBlock / benchRate,
                                                       benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (crossoverSplit)->Unit (benchmark::kMicrosecond);
BENCHMARK (sixCompressors)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineStereo48k)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK_MAIN();
