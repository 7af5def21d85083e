// Preparation, reset, latency and the stage order of one chunk of the signal path.
#include "processor/DspEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// JUCE 8's notion of "approximately equal": within a relative epsilon, or both next to zero.
bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// A target that barely differs from the current one would restart the ramp for nothing.
void setRampTarget (DspEngine::Ramp& ramp, float target) noexcept
{
    if (! approximatelyEqual (target, ramp.getTargetValue()))
        ramp.setTargetValue (target);
}

// The ramp's value for a whole chunk: its next value, then the rest of the chunk skipped.
float takeChunkValue (DspEngine::Ramp& ramp, int numSamples) noexcept
{
    const auto value = ramp.getNextValue();

    if (numSamples > 1)
        ramp.skip (numSamples - 1);

    return value;
}

constexpr double xoverRampSeconds = 0.05;
constexpr double detectorBlendRampSeconds = 0.05;
constexpr double driveRampSeconds = 0.02;
constexpr double exciterRampSeconds = 0.05;
constexpr double compGainRampSeconds = 0.05;
constexpr double audibleRampSeconds = 0.03;
constexpr double mixRampSeconds = 0.02;
constexpr double trimRampSeconds = 0.02;
constexpr double dryPhaseRampSeconds = 0.02;

constexpr float quietLevel = PathSwitch::quietLevel;

constexpr float clipLevel = 0.9995f;

// Copies n samples into a ring of the given size from position start on, wrapping at its end.
void writeRing (float* ring, int size, int start, const float* source, int n) noexcept
{
    const auto first = std::min (n, size - start);
    std::copy (source, source + first, ring + start);
    std::copy (source + first, source + n, ring);
}

void readRing (const float* ring, int size, int start, float* destination, int n) noexcept
{
    const auto first = std::min (n, size - start);
    std::copy (ring + start, ring + start + first, destination);
    std::copy (ring, ring + (n - first), destination + first);
}
} // namespace

DspEngine::DspEngine()
    : audibleValues ((size_t) maxBlockSize, 0.0f),
      compGainValues ((size_t) maxBlockSize, 1.0f)
{
}

std::unique_ptr<DspEngine::Oversampler> DspEngine::makeOversampler (int numStages)
{
    return std::make_unique<Oversampler> (numStages);
}

