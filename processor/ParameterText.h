// What a host or a user may type for a parameter: the value texts the editor's boxes take, and the
// plain numbers the parameters show to hosts. Anything else reads as nothing.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace parametertext
{
using Reader = std::optional<float> (*) (const juce::String&);

std::optional<float> readPlain (const juce::String& text);                // "0.25"
std::optional<float> readDecibels (const juce::String& text);             // "-3.5 dB"
std::optional<float> readDecibelsOrMax (const juce::String& text);        // "MAX" is the top of the range
std::optional<float> readRatio (const juce::String& text);                // "4:1"
std::optional<float> readMilliseconds (const juce::String& text);         // "12 ms", "0.5 s"
std::optional<float> readMillisecondsOrOff (const juce::String& text);    // "OFF" is 0
std::optional<float> readHertz (const juce::String& text);                // "120 Hz", "1.5 kHz", "2k", "OFF"
std::optional<float> readPercentOrPlain (const juce::String& text);       // "50 %" is 0.5, "0.5" too

/** The choice a text names: one of `choices` (case and outer spaces ignored), or the one whose text
    starts with the number a text gives ("2" and "2.0" name "2x"). A number is never an index. */
std::optional<int> readChoice (const juce::String& text, const juce::StringArray& choices);
} // namespace parametertext
