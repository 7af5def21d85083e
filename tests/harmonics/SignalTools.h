// Test signals and FFT measurements shared by the harmonics suites.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace harmonics_test
{
inline constexpr int fftOrder = 14;
inline constexpr int fftSize = 1 << fftOrder;

// A frequency that falls exactly on an FFT bin, so no window is needed and nothing leaks.
inline double binFrequency (int bin, double sampleRate)
{
    return bin * sampleRate / fftSize;
}

inline std::vector<float> makeSine (int numSamples, double frequency, double sampleRate, float amplitude, float offset = 0.0f)
{
    std::vector<float> signal ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        signal[(size_t) i] = offset + amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

    return signal;
}

// Magnitude per bin of fftSize samples starting at `start`, scaled so a bin-centred sine of amplitude A reads A.
inline std::vector<double> magnitudeSpectrum (const std::vector<float>& signal, int start)
{
    juce::dsp::FFT fft (fftOrder);
    std::vector<float> data ((size_t) (2 * fftSize), 0.0f);
    std::copy (signal.begin() + start, signal.begin() + start + fftSize, data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());

    std::vector<double> magnitudes ((size_t) (fftSize / 2));

    for (int bin = 0; bin < fftSize / 2; ++bin)
        magnitudes[(size_t) bin] = 2.0 * data[(size_t) bin] / fftSize;

    return magnitudes;
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

inline double rms (const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];

    return std::sqrt (sum / std::max (1, numSamples));
}

inline float largestStep (const std::vector<float>& signal, int start, int end)
{
    float step = 0.0f;

    for (int i = std::max (1, start); i < end; ++i)
        step = std::max (step, std::abs (signal[(size_t) i] - signal[(size_t) i - 1]));

    return step;
}
} // namespace harmonics_test