void DspEngine::prepare (double newSampleRate, int newMaxBlockSize)
{
    // A rate that is not a number would size every buffer from garbage.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    maxBlockSize = newMaxBlockSize >= 2 ? newMaxBlockSize : 1;

    for (auto& band : bandBuffers)
        band.setSize (2, maxBlockSize);

    dryBuffer.setSize (2, maxBlockSize);
    allpassDryBuffer.setSize (2, maxBlockSize);
    cleanBuffer.setSize (2, maxBlockSize);
    monoBuffer.setSize (1, maxBlockSize);
    leavingBuffer.setSize (2, maxBlockSize);
    audibleValues.assign ((size_t) maxBlockSize, 0.0f);
    compGainValues.assign ((size_t) maxBlockSize, 1.0f);

    const auto lookaheadLimit = (int) std::ceil (0.01 * sampleRate);

    for (auto& path : paths)
    {
        path.crossovers.prepare (sampleRate, maxBlockSize);

        for (auto& compressor : path.compressors)
            compressor.prepare (sampleRate);

        for (int b = 0; b < numBands; ++b)
        {
            path.oversamplers2x[b] = makeOversampler (1);
            path.oversamplers4x[b] = makeOversampler (2);
            path.oversamplers2x[b]->initProcessing (maxBlockSize);
            path.oversamplers4x[b]->initProcessing (maxBlockSize);
        }

        path.oversampledDry.prepare (maxBlockSize);

        os2xLatency = juce::roundToInt (path.oversamplers2x[0]->getLatencyInSamples());
        os4xLatency = juce::roundToInt (path.oversamplers4x[0]->getLatencyInSamples());
        path.dryDelay.prepare ({ sampleRate, (juce::uint32) maxBlockSize, 2 });
        path.dryDelay.setMaximumDelayInSamples (os4xLatency + lookaheadLimit + 8);
        path.dryDelay.setDelay ((float) juce::jlimit (0, path.dryDelay.getMaximumDelayInSamples(), latencySamples.load()));
        path.allpassDryRing.setSize (2, path.dryDelay.getMaximumDelayInSamples() + maxBlockSize + 1);

        for (auto& ramp : path.xoverRamps)
            ramp.reset (sampleRate, xoverRampSeconds);

        for (auto& ramp : path.detectorBlendRamps)
            ramp.reset (sampleRate, detectorBlendRampSeconds);

        path.driveRamp.reset (sampleRate, driveRampSeconds);
        path.exciterRamp.reset (sampleRate, exciterRampSeconds);
        path.compGainRamp.reset (sampleRate, compGainRampSeconds);
        path.mixRamp.reset (sampleRate, mixRampSeconds);
        path.trimRamp.reset (sampleRate, trimRampSeconds);
        path.audibleRamp.reset (sampleRate, audibleRampSeconds);
        path.dryPhaseRamp.reset (sampleRate, dryPhaseRampSeconds);
        path.exciterAutoGain.prepare (sampleRate);
    }

    outputFifo.resize (std::max (1024, 8 * maxBlockSize));
    inputFifo.resize (SampleFifo::initialCapacity);

    switching.prepare (sampleRate, paths[0].dryDelay.getMaximumDelayInSamples());

    bandGainCoef = std::exp (-1.0f / (0.01f * (float) sampleRate));
    dcCoef = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 5.0 / sampleRate);

    prepared = true;
    arranged = false;
    reset();
}

void DspEngine::reset()
{
    resetPath (livePath());
    // Nothing is left to be heard from before.
    switching.reset();
}

void DspEngine::resetPath (Path& path)
{
    path.crossovers.reset();

    for (auto& compressor : path.compressors)
        compressor.reset();

    std::fill (std::begin (path.bandGains), std::end (path.bandGains), 1.0f);

    for (int b = 0; b < numBands; ++b)
    {
        if (path.oversamplers2x[b] != nullptr)
            path.oversamplers2x[b]->reset();

        if (path.oversamplers4x[b] != nullptr)
            path.oversamplers4x[b]->reset();
    }

    path.oversampledDry.reset();

    if (prepared)
    {
        path.dryDelay.reset();
        path.allpassDryRing.clear();
        path.allpassDryWritePos = 0;
    }

    std::fill (std::begin (path.exciterLowpass), std::end (path.exciterLowpass), 0.0f);
    path.exciterAutoGain.reset();
    std::fill (std::begin (path.dcX1), std::end (path.dcX1), 0.0f);
    std::fill (std::begin (path.dcY1), std::end (path.dcY1), 0.0f);
    path.overflowed = false;
}

void DspEngine::clearOversamplers (Path& path, int oversampling) noexcept
{
    if (oversampling == 0)
        return;

    for (int b = 0; b < numBands; ++b)
    {
        auto& oversampler = oversampling == 1 ? path.oversamplers2x[b] : path.oversamplers4x[b];

        if (oversampler != nullptr)
            oversampler->reset();
    }

    path.oversampledDry.reset();
}

int DspEngine::getLookaheadSamples (const EngineSettings& settings) const noexcept
{
    const auto wanted = std::nearbyint ((double) settings.lookaheadMs * 0.001 * sampleRate);

    if (! (wanted > 0.0))
        return 0;

    return (int) std::min (wanted, std::ceil (0.01 * sampleRate));
}

int DspEngine::getOversampling (const EngineSettings& settings) noexcept
{
    // The oversampler's delay counts whenever the settings ask for it, even with the stage idle,
    // so the reported latency does not jump with the drive.
    if (settings.harmInMode == 1 && ! settings.lowLatency && (settings.harmOs == 1 || settings.harmOs == 2))
        return settings.harmOs;

    return 0;
}

