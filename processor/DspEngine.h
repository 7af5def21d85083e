// The whole signal path: six-band split, harmonics, band compressors, exciter, mix, trim and meters.
#pragma once

#include "processor/BandCompressor.h"
#include "processor/CrossoverBank.h"
#include "processor/EngineMeters.h"
#include "processor/EngineSettings.h"
#include "processor/HarmonicsEngine.h"
#include "processor/OversampledDryPath.h"
#include "processor/PathSwitch.h"
#include "processor/SampleFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

// Processes at most two channels. Every buffer is sized in prepare(), so processing never allocates.
class DspEngine
{
public:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Oversampler = PolyphaseOversampler;

    DspEngine();

    // Host thread, never concurrent with processing.
    void prepare (double newSampleRate, int newMaxBlockSize);

    // The chunk loop of the audio callback: the first two channels in chunks of at most the prepared
    // size, then the block's meters. Does nothing to the audio before prepare().
    void processInChunks (juce::AudioBuffer<float>& buffer, const EngineSettings& settings);

    // One chunk of at most maxBlockSize samples and two channels, in place. While music plays, a load
    // (resetRequested) keeps every running state and its new values arrive through the ramps, as an
    // edit's do. What cannot move that way, a new lookahead or oversampling (which move the latency) or
    // a load's switch that differs, is made by a second path copied from the running one; it runs beside
    // the old one, which keeps its settings and is cross-faded to the new one once the new one's latency
    // has passed. After long enough silence in and out, a load resets every state at once.
    void process (juce::AudioBuffer<float>& chunk, const EngineSettings& settings);

    // The bypassed path: only the latency delay, so switching bypass keeps the timing.
    void processBypassed (juce::AudioBuffer<float>& buffer);

    // Clears the processing state at once; ramps, meters, queues and the latency are kept. For
    // prepare() and the host's reset; a load asks through resetRequested instead (see process()).
    void reset();

    int getLookaheadSamples (const EngineSettings& settings) const noexcept;
    int getLatencySamples (const EngineSettings& settings) const noexcept;

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    const CrossoverBank& getCrossovers() const noexcept { return paths[livePathIndex].crossovers; }
    int getOversamplerLatency (int factor) const noexcept { return factor == 1 ? os2xLatency : os4xLatency; }

    // How long a switch made while music plays cross-fades, once the new path's latency has passed;
    // one that moves the latency by a millisecond or more takes PathSwitch::apartFadeSeconds.
    static constexpr double switchFadeSeconds = PathSwitch::fadeSeconds;

    // Two channels, 2^numStages times the rate (half-band polyphase IIR filters at maximum quality).
    static std::unique_ptr<Oversampler> makeOversampler (int numStages);

    EngineMeters meters;
    SampleFifo inputFifo;
    SampleFifo outputFifo;

private:
    // What the harmonics stages need to know about the current chunk.
    using HarmonicsPlan = HarmonicsChunk;

    // What one run of the signal path carries from chunk to chunk, apart from its oversamplers. While a
    // load or a latency change is faded in, two of them run side by side on the same input.
    struct PathState
    {
        CrossoverBank crossovers;
        BandCompressor compressors[numBands];

        Ramp xoverRamps[numCrossovers];
        Ramp detectorBlendRamps[numBands];
        Ramp driveRamp, exciterRamp, compGainRamp, mixRamp, trimRamp, audibleRamp;
        // 0: the dry part is the plainly delayed input; 1: it is the all-passed one. Moves between them
        // whenever the mix target leaves or reaches 0.
        Ramp dryPhaseRamp;

        float bandGains[numBands] {};

        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> dryDelay;
        // The all-passed dry part waits here for the latency: whole chunks in, whole chunks out.
        juce::AudioBuffer<float> allpassDryRing;
        int allpassDryWritePos = 0;

        float exciterLowpass[2] {};
        ExciterAutoGain exciterAutoGain;

        float dcX1[numBands * 2] {};
        float dcY1[numBands * 2] {};

        // A chunk whose output overflowed leaves filter states that would stay non-finite for good.
        bool overflowed = false;

        // The settings that make up its latency. A path being faded out keeps the ones it was heard
        // with, so that neither path jumps in time while both are heard.
        int lookahead = 0;
        int oversampling = 0; // 0 none, 1 = 2x, 2 = 4x

