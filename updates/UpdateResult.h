// The outcome of an update check, as kept in memory and in the settings file's cache.
#pragma once

#include <juce_core/juce_core.h>

namespace morlen::updates
{

struct UpdateResult
{
    juce::String productCode;    // the plug-in code the check was made for
    juce::String currentVersion; // the running version at the time of the check
    juce::String latest;         // newest released version, trimmed; empty when none is known
    juce::String page;           // web page of that release, trimmed; may be empty
    juce::String download;       // direct download URL for this platform, trimmed; may be empty
    juce::int64 checkedAt = 0;   // wall-clock ms since 1970 of the successful check; 0 when none
};

} // namespace morlen::updates
