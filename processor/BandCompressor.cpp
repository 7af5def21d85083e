// Set-up, chunk loops and static curve of the band compressor.
#include "processor/BandCompressor.h"

#include <algorithm>

namespace
{
float decibelsToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

// A tiny margin keeps rounding at the curve's edge on the side that computes it in full.
constexpr float edgeMargin = 1.0e-4f;
} // namespace

void BandCompressor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    ringFrames = (int32_t) std::ceil (0.01 * sampleRate) + 4;
    lookaheadRing.assign ((size_t) ringFrames * 2, 0.0f);
    reset();
}

void BandCompressor::configure (const BandSettings& band, float detectorBlendValue, float drive,
                                int32_t version, int lookahead) noexcept
{
    thresh = band.thresh;
    ratio = band.ratio;
    knee = band.knee;
    attack = band.attack;
    release = band.release;
    makeup = band.makeup;
    range = band.range;
    upward = band.upward;
    detectorBlend = detectorBlendValue;
    detHpfHz = band.detHpfHz;
    detectorDrive = drive;
    dspVersion = version;
    setLookahead (lookahead);

    const auto rate = (float) sampleRate;
    attackCoef = attack * 0.001f <= 0.0f ? 0.0f : std::exp (-1.0f / (rate * attack * 0.001f));
    releaseCoef = release * 0.001f <= 0.0f ? 0.0f : std::exp (-1.0f / (rate * release * 0.001f));
    rmsCoef = std::exp (-1.0f / (rate * 0.05f));
    gainCoef = std::exp (-1.0f / (rate * 0.02f));

    hpfEnabled = detHpfHz > 1.0f;

    if (hpfEnabled)
        hpfCoef = std::exp (-2.0f * 3.14159265358979f * detHpfHz / rate);

    if (detectorDrive > 0.0f)
        driveNorm = std::tanh (detectorDrive + 1.0f);

    driveBlend = dspVersion >= 2 ? std::clamp (detectorDrive / 5.0f / 0.1f, 0.0f, 1.0f) : 1.0f;

    const auto halfKnee = knee < 0.01f ? 0.0f : knee * 0.5f;
    silentBelow = decibelsToGain (thresh - halfKnee) * (1.0f - edgeMargin);
    silentAbove = decibelsToGain (thresh + halfKnee) * (1.0f + edgeMargin);

    // Below the logarithm's 1e-6 floor the shortcut would no longer match the curve.
    if (! (silentBelow > 1.0e-6f))
        silentBelow = 0.0f;

    if (! (silentAbove < 1.0e30f))
        silentAbove = 1.0e30f;

    makeupGain = std::exp (makeup * 0.1151292546497023f);
}

void BandCompressor::setLookahead (int lookahead) noexcept
{
    lookaheadSamples = std::clamp<int32_t> (lookahead, 0, ringFrames - 1);
}

float BandCompressor::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto ch = std::min (numChannels, 2);
    float smallest = 0.0f, largest = 0.0f;
    float frame[2];

    for (int i = 0; i < numSamples; ++i)
    {
        frame[0] = channels[0][i];
        frame[1] = ch > 1 ? channels[1][i] : 0.0f;

        const auto g = processFrame (frame, ch);
        smallest = std::min (smallest, g);
        largest = std::max (largest, g);

        channels[0][i] = frame[0];

        if (ch > 1)
            channels[1][i] = frame[1];
    }

    repairState();
    return upward ? largest : smallest;
}

void BandCompressor::delayOnly (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (lookaheadSamples <= 0)
        return;

    const auto ch = std::min (numChannels, 2);
    float frame[2];

    for (int i = 0; i < numSamples; ++i)
    {
        frame[0] = channels[0][i];
        frame[1] = ch > 1 ? channels[1][i] : 0.0f;

        writeAndReadRing (frame, ch);

        channels[0][i] = frame[0];

        if (ch > 1)
            channels[1][i] = frame[1];
    }
}

void BandCompressor::writeAndReadRing (float* x, int numChannels) noexcept
{
    auto* ring = lookaheadRing.data();
    ring[ringPos * 2] = x[0];
    ring[ringPos * 2 + 1] = numChannels > 1 ? x[1] : x[0];

    if (++ringPos >= ringFrames)
        ringPos = 0;

    auto readPos = ringPos - 1 - lookaheadSamples;

    if (readPos < 0)
        readPos += ringFrames;

    x[0] = ring[readPos * 2];

    if (numChannels > 1)
        x[1] = ring[readPos * 2 + 1];
}

void BandCompressor::reset() noexcept
{
    gain = 1.0f;
    meanSquare = 0.0f;
    envelope = 0.0f;
    std::fill (std::begin (hpfX1), std::end (hpfX1), 0.0f);
    std::fill (std::begin (hpfY1), std::end (hpfY1), 0.0f);
    std::fill (lookaheadRing.begin(), lookaheadRing.end(), 0.0f);
    ringPos = 0;
}

void BandCompressor::repairState() noexcept
{
    const auto fix = [] (float& state, float fallback)
    {
        if (! std::isfinite (state))
            state = fallback;
    };

    fix (meanSquare, 0.0f);
    fix (envelope, 0.0f);
    fix (gain, 1.0f);

    for (int c = 0; c < 2; ++c)
    {
        fix (hpfX1[c], 0.0f);
        fix (hpfY1[c], 0.0f);
    }
}

float BandCompressor::gainComputerDb (float over, float ratio, float knee) noexcept
{
    const auto slope = 1.0f / std::max (1.0001f, ratio) - 1.0f;

    if (knee < 0.01f)
        return over > 0.0f ? slope * over : 0.0f;

    if (2.0f * over < -knee)
        return 0.0f;

    if (2.0f * over > knee)
        return slope * over;

    const auto x = over + knee / 2.0f;
    return slope * x * x / (2.0f * knee);
}