int DspEngine::getLatencySamples (const EngineSettings& settings) const noexcept
{
    return getLatencyOf (getLookaheadSamples (settings), getOversampling (settings));
}

int DspEngine::getLatencyOf (int lookahead, int oversampling) const noexcept
{
    return lookahead + (oversampling == 1 ? os2xLatency : oversampling == 2 ? os4xLatency : 0);
}

void DspEngine::processInChunks (juce::AudioBuffer<float>& buffer, const EngineSettings& settings)
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    double inEnergy = 0.0, outEnergy = 0.0;
    float inPeak = 0.0f, outPeak = 0.0f, largestReduction = 0.0f;
    bool clipped = false;

    if (prepared && numChannels > 0)
    {
        for (int start = 0; start < numSamples; start += maxBlockSize)
        {
            const auto length = std::min (numSamples - start, maxBlockSize);
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);
            process (chunk, settings);

            const auto weight = (double) numChannels * (double) length;
            const auto inRms = (double) dbToLevel (meters.inRmsDb.load (std::memory_order_relaxed));
            const auto outRms = (double) dbToLevel (meters.outRmsDb.load (std::memory_order_relaxed));
            inEnergy += inRms * inRms * weight;
            outEnergy += outRms * outRms * weight;
            inPeak = std::max (inPeak, dbToLevel (meters.inPeakDb.load (std::memory_order_relaxed)));
            outPeak = std::max (outPeak, dbToLevel (meters.outPeakDb.load (std::memory_order_relaxed)));
            largestReduction = std::min (largestReduction, meters.maxReductionDb.load (std::memory_order_relaxed));
            clipped = clipped || meters.outputClipped.load (std::memory_order_relaxed);
        }
    }

    const auto count = std::max (1.0, (double) numChannels * (double) numSamples);
    meters.inPeakDb.exchange (levelToDb (inPeak));
    meters.outPeakDb.exchange (levelToDb (outPeak));
    meters.inRmsDb.exchange (levelToDb (std::sqrt (inEnergy / count)));
    meters.outRmsDb.exchange (levelToDb (std::sqrt (outEnergy / count)));
    meters.maxReductionDb.exchange (largestReduction);
    meters.outputClipped.exchange (clipped);
    meters.publishedBlocks.fetch_add (1);
}

void DspEngine::process (juce::AudioBuffer<float>& chunk, const EngineSettings& settings)
{
    const auto numSamples = chunk.getNumSamples();
    const auto numChannels = std::min (chunk.getNumChannels(), 2);

    if (numSamples < 1 || numChannels < 1 || ! prepared)
        return;

    // Every buffer holds maxBlockSize samples; a longer chunk is taken in pieces.
    if (numSamples > maxBlockSize)
    {
        for (int start = 0; start < numSamples; start += maxBlockSize)
        {
            juce::AudioBuffer<float> piece (chunk.getArrayOfWritePointers(), numChannels, start,
                                            std::min (numSamples - start, maxBlockSize));
            process (piece, settings);
        }

        return;
    }

    silenceNonFiniteInput (chunk, numChannels, numSamples);
    arrangePaths (settings);
    updateLatency();
    measureInput (chunk, numChannels, numSamples);

    if (switching.isActive())
    {
        for (int c = 0; c < numChannels; ++c)
            leavingBuffer.copyFrom (c, 0, chunk, c, 0, numSamples);

        juce::AudioBuffer<float> leavingChunk (leavingBuffer.getArrayOfWritePointers(), numChannels, numSamples);
        auto& leaving = leavingPath();
        runPath (leaving, leavingChunk, leaving.heard, numChannels, numSamples);
    }

    // The live path runs last, so the band meters show what is heard once the switch is over.
    livePath().heard = settings;
    runPath (livePath(), chunk, settings, numChannels, numSamples);

    switching.crossFade (chunk.getArrayOfWritePointers(), leavingBuffer.getArrayOfReadPointers(), numChannels, numSamples);

    measureOutput (chunk, numChannels, numSamples);
}

