// Cost of the engine as a real-time factor: seconds of stereo 48 kHz audio per CPU second.
#include "BenchSupport.h"

namespace
{
// With `switching`, every block begins with a load while the music plays that turns the top band
// upward or back, a switch that is cross-faded, so both signal paths run for the whole block: the cost
// while a switch is being faded in.
void runEngine (benchmark::State& state, const EngineSettings& settings, bool switching = false)
{
    DspEngine engine;
    engine.prepare (bench::rate, bench::blockSize);
    auto played = settings;
    bench::EnginePlayer player (engine, played);
    const juce::ScopedNoDenormals noDenormals;

    // Past every ramp and attack, so that the timed blocks do the full work.
    for (int i = 0; i < 200; ++i)
        player.runBlock();

    for (const auto& gain : engine.meters.bandGainDb)
    {
        if (! (gain.load() < -1.0f))
        {
            state.SkipWithError ("a band is not compressing");
            return;
        }
    }

    for (auto _ : state)
    {
        if (switching)
        {
            played.bands[numBands - 1].upward = ! played.bands[numBands - 1].upward;
            engine.resetRequested = true;
        }

        player.runBlock();
        benchmark::DoNotOptimize (player.output());
    }

    bench::reportRealtimeFactor (state);
}

void engineStereo48k (benchmark::State& state)
{
    runEngine (state, EngineSettings {});
}

void engineHarmonics4x (benchmark::State& state)
{
    runEngine (state, bench::harmonicsAt4x());
}

void engineSwitching (benchmark::State& state)
{
    runEngine (state, EngineSettings {}, true);
}

void engineHarmonics4xSwitching (benchmark::State& state)
{
    runEngine (state, bench::harmonicsAt4x(), true);
}

// The two heaviest stages on their own, to see where the time goes.
void crossoverSplit (benchmark::State& state)
{
    CrossoverBank bank;
    bank.prepare (bench::rate, bench::blockSize);
    const auto input = bench::makeSixBandSource (bench::blockSize);
    juce::AudioBuffer<float> bands[6];

    for (auto& b : bands)
        b.setSize (2, bench::blockSize);

    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        bank.split (input, bands, bench::blockSize);
        benchmark::DoNotOptimize (bands[0].getReadPointer (0));
    }

    bench::reportRealtimeFactor (state);
}

void sixCompressors (benchmark::State& state)
{
    BandCompressor compressors[6];
    const BandSettings band;

    for (auto& c : compressors)
    {
        c.prepare (bench::rate);
        c.configure (band, 1.0f, 0.0f, 2, 0);
    }

    const auto source = bench::makeSixBandSource (bench::blockSize);
    juce::AudioBuffer<float> block (2, bench::blockSize);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (auto& c : compressors)
        {
            block.makeCopyOf (source, true);
            benchmark::DoNotOptimize (c.process (block.getArrayOfWritePointers(), 2, bench::blockSize));
        }
    }

    bench::reportRealtimeFactor (state);
}
} // namespace

BENCHMARK (crossoverSplit)->Unit (benchmark::kMicrosecond);
BENCHMARK (sixCompressors)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineStereo48k)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (engineHarmonics4x)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (engineSwitching)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (engineHarmonics4xSwitching)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK_MAIN();
