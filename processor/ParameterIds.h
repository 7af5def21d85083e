// Parameter IDs shared by the processor, presets, LINK ALL, the editor and the display.
#pragma once

#include <juce_core/juce_core.h>

inline constexpr int numBands = 6;
inline constexpr int numCrossovers = 5;
inline constexpr int numBandParams = 13;

// Suffixes of the per-band parameters, in the order every band is laid out.
inline constexpr const char* bandParamNames[numBandParams] = {
    "thresh", "ratio", "knee", "attack", "release", "makeup", "range",
    "mode", "detector", "detHpfHz", "on", "solo", "mute"
};

// Positions in bandParamNames, so callers need not search by name.
enum BandParamIndex
{
    bandThresh = 0, bandRatio, bandKnee, bandAttack, bandRelease, bandMakeup, bandRange,
    bandMode, bandDetector, bandDetHpfHz, bandOn, bandSolo, bandMute
};

// "xover" + (index + 1); index 0..4 is not checked.
juce::String xoverParamId (int index);

// "band" + (index + 1) + "_" + suffix; index 0..5 is not checked.
juce::String bandParamId (int bandIndex, const char* suffix);
