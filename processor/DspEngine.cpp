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
    audibleValues.assign ((size_t) maxBlockSize, 0.0f);
    compGainValues.assign ((size_t) maxBlockSize, 1.0f);

    crossovers.prepare (sampleRate, maxBlockSize);

    for (auto& compressor : compressors)
        compressor.prepare (sampleRate);

    for (int b = 0; b < numBands; ++b)
    {
        oversamplers2x[b] = makeOversampler (1);
        oversamplers4x[b] = makeOversampler (2);
        oversamplers2x[b]->initProcessing (maxBlockSize);
        oversamplers4x[b]->initProcessing (maxBlockSize);
    }

    os2xLatency = juce::roundToInt (oversamplers2x[0]->getLatencyInSamples());
    os4xLatency = juce::roundToInt (oversamplers4x[0]->getLatencyInSamples());
    oversampledDry.prepare (maxBlockSize);

    const auto lookaheadLimit = (int) std::ceil (0.01 * sampleRate);
    dryDelay.prepare ({ sampleRate, (juce::uint32) maxBlockSize, 2 });
    dryDelay.setMaximumDelayInSamples (os4xLatency + lookaheadLimit + 8);
    dryDelay.setDelay ((float) juce::jlimit (0, dryDelay.getMaximumDelayInSamples(), latencySamples.load()));
    allpassDryRing.setSize (2, dryDelay.getMaximumDelayInSamples() + maxBlockSize + 1);

    outputFifo.resize (std::max (1024, 8 * maxBlockSize));
    inputFifo.resize (SampleFifo::initialCapacity);

    for (auto& ramp : xoverRamps)
        ramp.reset (sampleRate, xoverRampSeconds);

    for (auto& ramp : detectorBlendRamps)
        ramp.reset (sampleRate, detectorBlendRampSeconds);

    driveRamp.reset (sampleRate, driveRampSeconds);
    exciterRamp.reset (sampleRate, exciterRampSeconds);
    compGainRamp.reset (sampleRate, compGainRampSeconds);
    mixRamp.reset (sampleRate, mixRampSeconds);
    trimRamp.reset (sampleRate, trimRampSeconds);
    audibleRamp.reset (sampleRate, audibleRampSeconds);
    dryPhaseRamp.reset (sampleRate, dryPhaseRampSeconds);

    bandGainCoef = std::exp (-1.0f / (0.01f * (float) sampleRate));
    dcCoef = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 5.0 / sampleRate);
    exciterAutoGain.prepare (sampleRate);

    prepared = true;
    reset();
}

void DspEngine::reset()
{
    crossovers.reset();

    for (auto& compressor : compressors)
        compressor.reset();

    std::fill (std::begin (bandGains), std::end (bandGains), 1.0f);

    for (int b = 0; b < numBands; ++b)
    {
        if (oversamplers2x[b] != nullptr)
            oversamplers2x[b]->reset();

        if (oversamplers4x[b] != nullptr)
            oversamplers4x[b]->reset();
    }

    oversampledDry.reset();

    if (prepared)
    {
        dryDelay.reset();
        allpassDryRing.clear();
        allpassDryWritePos = 0;
    }

    std::fill (std::begin (exciterLowpass), std::end (exciterLowpass), 0.0f);
    exciterAutoGain.reset();
    std::fill (std::begin (dcX1), std::end (dcX1), 0.0f);
    std::fill (std::begin (dcY1), std::end (dcY1), 0.0f);
    stateOverflowed = false;
}

int DspEngine::getLookaheadSamples (const EngineSettings& settings) const noexcept
{
    const auto wanted = std::nearbyint ((double) settings.lookaheadMs * 0.001 * sampleRate);

    if (! (wanted > 0.0))
        return 0;

    return (int) std::min (wanted, std::ceil (0.01 * sampleRate));
}