void DspEngine::runPath (Path& path, juce::AudioBuffer<float>& chunk, const EngineSettings& settings,
                         int numChannels, int numSamples)
{
    const auto latency = getLatencyOf (path.lookahead, path.oversampling);
    path.dryDelay.setDelay ((float) juce::jlimit (0, path.dryDelay.getMaximumDelayInSamples(), latency));

    delayDry (path, chunk, numChannels, numSamples);
    splitIntoBands (path, chunk, settings, numSamples);

    const auto harmonics = setUpHarmonics (path, settings, numSamples);

    // Taken before the bands are processed, so it is delayed (and oversampled) exactly as they are.
    delayAllpassedDry (path, numChannels, numSamples, harmonics);
    processBands (path, settings, harmonics, numChannels, numSamples);
    sumBands (path, settings, chunk, numChannels, numSamples);
    runExciter (path, chunk, numChannels, numSamples, settings);
    mixAndTrim (path, chunk, settings, numChannels, numSamples);
}

void DspEngine::arrangePaths (const EngineSettings& settings)
{
    auto& live = livePath();
    const auto overflowed = live.overflowed || (switching.isActive() && leavingPath().overflowed);

    // A change already being faded in is finished first; a request made meanwhile waits for it.
    if (switching.isActive() && ! overflowed)
        return;

    const auto resetWanted = resetRequested.exchange (false);
    const auto lookahead = getLookaheadSamples (settings);
    const auto oversampling = getOversampling (settings);

    // With nothing to be heard from before, or only a non-finite output, there is nothing to fade from.
    if (overflowed || ! arranged || switching.isQuiet (lowestCrossover()))
    {
        switching.cancel();

        if (resetWanted || overflowed)
            resetPath (live);
        else if (oversampling != live.oversampling)
            clearOversamplers (live, oversampling);

        live.lookahead = lookahead;
        live.oversampling = oversampling;
        live.heard = settings;
        arranged = true;
        return;
    }

    // A latency change would otherwise jump in time: the delay lines would repeat or skip audio, and
    // the oversampler taken up would start from the state of its last use. A load's switches that
    // differ would change the sound at a stroke. Every other value of a load moves through its ramp.
    if (oversampling != live.oversampling || lookahead != live.lookahead
        || (resetWanted && PathSwitch::switchesDiffer (live.heard, settings)))
        beginSwitch (lookahead, oversampling);
}

float DspEngine::lowestCrossover() const noexcept
{
    const auto& crossovers = paths[livePathIndex].crossovers;
    auto lowest = crossovers.getFrequency (0);

    for (int k = 1; k < numCrossovers; ++k)
        lowest = std::min (lowest, crossovers.getFrequency (k));

    return lowest;
}

void DspEngine::beginSwitch (int lookahead, int oversampling)
{
    auto& leaving = livePath();
    livePathIndex = 1 - livePathIndex;
    auto& entering = livePath();

    // The new path carries on from what is heard, every filter, envelope, delay and ramp, but for its
    // oversamplers, which still hold what they played when this path was last heard.
    static_cast<PathState&> (entering) = leaving;
    clearOversamplers (entering, oversampling);

    entering.lookahead = lookahead;
    entering.oversampling = oversampling;

    // Until its latency has passed, only the old path is heard: the oversamplers just cleared are filling.
    const auto latency = getLatencyOf (lookahead, oversampling);
    switching.begin (latency, switching.fadeBetween (getLatencyOf (leaving.lookahead, leaving.oversampling), latency));
}

void DspEngine::silenceNonFiniteInput (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples) noexcept
{
    // v - v is NaN only for NaN and infinities.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = chunk.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = data[i];
            data[i] = v - v == 0.0f ? v : 0.0f;
        }
    }
}

