// The two saturation stages of the engine: harmonics on each band and the exciter on the band sum.
#pragma once

#include "processor/EngineSettings.h"
#include "processor/PolyphaseOversampler.h"
#include "processor/SimdLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <type_traits>

// tanh as a rational fit, within 4e-7 of the exact value (a few float steps) and cheap enough to run on
// every oversampled sample. Written once for a float and for four lanes, with the same steps in the same
// order, so both give identical results.
template <typename Value>
inline Value fastTanhOf (Value x) noexcept
{
    // Beyond this the fit and tanh both round to +-1.
    constexpr auto limit = 7.90531110763549805f;

    if constexpr (std::is_same_v<Value, float>)
        x = x < -limit ? -limit : (x > limit ? limit : x);
    else
        x = select (x < -limit, splat (-limit), select (x > limit, splat (limit), x));

    const auto x2 = x * x;

    auto p = Value {} - 2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;

    auto q = Value {} + 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    return x * p / q;
}

inline float fastTanh (float x) noexcept { return fastTanhOf (x); }

// The tanh curve of the band stage: sat(x) = tanh(g x) / tanh(g), blended in by an amount u.
struct SaturationCurve
{
    // g = 1 + 5 v. Version 2 fades the curve in over drives 0..0.1 so that a small drive is not a jump;
    // version 1 applies the whole curve at any drive.
    static SaturationCurve forDrive (float drive, int dspVersion) noexcept;

    float apply (float x) const noexcept
    {
        const auto shaped = fastTanh (gain * x) * inverseNorm;
        return amount >= 1.0f ? shaped : x + amount * (shaped - x);
    }

    void applyTo (float* samples, int numSamples) const noexcept;

    float gain = 1.0f;
    float inverseNorm = 1.0f;
    float amount = 1.0f;
};

// The band stage's decisions for one chunk, shared by all six bands.
struct HarmonicsChunk
{
    float drive = 0.0f;
    SaturationCurve curve;
    float dcCoefficient = 0.995f;
    bool active = false;
    bool run = false;
    bool oversample = false;
    bool fourTimes = false; // which oversampler, when oversampling
};

// Advances the drive, audible and compensation ramps by one chunk from the block's harmonics settings:
// the drive is read once, the other two fill `audibleValues` and `compGainValues` with numSamples values each.
HarmonicsChunk beginHarmonicsChunk (const EngineSettings& settings, int numSamples, float engineDcCoefficient,
                                    juce::SmoothedValue<float>& driveRamp,
                                    juce::SmoothedValue<float>& audibleRamp,
                                    juce::SmoothedValue<float>& compGainRamp,
                                    float* audibleValues, float* compGainValues) noexcept;

// Saturates one band in place (oversampled when `oversampler` is given), removes the DC the curve adds,
// applies the compensation gain and cross-fades against the clean band by the audible ramp.
// `dcX1` and `dcY1` point at this band's two channel states.
void processBandHarmonics (juce::AudioBuffer<float>& band, int numChannels, int numSamples,
                           juce::AudioBuffer<float>& cleanBuffer,
                           PolyphaseOversampler* oversampler,
                           const HarmonicsChunk& chunk,
                           float* dcX1, float* dcY1,
                           const float* audibleValues, const float* compGainValues) noexcept;

// The exciter's loudness hold. It glides per sample, so it moves alike at any host block size: the
// levels in and out are averaged over 512 samples at 48 kHz, and the gain moves a fifth of the way to
// the one that restores the input's level in that time, both in proportion at other rates.
class ExciterAutoGain
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // Linear; 1 after a reset.
    float getGain() const noexcept { return gain; }
    void setGain (float newGain) noexcept { gain = newGain; }

    // One sample's energies (summed over the channels) before and after the exciter; the gain moves
    // toward the level-restoring one, within about -6 to +6 dB. Near-silence leaves it alone.
    void followLevels (double energyIn, double energyOut) noexcept
    {
        // An overflowing sample would stay in the averages for good.
        if (! (std::isfinite (energyIn) && std::isfinite (energyOut)))
            return;

        levelIn += levelCoefficient * (energyIn - levelIn);
        levelOut += levelCoefficient * (energyOut - levelOut);

        if (levelOut > silentLevel)
        {
            const auto restoring = std::sqrt (levelIn / levelOut);

            if (std::isfinite (restoring))
                gain += glideCoefficient * (juce::jlimit (0.5012f, 1.9953f, (float) restoring) - gain);
        }
    }

    // With the exciter off the sum passes unchanged, so the gain returns to 1 at the same pace while
    // there is sound, and is exactly 1 (with the levels forgotten) once it gets close.
    void returnToUnity (double energy) noexcept;

    // Long silence would take the averages down into denormals.
    void flushQuietLevels() noexcept;

private:
    float gain = 1.0f;
    double levelIn = 0.0, levelOut = 0.0;
    double levelCoefficient = 1.0 / 512.0;
    float glideCoefficient = 0.2f / 512.0f;

    // What a chunk's energy of 1e-12 over 512 samples was: no more than rounding noise.
    static constexpr double silentLevel = 1.0e-12 / 512.0;
};

// Adds low-passed saturation harmonics to the summed bands and holds the loudness with a slow auto-gain.
void processOutputExciter (juce::AudioBuffer<float>& sum, int numChannels, int numSamples,
                           float harmOut, double sampleRate,
                           juce::SmoothedValue<float>& exciterRamp,
                           float* exciterLowpass, ExciterAutoGain& autoGain) noexcept;