int DspEngine::getLatencySamples (const EngineSettings& settings) const noexcept
{
    auto latency = getLookaheadSamples (settings);

    // The oversampler's delay counts whenever the settings ask for it, even with the stage idle,
    // so the reported latency does not jump with the drive.
    if (settings.harmInMode == 1 && ! settings.lowLatency)
    {
        if (settings.harmOs == 1)
            latency += os2xLatency;
        else if (settings.harmOs == 2)
            latency += os4xLatency;
    }

    return latency;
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

    takeResetRequest();
    silenceNonFiniteInput (chunk, numChannels, numSamples);
    updateLatency (settings);
    runInputPass (chunk, numChannels, numSamples);
    splitIntoBands (chunk, settings, numSamples);

    const auto harmonics = setUpHarmonics (settings, numSamples);

    // Taken before the bands are processed, so it is delayed (and oversampled) exactly as they are.
    delayAllpassedDry (numChannels, numSamples, getLookaheadSamples (settings), harmonics);
    processBands (settings, harmonics, numChannels, numSamples);
    sumBands (settings, chunk, numChannels, numSamples);
    runExciter (chunk, numChannels, numSamples, settings);
    mixAndTrim (chunk, settings, numChannels, numSamples);
}

void DspEngine::takeResetRequest()
{
    if (resetRequested.exchange (false) || stateOverflowed)
        reset();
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

void DspEngine::updateLatency (const EngineSettings& settings)
{
    const auto latency = getLatencySamples (settings);

    if (latency != latencySamples.load (std::memory_order_relaxed))
    {
        latencySamples.store (latency);
        latencyChanged.store (true);
    }

    dryDelay.setDelay ((float) juce::jlimit (0, dryDelay.getMaximumDelayInSamples(), latency));
}

void DspEngine::runInputPass (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples)
{
    float* const* io = chunk.getArrayOfWritePointers();

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* in = io[c];
        auto* dry = dryBuffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            dryDelay.pushSample (c, in[i]);
            dry[i] = dryDelay.popSample (c);
        }
    }

    auto* mono = monoBuffer.getWritePointer (0);
    double sumSquares = 0.0;
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // Summed in double: two huge but finite channels would overflow a float sum to infinity.
        double sum = 0.0;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = io[c][i];
            sum += x;
            sumSquares += (double) x * (double) x;
            peak = std::max (peak, std::abs (x));
        }

        mono[i] = (float) (sum / numChannels);
    }

    inputFifo.push (mono, numSamples);
    meters.inPeakDb.store (levelToDb (peak), std::memory_order_relaxed);
    meters.inRmsDb.store (levelToDb (std::sqrt (sumSquares / std::max (1.0, (double) numSamples * numChannels))),
                          std::memory_order_relaxed);
}

void DspEngine::splitIntoBands (const juce::AudioBuffer<float>& chunk, const EngineSettings& settings, int numSamples)
{
    // Retuned once per chunk.
    float frequencies[numCrossovers];

    for (int k = 0; k < numCrossovers; ++k)
    {
        setRampTarget (xoverRamps[k], settings.xover[k]);
        frequencies[k] = takeChunkValue (xoverRamps[k], numSamples);
    }

    crossovers.setFrequencies (frequencies);
    crossovers.split (chunk, bandBuffers, numSamples);
}

void DspEngine::mixAndTrim (juce::AudioBuffer<float>& chunk, const EngineSettings& settings, int numChannels, int numSamples)
{
    float* const* io = chunk.getArrayOfWritePointers();

    // Mix against the delayed dry signal, output trim, output meters and queue.
    setRampTarget (mixRamp, settings.mix);
    setRampTarget (trimRamp, settings.outputTrim <= -100.0f ? 0.0f : std::pow (10.0f, settings.outputTrim / 20.0f));

    const auto* const* dry = chooseDry (settings, numChannels, numSamples);
    auto* mono = monoBuffer.getWritePointer (0);
    double sumSquares = 0.0;
    float peak = 0.0f;
    bool clipped = false, overflowed = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = mixRamp.getNextValue();
        const auto t = trimRamp.getNextValue();
        const auto dryAmount = 1.0f - std::clamp (m, 0.0f, 1.0f);
        double sum = 0.0;

        for (int c = 0; c < numChannels; ++c)
        {
            auto out = (dryAmount * dry[c][i] + m * io[c][i]) * t;

            if (! (out - out == 0.0f))
            {
                out = 0.0f;
                overflowed = true;
            }

            const auto magnitude = std::abs (out);
            clipped = clipped || magnitude >= clipLevel;
            peak = std::max (peak, magnitude);
            sumSquares += (double) out * (double) out;
            sum += out;
            io[c][i] = out;
        }

        mono[i] = (float) (sum / numChannels);
    }

    stateOverflowed = overflowed;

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

