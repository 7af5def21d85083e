// The two saturation stages of the engine: harmonics on each band and the exciter on the band sum.
#include "processor/HarmonicsEngine.h"

#include <cmath>

namespace
{
// A target within a float's rounding of the current one is no change: it must not restart the ramp.
void retarget (juce::SmoothedValue<float>& ramp, float target) noexcept
{
    const auto current = ramp.getTargetValue();
    const auto diff = std::abs (target - current);
    const auto same = std::isfinite (target) && std::isfinite (current)
                          ? diff <= std::numeric_limits<float>::min()
                                || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (target), std::abs (current))
                          : target == current;

    if (! same)
        ramp.setTargetValue (target);
}
} // namespace

SaturationCurve SaturationCurve::forDrive (float drive, int dspVersion) noexcept
{
    SaturationCurve curve;
    curve.gain = 1.0f + 5.0f * drive;
    curve.inverseNorm = 1.0f / std::tanh (curve.gain);
    curve.amount = dspVersion >= 2 ? juce::jlimit (0.0f, 1.0f, drive / 0.1f) : 1.0f;
    return curve;
}

void SaturationCurve::applyTo (float* samples, int numSamples) const noexcept
{
    // Four samples at a time, the remainder one by one with the same steps.
    const auto full = amount >= 1.0f;
    const auto g = splat (gain), norm = splat (inverseNorm), u = splat (amount);
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        Lanes x;
        __builtin_memcpy (&x, samples + i, sizeof (x));
        const auto shaped = fastTanhOf (g * x) * norm;
        const auto y = full ? shaped : x + u * (shaped - x);
        __builtin_memcpy (samples + i, &y, sizeof (y));
    }

    for (; i < numSamples; ++i)
        samples[i] = apply (samples[i]);
}

HarmonicsChunk beginHarmonicsChunk (const EngineSettings& settings, int numSamples, float engineDcCoefficient,
                                    juce::SmoothedValue<float>& driveRamp,
                                    juce::SmoothedValue<float>& audibleRamp,
                                    juce::SmoothedValue<float>& compGainRamp,
                                    float* audibleValues, float* compGainValues) noexcept
{
    HarmonicsChunk chunk;

    // The drive is held for the whole chunk: the curve's gain and norm are then computed once.
    retarget (driveRamp, settings.harmIn);
    const auto v = driveRamp.getNextValue();

    if (numSamples > 1)
        driveRamp.skip (numSamples - 1);

    chunk.drive = v;
    chunk.curve = SaturationCurve::forDrive (v, settings.dspVersion);
    chunk.dcCoefficient = settings.dspVersion >= 2 ? engineDcCoefficient : 0.995f;

    retarget (audibleRamp, settings.harmInMode == 1 ? 1.0f : 0.0f);

    // 6 dB less level per unit of drive, roughly what the curve adds.
    const auto compensationDb = -6.0f * v;
    const auto compensation = compensationDb <= -100.0f ? 0.0f : std::pow (10.0f, compensationDb / 20.0f);
    retarget (compGainRamp, settings.harmComp ? compensation : 1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        audibleValues[i] = audibleRamp.getNextValue();
        compGainValues[i] = compGainRamp.getNextValue();
    }

    chunk.active = v > 0.0001f || settings.dspVersion >= 2;

    // Leaving Audible mode keeps saturating until the cross-fade back to the clean band has finished.
    // The ramp is linear, so its largest value in the chunk is at one end; looking at the last value
    // alone would cut off the tail of the fade in the chunk where it ends, which clicks.
    const auto fadeLeft = numSamples > 0 ? juce::jmax (audibleValues[0], audibleValues[numSamples - 1]) : 0.0f;
    chunk.run = chunk.active && (settings.harmInMode == 1 || fadeLeft > 0.001f);

    chunk.oversample = chunk.active && settings.harmInMode == 1 && settings.harmOs > 0 && ! settings.lowLatency;
    chunk.fourTimes = settings.harmOs != 1;
    return chunk;
}