void DspEngine::updateLatency()
{
    // The live path's: during a switch, the one the output is about to have.
    auto& live = livePath();
    const auto latency = getLatencyOf (live.lookahead, live.oversampling);

    if (latency != latencySamples.load (std::memory_order_relaxed))
    {
        latencySamples.store (latency);
        latencyChanged.store (true);
    }
}

void DspEngine::delayDry (Path& path, const juce::AudioBuffer<float>& chunk, int numChannels, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* in = chunk.getReadPointer (c);
        auto* dry = dryBuffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            path.dryDelay.pushSample (c, in[i]);
            dry[i] = path.dryDelay.popSample (c);
        }
    }
}

void DspEngine::measureInput (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples)
{
    const auto* const* in = chunk.getArrayOfReadPointers();
    auto* mono = monoBuffer.getWritePointer (0);
    double sumSquares = 0.0;
    float peak = 0.0f;
    int lastAudible = -1;

    for (int i = 0; i < numSamples; ++i)
    {
        // Summed in double: two huge but finite channels would overflow a float sum to infinity.
        double sum = 0.0;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = in[c][i];
            sum += x;
            sumSquares += (double) x * (double) x;
            peak = std::max (peak, std::abs (x));
            lastAudible = std::abs (x) > quietLevel ? i : lastAudible;
        }

        mono[i] = (float) (sum / numChannels);
    }

    switching.hearInput (lastAudible, numSamples);

    inputFifo.push (mono, numSamples);
    meters.inPeakDb.store (levelToDb (peak), std::memory_order_relaxed);
    meters.inRmsDb.store (levelToDb (std::sqrt (sumSquares / std::max (1.0, (double) numSamples * numChannels))),
                          std::memory_order_relaxed);
}

void DspEngine::splitIntoBands (Path& path, const juce::AudioBuffer<float>& chunk, const EngineSettings& settings, int numSamples)
{
    // Retuned once per chunk.
    float frequencies[numCrossovers];

    for (int k = 0; k < numCrossovers; ++k)
    {
        setRampTarget (path.xoverRamps[k], settings.xover[k]);
        frequencies[k] = takeChunkValue (path.xoverRamps[k], numSamples);
    }

    path.crossovers.setFrequencies (frequencies);
    path.crossovers.split (chunk, bandBuffers, numSamples);
}

void DspEngine::mixAndTrim (Path& path, juce::AudioBuffer<float>& chunk, const EngineSettings& settings,
                            int numChannels, int numSamples)
{
    float* const* io = chunk.getArrayOfWritePointers();

    // Mix against the delayed dry signal, then the output trim.
    setRampTarget (path.mixRamp, settings.mix);
    setRampTarget (path.trimRamp, settings.outputTrim <= -100.0f ? 0.0f : std::pow (10.0f, settings.outputTrim / 20.0f));

    const auto* const* dry = chooseDry (path, settings, numChannels, numSamples);
    bool overflowed = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = path.mixRamp.getNextValue();
        const auto t = path.trimRamp.getNextValue();
        const auto dryAmount = 1.0f - std::clamp (m, 0.0f, 1.0f);

        for (int c = 0; c < numChannels; ++c)
        {
            auto out = (dryAmount * dry[c][i] + m * io[c][i]) * t;

            if (! (out - out == 0.0f))
            {
                out = 0.0f;
                overflowed = true;
            }

            io[c][i] = out;
        }
    }

    path.overflowed = overflowed;
}

