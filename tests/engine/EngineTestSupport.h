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
