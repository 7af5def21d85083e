// The six band colours that the band strips, the band bar and the spectrum display share.
#pragma once

#include <juce_core/juce_core.h>

// ARGB, band 1 first.
inline constexpr juce::uint32 bandAccentColours[6] = {
    0xffe5533a, 0xfff0883c, 0xffe8c24a, 0xff5bc48e, 0xff43a6e0, 0xff9b8cff
};
