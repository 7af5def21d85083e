// The whole signal path: six-band split, harmonics, band compressors, exciter, mix, trim and meters.
#pragma once

#include "processor/BandCompressor.h"
#include "processor/CrossoverBank.h"
#include "processor/EngineMeters.h"
#include "processor/EngineSettings.h"
#include "processor/HarmonicsEngine.h"
#include "processor/OversampledDryPath.h"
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

    // One chunk of at most maxBlockSize samples and two channels, in place.
    void process (juce::AudioBuffer<float>& chunk, const EngineSettings& settings);

    // The bypassed path: only the latency delay, so switching bypass keeps the timing.
    void processBypassed (juce::AudioBuffer<float>& buffer);

    // Clears the processing state; ramps, meters, queues and the latency are kept.
    void reset();

    int getLookaheadSamples (const EngineSettings& settings) const noexcept;
    int getLatencySamples (const EngineSettings& settings) const noexcept;

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    const CrossoverBank& getCrossovers() const noexcept { return crossovers; }
    int getOversamplerLatency (int factor) const noexcept { return factor == 1 ? os2xLatency : os4xLatency; }

    // Two channels, 2^numStages times the rate (half-band polyphase IIR filters at maximum quality).
    static std::unique_ptr<Oversampler> makeOversampler (int numStages);

    EngineMeters meters;
    SampleFifo inputFifo;
    SampleFifo outputFifo;

private:
    // What the harmonics stages need to know about the current chunk.
    using HarmonicsPlan = HarmonicsChunk;

    // The stages of one chunk, in the order process() runs them.
    void takeResetRequest();
    static void silenceNonFiniteInput (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples) noexcept;
    void updateLatency (const EngineSettings& settings);
    void runInputPass (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples);
    void splitIntoBands (const juce::AudioBuffer<float>& chunk, const EngineSettings& settings, int numSamples);
    HarmonicsPlan setUpHarmonics (const EngineSettings& settings, int numSamples);
    void runBandHarmonics (int band, int numChannels, int numSamples, const EngineSettings& settings,
                           const HarmonicsPlan& harmonics);
    void runExciter (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples, const EngineSettings& settings);

    void processBands (const EngineSettings& settings, const HarmonicsPlan& harmonics, int numChannels, int numSamples);
    void sumBands (const EngineSettings& settings, juce::AudioBuffer<float>& chunk, int numChannels, int numSamples);
    void mixAndTrim (juce::AudioBuffer<float>& chunk, const EngineSettings& settings, int numChannels, int numSamples);
    void delayAllpassedDry (int numChannels, int numSamples, int lookahead, const HarmonicsPlan& harmonics);
    const float* const* chooseDry (const EngineSettings& settings, int numChannels, int numSamples);

    double sampleRate = 44100.0;
    int maxBlockSize = 512;

    CrossoverBank crossovers;
    BandCompressor compressors[numBands];

    Ramp xoverRamps[numCrossovers];
    Ramp detectorBlendRamps[numBands];
    Ramp driveRamp, exciterRamp, compGainRamp, mixRamp, trimRamp, audibleRamp;
    // 0: the dry part is the plainly delayed input; 1: it is the all-passed one. Moves between them
    // whenever the mix target leaves or reaches 0.
    Ramp dryPhaseRamp;

    float bandGains[numBands] {};
    float bandGainCoef = 0.0f;

    juce::AudioBuffer<float> bandBuffers[numBands];
    juce::AudioBuffer<float> dryBuffer;
    // The input through the crossovers' all-pass (the six bands summed as split), delayed by the
    // latency: the dry part that stays in phase with the band sum.
    juce::AudioBuffer<float> allpassDryBuffer;
    juce::AudioBuffer<float> monoBuffer;
    juce::AudioBuffer<float> cleanBuffer;

    std::unique_ptr<Oversampler> oversamplers2x[numBands];
    std::unique_ptr<Oversampler> oversamplers4x[numBands];
    int os2xLatency = 0;
    int os4xLatency = 0;

    // The all-passed dry part follows the bands through the oversampling filters while they are used.
    OversampledDryPath oversampledDry;

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> dryDelay;
    // The all-passed dry part waits here for the latency: whole chunks in, whole chunks out.
    juce::AudioBuffer<float> allpassDryRing;
    int allpassDryWritePos = 0;

    std::vector<float> audibleValues;
    std::vector<float> compGainValues;

    float exciterLowpass[2] {};
    ExciterAutoGain exciterAutoGain;

    float dcX1[numBands * 2] {};
    float dcY1[numBands * 2] {};
    float dcCoef = 0.995f;

    // A chunk whose output overflowed leaves filter states that would stay non-finite for good.
    bool stateOverflowed = false;
    bool prepared = false;

public:
    std::atomic<bool> resetRequested { false };
    std::atomic<int> latencySamples { 0 };
    std::atomic<bool> latencyChanged { false };

private:
    // The benchmark times the stages one by one.
    friend struct EngineStageProbe;

    JUCE_DECLARE_NON_COPYABLE (DspEngine)
};
