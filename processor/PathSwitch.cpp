// Quiet detection, the load's switches that are cross-faded, and the fade between two paths.
#include "processor/PathSwitch.h"

#include "processor/CrossoverBank.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Long enough after the last sound for the exciter's and the higher filters' tails to have died away.
constexpr double tailSeconds = 0.02;

// How long a crossover rings before a full-scale tail is 120 dB down, times its frequency. Each
// Linkwitz-Riley filter is two Butterworth sections with the same poles, whose tail falls as
// (1 + a t) e^(-a t) with a = 2 pi f / sqrt 2; that is below 1e-6 by a t = 18.
constexpr double ringOutCycles = 18.0 / (juce::MathConstants<double>::twoPi / juce::MathConstants<double>::sqrt2);

int countQuiet (int quiet, int lastAudible, int numSamples, int limit) noexcept
{
    return lastAudible >= 0 ? numSamples - 1 - lastAudible : std::min (quiet + numSamples, limit);
}
} // namespace

void PathSwitch::prepare (double newSampleRate, int newLongestLatency)
{
    sampleRate = newSampleRate;
    longestLatency = std::max (0, newLongestLatency);
    quietLimit = quietSamplesNeeded (CrossoverBank::minFrequency);

    for (const auto fadeKind : { Fade::inTime, Fade::apart })
    {
        const auto seconds = fadeKind == Fade::inTime ? fadeSeconds : apartFadeSeconds;
        const auto length = (size_t) std::max (1, juce::roundToInt (seconds * sampleRate));
        auto& entering = enteringGain[(size_t) fadeKind];
        auto& leaving = leavingGain[(size_t) fadeKind];
        entering.resize (length);
        leaving.resize (length);

        for (size_t i = 0; i < length; ++i)
        {
            // A raised cosine; apart, both gains are scaled so that their squares add to 1.
            const auto in = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) (i + 1) / (double) (length + 1));
            const auto out = 1.0 - in;
            const auto scale = fadeKind == Fade::inTime ? 1.0 : 1.0 / std::sqrt (in * in + out * out);
            entering[i] = (float) (in * scale);
            leaving[i] = (float) (out * scale);
        }
    }

    reset();
}

void PathSwitch::reset() noexcept
{
    quietInput = quietLimit;
    quietOutput = quietLimit;
    active = false;
}

void PathSwitch::hearInput (int lastAudible, int numSamples) noexcept
{
    quietInput = countQuiet (quietInput, lastAudible, numSamples, quietLimit);
}

void PathSwitch::hearOutput (int lastAudible, int numSamples) noexcept
{
    quietOutput = countQuiet (quietOutput, lastAudible, numSamples, quietLimit);
}

int PathSwitch::quietSamplesNeeded (float lowestCrossoverHz) const noexcept
{
    const auto ringOut = ringOutCycles / std::max ((double) lowestCrossoverHz, (double) CrossoverBank::minFrequency);
    return longestLatency + (int) std::ceil (std::max (tailSeconds, ringOut) * sampleRate);
}

bool PathSwitch::isQuiet (float lowestCrossoverHz) const noexcept
{
    return std::min (quietInput, quietOutput) >= std::min (quietLimit, quietSamplesNeeded (lowestCrossoverHz));
}

bool PathSwitch::switchesDiffer (const EngineSettings& a, const EngineSettings& b) noexcept
{
    if (a.dspVersion != b.dspVersion)
        return true;

    // The detector, solo and mute, and the harmonics' mode and compensation already move gradually.
    for (int i = 0; i < numBands; ++i)
        if (a.bands[i].on != b.bands[i].on || a.bands[i].upward != b.bands[i].upward)
            return true;

    return false;
}

PathSwitch::Fade PathSwitch::fadeBetween (int leavingLatency, int enteringLatency) const noexcept
{
    return std::abs (enteringLatency - leavingLatency) < juce::roundToInt (apartSeconds * sampleRate) ? Fade::inTime : Fade::apart;
}

void PathSwitch::begin (int newFadeStart, Fade newKind) noexcept
{
    active = true;
    kind = newKind;
    elapsed = 0;
    fadeStart = std::max (0, newFadeStart);
}

void PathSwitch::crossFade (float* const* out, const float* const* leaving, int numChannels, int numSamples) noexcept
{
    if (! active)
        return;

    const auto& entering = enteringGain[(size_t) kind];
    const auto& leavingGains = leavingGain[(size_t) kind];
    const auto fadeLength = (int) entering.size();
    const auto start = fadeStart - elapsed;

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto k = i - start;

            // Written so that each path comes out unchanged where it is heard alone (mix 0 stays exact).
            if (k < 0)
                out[c][i] = leaving[c][i];
            else if (k < fadeLength)
                out[c][i] = leavingGains[(size_t) k] * leaving[c][i] + entering[(size_t) k] * out[c][i];
        }
    }

    elapsed += numSamples;

    if (elapsed >= fadeStart + fadeLength)
        active = false;
}