void DspEngine::measureOutput (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples)
{
    const auto* const* out = chunk.getArrayOfReadPointers();
    auto* mono = monoBuffer.getWritePointer (0);
    double sumSquares = 0.0;
    float peak = 0.0f;
    bool clipped = false;
    int lastAudible = -1;

    for (int i = 0; i < numSamples; ++i)
    {
        double sum = 0.0;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto y = out[c][i];
            const auto magnitude = std::abs (y);
            clipped = clipped || magnitude >= clipLevel;
            lastAudible = magnitude > quietLevel ? i : lastAudible;
            peak = std::max (peak, magnitude);
            sumSquares += (double) y * (double) y;
            sum += y;
        }

        mono[i] = (float) (sum / numChannels);
    }

    switching.hearOutput (lastAudible, numSamples);

    float largestReduction = 0.0f;

    for (const auto& bandGain : meters.bandGainDb)
        largestReduction = std::min (largestReduction, bandGain.load (std::memory_order_relaxed));

    outputFifo.push (mono, numSamples);
    meters.outPeakDb.store (levelToDb (peak), std::memory_order_relaxed);
    meters.outRmsDb.store (levelToDb (std::sqrt (sumSquares / std::max (1.0, (double) numSamples * numChannels))),
                           std::memory_order_relaxed);
    meters.outputClipped.store (clipped, std::memory_order_relaxed);
    meters.maxReductionDb.store (largestReduction, std::memory_order_relaxed);
}

DspEngine::HarmonicsPlan DspEngine::setUpHarmonics (Path& path, const EngineSettings& settings, int numSamples)
{
    auto plan = beginHarmonicsChunk (settings, numSamples, dcCoef, path.driveRamp, path.audibleRamp, path.compGainRamp,
                                     audibleValues.data(), compGainValues.data());

    // The path's own oversampling, which is the settings' one unless the path is being faded out.
    plan.oversample = plan.active && path.oversampling > 0;
    plan.fourTimes = path.oversampling == 2;
    return plan;
}

void DspEngine::runBandHarmonics (Path& path, int band, int numChannels, int numSamples, const EngineSettings&,
                                  const HarmonicsPlan& harmonics)
{
    auto* oversampler = ! harmonics.oversample ? nullptr
                      : harmonics.fourTimes    ? path.oversamplers4x[band].get()
                                               : path.oversamplers2x[band].get();

    processBandHarmonics (bandBuffers[band], numChannels, numSamples, cleanBuffer, oversampler, harmonics,
                          path.dcX1 + band * 2, path.dcY1 + band * 2, audibleValues.data(), compGainValues.data());
}

void DspEngine::runExciter (Path& path, juce::AudioBuffer<float>& chunk, int numChannels, int numSamples,
                            const EngineSettings& settings)
{
    processOutputExciter (chunk, numChannels, numSamples, settings.harmOut, sampleRate, path.exciterRamp,
                          path.exciterLowpass, path.exciterAutoGain);
}

void DspEngine::processBands (Path& path, const EngineSettings& settings, const HarmonicsPlan& harmonics,
                              int numChannels, int numSamples)
{
    const auto lookahead = path.lookahead;
    const auto detectorDrive = settings.harmInMode == 0 ? 5.0f * harmonics.drive : 0.0f;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = settings.bands[b];
        auto& compressor = path.compressors[b];
        auto* const* channels = bandBuffers[b].getArrayOfWritePointers();

        if (harmonics.run)
            runBandHarmonics (path, b, numChannels, numSamples, settings, harmonics);

        setRampTarget (path.detectorBlendRamps[b], band.detector == 1 ? 1.0f : 0.0f);
        const auto blend = takeChunkValue (path.detectorBlendRamps[b], numSamples);

        if (band.on)
        {
            compressor.configure (band, blend, detectorDrive, settings.dspVersion, lookahead);
            meters.bandGainDb[b].store (compressor.process (channels, numChannels, numSamples),
                                        std::memory_order_relaxed);
        }
        else
        {
            // An idle band still runs through the lookahead delay, so it stays aligned with the rest.
            compressor.setLookahead (lookahead);
            compressor.delayOnly (channels, numChannels, numSamples);
            meters.bandGainDb[b].store (0.0f, std::memory_order_relaxed);
        }
    }
}