void processBandHarmonics (juce::AudioBuffer<float>& band, int numChannels, int numSamples,
                           juce::AudioBuffer<float>& cleanBuffer,
                           PolyphaseOversampler* oversampler,
                           const HarmonicsChunk& chunk,
                           float* dcX1, float* dcY1,
                           const float* audibleValues, const float* compGainValues) noexcept
{
    jassert (numChannels <= band.getNumChannels() && numChannels <= cleanBuffer.getNumChannels());
    jassert (numSamples <= band.getNumSamples() && numSamples <= cleanBuffer.getNumSamples());

    const auto bandWasClear = band.hasBeenCleared();

    for (int c = 0; c < numChannels; ++c)
    {
        auto* clean = cleanBuffer.getWritePointer (c);

        if (bandWasClear)
            juce::FloatVectorOperations::clear (clean, numSamples);
        else
            juce::FloatVectorOperations::copy (clean, band.getReadPointer (c), numSamples);
    }

    if (oversampler != nullptr)
    {
        float* channels[2] { band.getWritePointer (0), numChannels > 1 ? band.getWritePointer (1) : nullptr };
        auto* up = oversampler->processSamplesUp (channels, numChannels, numSamples);
        const auto frames = numSamples * oversampler->getFactor();

        // The frames are left/right pairs; of a mono band only the left samples are saturated.
        if (numChannels > 1)
        {
            chunk.curve.applyTo (up, frames * 2);
        }
        else
        {
            for (int i = 0; i < frames; ++i)
                up[i * 2] = chunk.curve.apply (up[i * 2]);
        }

        oversampler->processSamplesDown (channels, numChannels, numSamples);
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            chunk.curve.applyTo (band.getWritePointer (c), numSamples);
    }

    const auto k = chunk.dcCoefficient;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = band.getWritePointer (c);
        const auto* clean = cleanBuffer.getReadPointer (c);
        auto x1 = dcX1[c];
        auto y1 = dcY1[c];

        for (int i = 0; i < numSamples; ++i)
        {
            // The curve's even-order content is nil, but an asymmetric signal still gains DC.
            const auto s = out[i];
            const auto y = s - x1 + k * y1;
            x1 = s;
            y1 = y;
            out[i] = (y * compGainValues[i] - clean[i]) * audibleValues[i] + clean[i];
        }

        dcX1[c] = x1;
        dcY1[c] = y1;
    }
}

void ExciterAutoGain::prepare (double sampleRate) noexcept
{
    // 512 samples at 48 kHz: the chunk over which the level used to be measured and a fifth of the way
    // taken, now as a time.
    const auto span = 512.0 * sampleRate / 48000.0;
    levelCoefficient = 1.0 - std::exp (-1.0 / span);
    glideCoefficient = (float) (1.0 - std::pow (0.8, 1.0 / span));
}

void ExciterAutoGain::reset() noexcept
{
    gain = 1.0f;
    levelIn = levelOut = 0.0;
}

void ExciterAutoGain::returnToUnity (double energy) noexcept
{
    followLevels (energy, energy);

    if (levelOut > silentLevel)
        gain += glideCoefficient * (1.0f - gain);

    if (std::abs (gain - 1.0f) <= 1.0e-4f)
        reset();
}

void ExciterAutoGain::flushQuietLevels() noexcept
{
    if (levelIn < 1.0e-30)
        levelIn = 0.0;

    if (levelOut < 1.0e-30)
        levelOut = 0.0;
}

void processOutputExciter (juce::AudioBuffer<float>& sum, int numChannels, int numSamples,
                           float harmOut, double sampleRate,
                           juce::SmoothedValue<float>& exciterRamp,
                           float* exciterLowpass, ExciterAutoGain& autoGain) noexcept
{
    retarget (exciterRamp, harmOut);
    numChannels = juce::jmin (numChannels, 2, sum.getNumChannels());

    float* channels[2] = { nullptr, nullptr };

    for (int c = 0; c < numChannels; ++c)
        channels[c] = sum.getWritePointer (c);

    if (! (harmOut > 0.0001f || exciterRamp.getCurrentValue() > 0.0001f))
    {
        exciterRamp.skip (numSamples);

        // With the amount gone the sum comes out as it went in, so the auto-gain's target is 1. Dropping
        // a gain of 0.5 to 1 straight away would be a level step of up to 6 dB at the end of the fade;
        // it returns at its usual pace instead, and is exactly 1 again before the next use.
        for (int i = 0; i < numSamples && autoGain.getGain() != 1.0f; ++i)
        {
            const auto gain = autoGain.getGain();
            double energy = 0.0;

            for (int c = 0; c < numChannels; ++c)
            {
                const auto x = channels[c][i];
                energy += (double) x * (double) x;
                channels[c][i] = x * gain;
            }

            autoGain.returnToUnity (energy);
        }

        autoGain.flushQuietLevels();
        return;
    }

    // More exciter, lower cutoff: the added harmonics get darker as they get louder.
    const auto h0 = exciterRamp.getCurrentValue();
    const auto cutoff = juce::jlimit (2000.0f, 18000.0f, 18000.0f - 16000.0f * h0 * h0);
    const auto a = std::exp (-juce::MathConstants<float>::twoPi * cutoff / (float) sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto h = exciterRamp.getNextValue();
        const auto d = 12.0f * h * h + 1.0f;
        const auto inverseNorm = 1.0f / fastTanh (d);
        const auto gain = autoGain.getGain();
        double energyIn = 0.0;
        double energyOut = 0.0;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = channels[c][i];
            const auto e = fastTanh (d * x) * inverseNorm - x;
            exciterLowpass[c] = (exciterLowpass[c] - e) * a + e;

            auto y = x + h * exciterLowpass[c];

            if (! std::isfinite (y))
                y = 0.0f;

            channels[c][i] = y * gain;
            energyIn += (double) x * (double) x;
            energyOut += (double) y * (double) y;
        }

        autoGain.followLevels (energyIn, energyOut);
    }

    autoGain.flushQuietLevels();

    // A non-finite filter state would otherwise silence the exciter until the next reset.
    for (int c = 0; c < numChannels; ++c)
        if (! std::isfinite (exciterLowpass[c]))
            exciterLowpass[c] = 0.0f;
}
