// Cost of the engine with the harmonics stages on, 2x and 4x oversampled, as a real-time factor.
#include "BenchSupport.h"

namespace
{
// Audible saturation on all six bands at the given oversampling, the exciter on the sum.
void harmonicsStereo48k (benchmark::State& state)
{
    DspEngine engine;
    engine.prepare (bench::rate, bench::blockSize);

    EngineSettings settings;
    settings.harmIn = 0.5f;
    settings.harmInMode = 1;
    settings.harmOs = state.range (0) == 2 ? 1 : 2;
    settings.harmOut = 0.5f;

    bench::EnginePlayer player (engine, settings);
    const juce::ScopedNoDenormals noDenormals;

    // Past every ramp, so that the timed blocks do the full work.
    for (int i = 0; i < 200; ++i)
        player.runBlock();

    if (engine.latencySamples.load() != engine.getOversamplerLatency (settings.harmOs))
    {
        state.SkipWithError ("the oversampled path is not running");
        return;
    }

    for (auto _ : state)
    {
        player.runBlock();
        benchmark::DoNotOptimize (player.output());
    }

    bench::reportRealtimeFactor (state);
}
} // namespace

BENCHMARK (harmonicsStereo48k)->ArgName ("oversampling")->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