DspEngine::HarmonicsPlan DspEngine::setUpHarmonics (const EngineSettings& settings, int numSamples)
{
    return beginHarmonicsChunk (settings, numSamples, dcCoef, driveRamp, audibleRamp, compGainRamp,
                                audibleValues.data(), compGainValues.data());
}

void DspEngine::runBandHarmonics (int band, int numChannels, int numSamples, const EngineSettings&,
                                  const HarmonicsPlan& harmonics)
{
    auto* oversampler = ! harmonics.oversample ? nullptr
                      : harmonics.fourTimes    ? oversamplers4x[band].get()
                                               : oversamplers2x[band].get();

    processBandHarmonics (bandBuffers[band], numChannels, numSamples, cleanBuffer, oversampler, harmonics,
                          dcX1 + band * 2, dcY1 + band * 2, audibleValues.data(), compGainValues.data());
}

void DspEngine::runExciter (juce::AudioBuffer<float>& chunk, int numChannels, int numSamples, const EngineSettings& settings)
{
    processOutputExciter (chunk, numChannels, numSamples, settings.harmOut, sampleRate, exciterRamp,
                          exciterLowpass, exciterAutoGain);
}

void DspEngine::processBands (const EngineSettings& settings, const HarmonicsPlan& harmonics,
                              int numChannels, int numSamples)
{
    const auto lookahead = getLookaheadSamples (settings);
    const auto detectorDrive = settings.harmInMode == 0 ? 5.0f * harmonics.drive : 0.0f;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = settings.bands[b];
        auto& compressor = compressors[b];
        auto* const* channels = bandBuffers[b].getArrayOfWritePointers();

        if (harmonics.run)
            runBandHarmonics (b, numChannels, numSamples, settings, harmonics);

        setRampTarget (detectorBlendRamps[b], band.detector == 1 ? 1.0f : 0.0f);
        const auto blend = takeChunkValue (detectorBlendRamps[b], numSamples);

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

void DspEngine::sumBands (const EngineSettings& settings, juce::AudioBuffer<float>& chunk, int numChannels, int numSamples)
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
        auto& gain = bandGains[b];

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

void DspEngine::delayAllpassedDry (int numChannels, int numSamples, int lookahead, const HarmonicsPlan& harmonics)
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
        oversampledDry.process (allpassDryBuffer, numChannels, numSamples, harmonics.fourTimes);

    const auto size = allpassDryRing.getNumSamples();
    const auto delay = juce::jlimit (0, dryDelay.getMaximumDelayInSamples(), lookahead);
    const auto readPos = (allpassDryWritePos - delay + size) % size;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* allpassed = allpassDryBuffer.getWritePointer (c);
        auto* ring = allpassDryRing.getWritePointer (c);
        writeRing (ring, size, allpassDryWritePos, allpassed, numSamples);
        readRing (ring, size, readPos, allpassed, numSamples);
    }

    allpassDryWritePos = (allpassDryWritePos + numSamples) % size;
}

const float* const* DspEngine::chooseDry (const EngineSettings& settings, int numChannels, int numSamples)
{
    // Blended with the band sum, the plain input would cancel it around every crossover; alone (mix 0)
    // it stays the untouched input.
    setRampTarget (dryPhaseRamp, settings.mix > 0.0f ? 1.0f : 0.0f);

    if (! dryPhaseRamp.isSmoothing())
        return dryPhaseRamp.getTargetValue() > 0.0f ? allpassDryBuffer.getArrayOfReadPointers()
                                                   : dryBuffer.getArrayOfReadPointers();

    // Changing between the two is a short cross-fade, written over the plain one.
    auto* const* plain = dryBuffer.getArrayOfWritePointers();
    const auto* const* allpassed = allpassDryBuffer.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto amount = dryPhaseRamp.getNextValue();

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
