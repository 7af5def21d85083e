// Cost of each stage of one chunk on its own, as a real-time factor: where the engine's time goes.
// Every iteration starts the stage from the same saved input, so the copy of that input is included.
#include "BenchSupport.h"

// Groups one static benchmark per stage of a chunk; each builds its own Fixture, so no state is
// shared between the cases.
struct EngineStageProbe
{
    // An engine that has played a while, so ramps, envelopes and filters are in their working state.
    struct Fixture
    {
        // Plays 200 blocks to settle the engine, then repeats the first steps of a chunk once
        // (input metering, dry delay, band split) so the band buffers hold a real split to start
        // the later stages from.
        explicit Fixture (const EngineSettings& settingsToUse) : settings (settingsToUse)
        {
            engine.prepare (bench::rate, bench::blockSize);
            // The player holds a reference to the member copy of the settings, which is already
            // initialised here; the player itself ends with the constructor.
            bench::EnginePlayer player (engine, settings);

            for (int i = 0; i < 200; ++i)
                player.runBlock();

            // The stages work on a copy, so source stays unchanged for the split and mix cases to
            // read again.
            input.makeCopyOf (source, true);
            auto& e = engine;
            e.measureInput (input, 2, bench::blockSize);
            e.delayDry (e.livePath(), input, 2, bench::blockSize);
            e.splitIntoBands (e.livePath(), input, settings, bench::blockSize);

            for (int b = 0; b < numBands; ++b)
                savedBands[b].makeCopyOf (e.bandBuffers[b], true);
        }

        // Puts the saved split back into the engine's band buffers, so every iteration processes
        // the same bands and not the previous iteration's output.
        void restoreBands()
        {
            for (int b = 0; b < numBands; ++b)
                for (int c = 0; c < 2; ++c)
                    engine.bandBuffers[b].copyFrom (c, 0, savedBands[b], c, 0, bench::blockSize);
        }

        DspEngine engine;
        EngineSettings settings;
        juce::AudioBuffer<float> source = bench::makeSixBandSource (bench::blockSize);
        juce::AudioBuffer<float> input { 2, bench::blockSize };
        juce::AudioBuffer<float> savedBands[numBands];
    };

    static void split (benchmark::State& state)
    {
        // The split reads straight from source and writes all band buffers, so no restore is
        // needed between iterations.
        Fixture f { EngineSettings {} };
        const juce::ScopedNoDenormals noDenormals;

        for (auto _ : state)
        {
            f.engine.splitIntoBands (f.engine.livePath(), f.source, f.settings, bench::blockSize);
            benchmark::DoNotOptimize (f.engine.bandBuffers[0].getReadPointer (0));
        }

        bench::reportRealtimeFactor (state);
    }

    static void compressors (benchmark::State& state)
    {
        Fixture f { EngineSettings {} };
        const juce::ScopedNoDenormals noDenormals;
        auto plan = f.engine.setUpHarmonics (f.engine.livePath(), f.settings, bench::blockSize);
        // With run cleared, the plan leaves out the harmonics, so only the band compressors are
        // timed.
        plan.run = false;

        for (auto _ : state)
        {
            f.restoreBands();
            f.engine.processBands (f.engine.livePath(), f.settings, plan, 2, bench::blockSize);
            benchmark::DoNotOptimize (f.engine.bandBuffers[0].getReadPointer (0));
        }

        bench::reportRealtimeFactor (state);
    }

    static void harmonics4x (benchmark::State& state)
    {
        Fixture f { bench::harmonicsAt4x() };
        const juce::ScopedNoDenormals noDenormals;
        const auto plan = f.engine.setUpHarmonics (f.engine.livePath(), f.settings, bench::blockSize);

        // If the settings did not lead to a 4x oversampled run, the figures would describe another
        // path, so the case stops with an error.
        if (! (plan.run && plan.oversample && plan.fourTimes))
        {
            state.SkipWithError ("the harmonics are not oversampled 4x");
            return;
        }

        for (auto _ : state)
        {
            f.restoreBands();

            // Runs the harmonics on each of the numBands bands in turn, as one chunk would.
            for (int b = 0; b < numBands; ++b)
                f.engine.runBandHarmonics (f.engine.livePath(), b, 2, bench::blockSize, f.settings, plan);

            benchmark::DoNotOptimize (f.engine.bandBuffers[0].getReadPointer (0));
        }

        bench::reportRealtimeFactor (state);
    }

    static void sum (benchmark::State& state)
    {
        Fixture f { EngineSettings {} };
        const juce::ScopedNoDenormals noDenormals;

        for (auto _ : state)
        {
            // Sums the fixture's band buffers into input; the result is written to input on every
            // pass.
            f.engine.sumBands (f.engine.livePath(), f.settings, f.input, 2, bench::blockSize);
            benchmark::DoNotOptimize (f.input.getReadPointer (0));
        }

        bench::reportRealtimeFactor (state);
    }

    static void mix (benchmark::State& state)
    {
        Fixture f { EngineSettings {} };
        const juce::ScopedNoDenormals noDenormals;

        for (auto _ : state)
        {
            // Both channels are refilled from source first, so each pass mixes and trims the same
            // signal and the output is measured on that.
            f.input.copyFrom (0, 0, f.source, 0, 0, bench::blockSize);
            f.input.copyFrom (1, 0, f.source, 1, 0, bench::blockSize);
            f.engine.mixAndTrim (f.engine.livePath(), f.input, f.settings, 2, bench::blockSize);
            f.engine.measureOutput (f.input, 2, bench::blockSize);
            benchmark::DoNotOptimize (f.input.getReadPointer (0));
        }

        bench::reportRealtimeFactor (state);
    }
};

// The "stage/" names keep these five results together in the report, each in microseconds per
// block.
BENCHMARK (EngineStageProbe::split)->Name ("stage/split")->Unit (benchmark::kMicrosecond);
BENCHMARK (EngineStageProbe::compressors)->Name ("stage/compressors")->Unit (benchmark::kMicrosecond);
BENCHMARK (EngineStageProbe::harmonics4x)->Name ("stage/harmonics4x")->Unit (benchmark::kMicrosecond);
BENCHMARK (EngineStageProbe::sum)->Name ("stage/sum")->Unit (benchmark::kMicrosecond);
BENCHMARK (EngineStageProbe::mix)->Name ("stage/mix")->Unit (benchmark::kMicrosecond);
