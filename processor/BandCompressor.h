// Feed-forward compressor of one band: detector, envelope, gain curve, gain smoothing and lookahead.
#pragma once

#include "processor/EngineSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class BandCompressor
{
public:
    // Sizes the lookahead ring for 10 ms plus a margin and clears every state.
    void prepare (double newSampleRate);

    // Per-chunk set-up of a band that is on. `drive` is the detector drive (0 when the
    // harmonics are audible), `lookahead` the engine's lookahead in samples.
    void configure (const BandSettings& band, float detectorBlendValue, float drive,
                    int32_t version, int lookahead) noexcept;

    // Sets only the audio delay, for a band that is off and merely stays aligned.
    void setLookahead (int lookahead) noexcept;

    // One frame of one or two samples, in place; returns the gain change in dB without makeup.
    inline float processFrame (float* x, int numChannels) noexcept;

    // Every frame of a chunk; returns the band's meter value: the smallest gain change (at most 0)
    // downward, the largest (at least 0) upward.
    float process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Delays a chunk through the lookahead ring with unity gain; detector states are held.
    void delayOnly (float* const* channels, int numChannels, int numSamples) noexcept;

    void reset() noexcept;

    // Static curve: gain change in dB for a level `over` dB above the threshold.
    static float gainComputerDb (float over, float ratio, float knee) noexcept;

    double sampleRate = 44100.0;
    float thresh = -18.0f, ratio = 4.0f, knee = 0.0f, attack = 10.0f, release = 120.0f,
          makeup = 0.0f, range = 60.0f;
    bool upward = false;
    float detectorBlend = 1.0f;
    float detHpfHz = 0.0f;
    float detectorDrive = 0.0f;
    int32_t lookaheadSamples = 0;
    int32_t dspVersion = 2;
    float attackCoef = 0.0f, releaseCoef = 0.0f, rmsCoef = 0.0f, gainCoef = 0.0f;
    float meanSquare = 0.0f;
    float envelope = 0.0f;
    float gain = 1.0f;
    bool hpfEnabled = false;
    float hpfCoef = 0.0f;
    float hpfX1[2] {}, hpfY1[2] {};
    float driveNorm = 1.0f;
    float driveBlend = 1.0f;
    std::vector<float> lookaheadRing;
    int32_t ringFrames = 1;
    int32_t ringPos = 0;

private:
    void writeAndReadRing (float* x, int numChannels) noexcept;

    // Detector and envelope of one frame (ch 1 or 2); the two recursive states are passed in so that a
    // chunk loop can keep them in registers. Returns the new envelope.
    inline float followFrame (float left, float right, int ch, float& ms, float& env) noexcept;

    // The three passes of process() over one slice of a chunk.
    static constexpr int sliceLength = 64;
    void followEnvelope (float* const* x, int numChannels, int numSamples, float* envelopes) noexcept;
    void computeGains (float* envelopes, int numSamples, float* changes, float* targets) const noexcept;
    void applyGains (float* const* x, int numChannels, int numSamples, const float* targets) noexcept;

    // A huge input can overflow the detector; a non-finite state would otherwise stick for good.
    void repairState() noexcept;

    // Envelope levels beyond which the curve gives exactly 0 dB, so the logarithm can be skipped:
    // below `silentBelow` downward, above `silentAbove` upward. makeupGain is the target then.
    float silentBelow = 0.0f;
    float silentAbove = 0.0f;
    float makeupGain = 1.0f;
};

inline float BandCompressor::followFrame (float left, float right, int ch, float& ms, float& env) noexcept
{
    const float x[2] { left, right };
    float sumSquares = 0.0f, peak = 0.0f;

    for (int c = 0; c < ch; ++c)
    {
        auto d = x[c];

        if (hpfEnabled)
        {
            d = (d + hpfY1[c] - hpfX1[c]) * hpfCoef;
            hpfX1[c] = x[c];
            hpfY1[c] = d;
        }

        sumSquares += d * d;
        peak = std::max (peak, std::abs (d));
    }

    const auto meanInput = sumSquares / (float) ch;
    ms = (ms - meanInput) * rmsCoef + meanInput;
    const auto rms = std::sqrt (ms + 1.0e-12f);
    auto level = rms * (1.0f - detectorBlend) + detectorBlend * peak;

    if (detectorDrive > 0.0f)
    {
        const auto s = std::tanh ((detectorDrive + 1.0f) * level) / driveNorm;
        level = driveBlend >= 1.0f ? s : level + (s - level) * driveBlend;
    }

    const auto coef = level > env ? attackCoef : releaseCoef;
    env = (env - level) * coef + level;
    return env;
}

inline float BandCompressor::processFrame (float* x, int numChannels) noexcept
{
    const auto ch = numChannels > 1 ? 2 : 1;
    followFrame (x[0], ch > 1 ? x[1] : 0.0f, ch, meanSquare, envelope);

    float g = 0.0f, target = makeupGain;

    if (upward ? envelope <= silentAbove : envelope >= silentBelow)
    {
        const auto over = 20.0f * std::log10 (std::max (1.0e-6f, envelope)) - thresh;

        if (upward)
            g = std::min (range > 30.0f ? 30.0f : range, -gainComputerDb (-over, ratio, knee));
        else
            g = std::max (-range, gainComputerDb (over, ratio, knee));

        // 10^(dB / 20)
        target = std::exp ((g + makeup) * 0.1151292546497023f);
    }

    gain = (gain - target) * gainCoef + target;

    if (lookaheadSamples > 0)
        writeAndReadRing (x, numChannels);

    for (int c = 0; c < ch; ++c)
        x[c] *= gain;

    return g;
}