void DspEngine::sumBands (Path& path, const EngineSettings& settings, juce::AudioBuffer<float>& chunk,
                          int numChannels, int numSamples)
{
    bool anySolo = false;

    for (const auto& band : settings.bands)
        anySolo = anySolo || band.solo;

    float* const* out = chunk.getArrayOfWritePointers();

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clear (out[c], numSamples);

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = settings.bands[b];
        const auto target = band.mute || (anySolo && ! band.solo) ? 0.0f : 1.0f;
        auto& gain = path.bandGains[b];

        if (target == 0.0f && gain < 0.0001f)
        {
            gain = 0.0f;
            continue;
        }

        const auto* const* in = bandBuffers[b].getArrayOfReadPointers();

        // A settled fade is the same per-sample one-pole with nothing left to move.
        if (gain == target)
        {
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::addWithMultiply (out[c], in[c], gain, numSamples);

            continue;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            gain = (gain - target) * bandGainCoef + target;

            for (int c = 0; c < numChannels; ++c)
                out[c][i] += gain * in[c][i];
        }
    }
}

void DspEngine::delayAllpassedDry (Path& path, int numChannels, int numSamples, const HarmonicsPlan& harmonics)
{
    // The split bands add up to the input through every crossover's all-pass at this chunk's cutoffs.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* allpassed = allpassDryBuffer.getWritePointer (c);
        juce::FloatVectorOperations::copy (allpassed, bandBuffers[0].getReadPointer (c), numSamples);

        for (int b = 1; b < numBands; ++b)
            juce::FloatVectorOperations::add (allpassed, bandBuffers[b].getReadPointer (c), numSamples);
    }

    // Through the oversampling filters when the bands go through them, then the lookahead: it waits as
    // long as the bands do, which is not always the reported latency. The first version's bands skip
    // the oversampler at drive 0 although the latency counts it, and old projects rely on both; blended
    // with bands that early, a dry part delayed by the latency would comb them.
    if (harmonics.oversample)
        path.oversampledDry.process (allpassDryBuffer, numChannels, numSamples, harmonics.fourTimes);

    const auto size = path.allpassDryRing.getNumSamples();
    const auto delay = juce::jlimit (0, path.dryDelay.getMaximumDelayInSamples(), path.lookahead);
    const auto readPos = (path.allpassDryWritePos - delay + size) % size;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* allpassed = allpassDryBuffer.getWritePointer (c);
        auto* ring = path.allpassDryRing.getWritePointer (c);
        writeRing (ring, size, path.allpassDryWritePos, allpassed, numSamples);
        readRing (ring, size, readPos, allpassed, numSamples);
    }

    path.allpassDryWritePos = (path.allpassDryWritePos + numSamples) % size;
}

const float* const* DspEngine::chooseDry (Path& path, const EngineSettings& settings, int numChannels, int numSamples)
{
    // Blended with the band sum, the plain input would cancel it around every crossover; alone (mix 0)
    // it stays the untouched input.
    setRampTarget (path.dryPhaseRamp, settings.mix > 0.0f ? 1.0f : 0.0f);

    if (! path.dryPhaseRamp.isSmoothing())
        return path.dryPhaseRamp.getTargetValue() > 0.0f ? allpassDryBuffer.getArrayOfReadPointers()
                                                   : dryBuffer.getArrayOfReadPointers();

    // Changing between the two is a short cross-fade, written over the plain one.
    auto* const* plain = dryBuffer.getArrayOfWritePointers();
    const auto* const* allpassed = allpassDryBuffer.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto amount = path.dryPhaseRamp.getNextValue();

        for (int c = 0; c < numChannels; ++c)
            plain[c][i] += amount * (allpassed[c][i] - plain[c][i]);
    }

    return dryBuffer.getArrayOfReadPointers();
}

void DspEngine::processBypassed (juce::AudioBuffer<float>& buffer)
{
    if (! prepared)
        return;

    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    // The live path's: during a switch, the latency the host was told of.
    auto& dryDelay = livePath().dryDelay;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            dryDelay.pushSample (c, data[i]);
            data[i] = dryDelay.popSample (c);
        }
    }
}
