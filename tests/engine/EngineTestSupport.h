// Signals and helpers shared by the engine suites: render audio through a DspEngine and look at it.
#pragma once

#include "processor/DspEngine.h"

#include <cmath>
#include <random>
#include <vector>

namespace enginetest
{
using Signal = std::vector<float>;

inline Signal sine (double frequency, double sampleRate, int numSamples, float amplitude)
{
    Signal s ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);

    return s;
}

inline Signal noise (int numSamples, float amplitude, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Signal s ((size_t) numSamples);

    for (auto& x : s)
        x = dist (rng);

    return s;
}

// Like a mix: partials from 55 Hz to 1.8 kHz, the low ones strongest, some of them swelling and
// fading like held notes. Peaks near -5 dBFS; its largest sample-to-sample step at 48 kHz is about 0.012.
inline Signal music (int numSamples, double rate)
{
    struct Partial
    {
        double hz;
        float amplitude;
        double swellHz; // 0: steady
    };

    const Partial partials[] {
        { 55.0, 0.16f, 0.0 },   { 82.4, 0.10f, 0.7 },  { 110.0, 0.09f, 0.0 }, { 164.8, 0.06f, 1.3 },
        { 220.0, 0.05f, 0.0 },  { 329.6, 0.035f, 0.9 }, { 440.0, 0.03f, 0.0 }, { 659.3, 0.018f, 1.7 },
        { 880.0, 0.012f, 0.0 }, { 1318.5, 0.008f, 1.1 }, { 1760.0, 0.006f, 0.0 },
    };

    Signal s ((size_t) numSamples, 0.0f);
    double phase = 0.3;

    for (const auto& p : partials)
    {
        phase += 1.7;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / rate;
            const auto swell = p.swellHz > 0.0 ? 0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * p.swellHz * t) : 1.0;
            s[(size_t) i] += (float) (p.amplitude * swell * std::sin (juce::MathConstants<double>::twoPi * p.hz * t + phase));
        }
    }

    return s;
}

inline Signal impulse (int numSamples, int at, float amplitude)
{
    Signal s ((size_t) numSamples, 0.0f);
    s[(size_t) at] = amplitude;
    return s;
}

inline float gainDb (double ratio) { return (float) (20.0 * std::log10 (ratio)); }

inline double rms (const Signal& s, size_t from, size_t to)
{
    double sum = 0.0;

    for (auto i = from; i < to; ++i)
        sum += (double) s[i] * s[i];

    return std::sqrt (sum / (double) (to - from));
}

// Renders left/right through the engine in host blocks of blockSize; returns both channels.
inline std::vector<Signal> render (DspEngine& engine, const EngineSettings& settings,
                                   const Signal& left, const Signal& right, int blockSize)
{
    const auto total = (int) left.size();
    std::vector<Signal> out { Signal ((size_t) total), Signal ((size_t) total) };
    juce::AudioBuffer<float> block (2, blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        block.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            block.setSample (0, i, left[(size_t) (start + i)]);
            block.setSample (1, i, right[(size_t) (start + i)]);
        }

        engine.processInChunks (block, settings);

        for (int i = 0; i < n; ++i)
        {
            out[0][(size_t) (start + i)] = block.getSample (0, i);
            out[1][(size_t) (start + i)] = block.getSample (1, i);
        }
    }

    return out;
}

inline std::vector<Signal> render (DspEngine& engine, const EngineSettings& settings, const Signal& mono, int blockSize)
{
    return render (engine, settings, mono, mono, blockSize);
}

// Lets every ramp reach the settings (they start at 0 in a new engine), then clears the filter
// states so the next render starts from silence.
inline void settle (DspEngine& engine, const EngineSettings& settings, int blockSize = 512)
{
    const auto seconds = (int) (engine.getSampleRate() * 0.2);
    render (engine, settings, Signal ((size_t) seconds, 0.0f), blockSize);
    engine.resetRequested = true;
}

// Settings under which no band changes its gain: thresholds at the top, nothing to compress.
inline EngineSettings idleSettings()
{
    EngineSettings settings;

    for (auto& band : settings.bands)
        band.thresh = 0.0f;

    return settings;
}
} // namespace enginetest
