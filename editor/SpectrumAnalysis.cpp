// The consumer side of the engine's sample queues: 192 smoothed logarithmic bands per spectrum.
#include "editor/SpectrumCrossoverDisplay.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace
{
constexpr float lowestHz = 20.0f;
constexpr float frequencySpan = 1000.0f; // 20 Hz to 20 kHz
constexpr float fallbackSampleRate = 48000.0f;
constexpr int highestBin = 2047;

// Silence stands in for stalled audio until every band is this close to the floor, and a frame
// stands for at most this much of it.
constexpr float silentFloorToleranceDb = 0.01f;
constexpr float longestSilenceMs = 100.0f;

// +4.5 dB per octave about 1 kHz, so that a mix that sounds balanced draws roughly level.
constexpr float tiltDbPerOctave = 4.5f;
constexpr float tiltPivotHz = 1000.0f;

// Hann-windowed tone of amplitude A peaks at A x fftSize / 2; this makes that read 2 A.
constexpr float magnitudeScale = 1.0f / 1024.0f;

// Ballistics: a band jumps up quickly and sinks slowly.
constexpr float riseCoefficient = 0.7f;
constexpr float fallCoefficient = 0.15f;

// A transform that overflowed (finite but enormous input) must not leave a band at infinity or
// NaN, where it would stay for good: the easing never gets back from there.
const float ceilingDb = 20.0f * std::log10 (std::numeric_limits<float>::max());

float bandEdgeHz (int index)
{
    return lowestHz * std::pow (frequencySpan, (float) index / (float) SpectrumTrace::numBands);
}

float toLevelDb (float level)
{
    if (! (level > 0.0f))
        return SpectrumTrace::floorDb;

    const auto db = 20.0f * std::log10 (level);
    return std::isnan (db) ? SpectrumTrace::floorDb : std::clamp (db, SpectrumTrace::floorDb, ceilingDb);
}
} // namespace

SpectrumTrace::SpectrumTrace()
{
    pendingSamples.reserve ((size_t) reservedSamples);
    std::fill (std::begin (bandsDb), std::end (bandsDb), floorDb);
}

int SpectrumCrossoverDisplay::drainFifo (SampleFifo& fifo, SpectrumTrace& trace)
{
    // pull() publishes the read index only after copying, so the audio thread never overwrites a
    // piece while it is being taken.
    float piece[pullPieceSize];
    auto total = 0;

    for (;;)
    {
        const auto taken = fifo.pull (piece, pullPieceSize);

        if (taken <= 0)
            break;

        trace.pendingSamples.insert (trace.pendingSamples.end(), piece, piece + taken);
        total += taken;
    }

    return total;
}

void SpectrumCrossoverDisplay::analyseFifo (SampleFifo& fifo, SpectrumTrace& trace)
{
    drainFifo (fifo, trace);

    while ((int) trace.pendingSamples.size() >= fftSize)
        analyseBlock (trace);
}

void SpectrumCrossoverDisplay::analyseSpectra()
{
    const auto preArriving = drainFifo (processorRef.engine.inputFifo, preSpectrum) > 0;
    const auto postArriving = drainFifo (processorRef.engine.outputFifo, postSpectrum) > 0;
    analysePending (preArriving, postArriving);
}

void SpectrumCrossoverDisplay::analysePending (bool preArriving, bool postArriving)
{
    const auto ready = [] (const SpectrumTrace& trace) { return (int) trace.pendingSamples.size() >= fftSize; };
    const auto preReady = ready (preSpectrum);
    const auto postReady = ready (postSpectrum);

    if (preReady != postReady)
    {
        if (++spectrumFramesWaited <= maxFramesWaited)
            return;

        auto& lead = preReady ? preSpectrum : postSpectrum;
        auto& lag = preReady ? postSpectrum : preSpectrum;

        // A queue that has stopped delivering (only one curve fed) is not waited for any longer.
        if (preReady ? postArriving : preArriving)
        {
            const auto surplus = lead.pendingSamples.size() - lag.pendingSamples.size();
            lead.pendingSamples.erase (lead.pendingSamples.begin(), lead.pendingSamples.begin() + (std::ptrdiff_t) surplus);
            spectrumFramesWaited = 0;
            return;
        }
    }

    spectrumFramesWaited = 0;

    while (ready (preSpectrum))
        analyseBlock (preSpectrum);

    while (ready (postSpectrum))
        analyseBlock (postSpectrum);
}

void SpectrumCrossoverDisplay::analyseSilence (SpectrumTrace& trace, float dtMs)
{
    // Once every band has come down to the floor, more silence would change nothing visible.
    const auto atFloor = [] (float db) { return db <= SpectrumTrace::floorDb + silentFloorToleranceDb; };

    if (! (dtMs > 0.0f) || std::all_of (std::begin (trace.bandsDb), std::end (trace.bandsDb), atFloor))
        return;

    auto sampleRate = (float) processorRef.getSampleRate();

    if (! (sampleRate > 0.0f))
        sampleRate = fallbackSampleRate;

    const auto samples = (size_t) std::lround (juce::jmin (dtMs, longestSilenceMs) * 0.001f * sampleRate);
    trace.pendingSamples.insert (trace.pendingSamples.end(), samples, 0.0f);

    while ((int) trace.pendingSamples.size() >= fftSize)
        analyseBlock (trace);
}

void SpectrumCrossoverDisplay::analyseBlock (SpectrumTrace& trace)
{
    if ((int) trace.pendingSamples.size() < fftSize)
        return;

    std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
    std::copy_n (trace.pendingSamples.begin(), fftSize, fftBuffer.begin());
    window.multiplyWithWindowingTable (fftBuffer.data(), (size_t) fftSize);
    transform.perform (fftBuffer.data());

    // A processor not yet prepared reports 0.
    auto sampleRate = (float) processorRef.getSampleRate();

    if (! (sampleRate > 0.0f))
        sampleRate = fallbackSampleRate;

    const auto binHz = sampleRate * std::pow (2.0f, (float) -fftOrder);

    for (int i = 0; i < SpectrumTrace::numBands; ++i)
    {
        const auto f0 = bandEdgeHz (i);
        const auto f1 = bandEdgeHz (i + 1);

        const auto b0 = std::clamp ((int) (f0 / binHz), 1, highestBin);
        // A band narrower than a bin still reads bin b0.
        const auto b1 = std::clamp ((int) (f1 / binHz), b0, highestBin);

        // The peak, not the average: a pure tone keeps its level however wide the band.
        auto magnitude = 0.0f;

        for (int b = b0; b <= b1; ++b)
            if (fftBuffer[(size_t) b] > magnitude)
                magnitude = fftBuffer[(size_t) b];

        const auto centreHz = std::sqrt (f0 * f1);
        const auto tiltDb = tiltDbPerOctave * std::log2 (centreHz / tiltPivotHz);
        const auto tiltGain = tiltDb <= -100.0f ? 0.0f : std::pow (10.0f, tiltDb / 20.0f);
        const auto levelDb = toLevelDb (magnitude * magnitudeScale * tiltGain);

        const auto oldDb = trace.bandsDb[i];
        const auto coefficient = levelDb > oldDb ? riseCoefficient : fallCoefficient;
        const auto newDb = oldDb + (levelDb - oldDb) * coefficient;
        trace.bandsDb[i] = newDb;

        spectrumActivity = std::max (spectrumActivity, std::abs (newDb - oldDb));
    }

    trace.pendingSamples.erase (trace.pendingSamples.begin(), trace.pendingSamples.begin() + hopSize);
}
