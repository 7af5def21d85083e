// When a change of the signal path is made at once and when it is cross-faded from the path that is
// heard, and the cross-fade itself.
#pragma once

#include "processor/EngineSettings.h"

#include <vector>

class PathSwitch
{
public:
    // Sizes the fade; `longestLatency` is the longest delay any path can have, in samples. Ends with
    // nothing left to be heard and no switch in flight.
    void prepare (double newSampleRate, int newLongestLatency);

    // Nothing left to be heard from before, and no switch in flight.
    void reset() noexcept;

    // What a chunk of numSamples let through: the index of its last sample above quietLevel, or -1.
    void hearInput (int lastAudible, int numSamples) noexcept;
    void hearOutput (int lastAudible, int numSamples) noexcept;

    // Whether nothing of before can still be heard, so that a change may be made at once: input and
    // output have stayed below quietLevel for as long as a crossover at lowestCrossoverHz takes to ring
    // out, plus the longest latency.
    bool isQuiet (float lowestCrossoverHz) const noexcept;
    int quietSamplesNeeded (float lowestCrossoverHz) const noexcept;

    // Whether two settings differ in a switch that would change the sound at a stroke, which a load
    // cross-fades; every other value moves through its ramp.
    static bool switchesDiffer (const EngineSettings& a, const EngineSettings& b) noexcept;

    // How the two paths are weighed over the fade. In time they play the same music in phase, so their
    // gains add to 1. Apart, they play it milliseconds from each other: gains adding to 1 would comb the
    // level down, so their powers add to 1. Over 5 ms their overlap still dipped music's level by
    // well over a dB; half as long again keeps it within one.
    enum class Fade
    {
        inTime,
        apart
    };

    // Apart once their latencies differ by a millisecond or more; an oversampler's few samples keep the
    // low end, where most of the level is, in phase.
    Fade fadeBetween (int leavingLatency, int enteringLatency) const noexcept;

    // The new path is heard alone from fadeStart + the fade's length on; until fadeStart, the old one.
    void begin (int fadeStart, Fade kind) noexcept;
    void cancel() noexcept { active = false; }
    bool isActive() const noexcept { return active; }

    // Fades `out` (the new path) in over `leaving` for one chunk, then moves on by numSamples; the
    // switch is over once the fade is.
    void crossFade (float* const* out, const float* const* leaving, int numChannels, int numSamples) noexcept;

    // -120 dBFS: a change made at once below it cannot be heard.
    static constexpr float quietLevel = 1.0e-6f;
    static constexpr double fadeSeconds = 0.005;
    static constexpr double apartFadeSeconds = 0.0075;
    static constexpr double apartSeconds = 0.001;

private:
    double sampleRate = 44100.0;
    int longestLatency = 0;

    // Samples since the last one above quietLevel, counted up to quietLimit.
    int quietInput = 0;
    int quietOutput = 0;
    int quietLimit = 0;

    bool active = false;
    int elapsed = 0;   // samples since the switch began
    int fadeStart = 0; // the new path's latency
    Fade kind = Fade::inTime;

    // The gains over the fade of the path coming in and of the one going out, for each kind.
    std::vector<float> enteringGain[2];
    std::vector<float> leavingGain[2];
};
