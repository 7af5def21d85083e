// Ordering of release version texts such as "2.1.12", "2.2" and "2.1.12b".
#pragma once

#include <juce_core/juce_core.h>

namespace morlen::updates
{

/** Less than, equal to or greater than zero as version `a` is older than, the same as or newer
    than `b`. Dot-separated parts are compared in turn, a missing part counting as "0": parts made
    only of digits compare as whole numbers of any length, other parts as text. */
int compareVersions (const juce::String& a, const juce::String& b);

} // namespace morlen::updates