        // The settings it last ran with; a path being faded out keeps running with them.
        EngineSettings heard;
    };

    struct Path : PathState
    {
        std::unique_ptr<Oversampler> oversamplers2x[numBands];
        std::unique_ptr<Oversampler> oversamplers4x[numBands];

        // The all-passed dry part follows the bands through the oversampling filters while they are used.
        OversampledDryPath oversampledDry;
    };

    Path& livePath() noexcept { return paths[livePathIndex]; }
    Path& leavingPath() noexcept { return paths[1 - livePathIndex]; }

    // The stages of one chunk, in the order process() runs them.
    void arrangePaths (const EngineSettings& settings);
    void beginSwitch (int lookahead, int oversampling);
    float lowestCrossover() const noexcept;
    void resetPath (Path& path);
    static void clearOversamplers (Path& path, int oversampling) noexcept;
    static void silenceNonFiniteInput (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples) noexcept;
    void updateLatency();
    int getLatencyOf (int lookahead, int oversampling) const noexcept;
    static int getOversampling (const EngineSettings& settings) noexcept;
    void measureInput (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples);
    void runPath (Path& path, juce::AudioBuffer<float>& chunk, const EngineSettings& settings, int numChannels, int numSamples);
    void delayDry (Path& path, const juce::AudioBuffer<float>& chunk, int numChannels, int numSamples);
    void splitIntoBands (Path& path, const juce::AudioBuffer<float>& chunk, const EngineSettings& settings, int numSamples);
    HarmonicsPlan setUpHarmonics (Path& path, const EngineSettings& settings, int numSamples);
    void runBandHarmonics (Path& path, int band, int numChannels, int numSamples, const EngineSettings& settings,
                           const HarmonicsPlan& harmonics);
    void runExciter (Path& path, juce::AudioBuffer<float>& chunk, int numChannels, int numSamples, const EngineSettings& settings);

    void processBands (Path& path, const EngineSettings& settings, const HarmonicsPlan& harmonics, int numChannels, int numSamples);
    void sumBands (Path& path, const EngineSettings& settings, juce::AudioBuffer<float>& chunk, int numChannels, int numSamples);
    void mixAndTrim (Path& path, juce::AudioBuffer<float>& chunk, const EngineSettings& settings, int numChannels, int numSamples);
    void delayAllpassedDry (Path& path, int numChannels, int numSamples, const HarmonicsPlan& harmonics);
    const float* const* chooseDry (Path& path, const EngineSettings& settings, int numChannels, int numSamples);
    void measureOutput (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples);

    double sampleRate = 44100.0;
    int maxBlockSize = 512;

    Path paths[2];
    int livePathIndex = 0;
    // Whether a change is made at once or faded, and the fade in flight: the path that was heard keeps
    // running and is faded out once the new one has delivered its first output, after its latency.
    PathSwitch switching;
    // The path being left renders here, from a copy of the chunk's input.
    juce::AudioBuffer<float> leavingBuffer;
    // A path that has not yet run takes its latency from the first chunk's settings.
    bool arranged = false;

    float bandGainCoef = 0.0f;

    juce::AudioBuffer<float> bandBuffers[numBands];
    juce::AudioBuffer<float> dryBuffer;
    // The input through the crossovers' all-pass (the six bands summed as split), delayed by the
    // latency: the dry part that stays in phase with the band sum.
    juce::AudioBuffer<float> allpassDryBuffer;
    juce::AudioBuffer<float> monoBuffer;
    juce::AudioBuffer<float> cleanBuffer;

    int os2xLatency = 0;
    int os4xLatency = 0;

    std::vector<float> audibleValues;
    std::vector<float> compGainValues;

    float dcCoef = 0.995f;

    bool prepared = false;

public:
    // Set by a load (program, slot, preset or state); taken by the next chunk, see process().
    std::atomic<bool> resetRequested { false };
    std::atomic<int> latencySamples { 0 };
    std::atomic<bool> latencyChanged { false };

private:
    // The benchmark times the stages one by one.
    friend struct EngineStageProbe;

    JUCE_DECLARE_NON_COPYABLE (DspEngine)
};
