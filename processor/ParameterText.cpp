// Host and typed texts to parameter values. Hosts hand over any text, and JUCE's default reading
// turns "nan" or "inf" into a value that would reach the engine and the saved state.
#include "processor/ParameterText.h"

#include "untrusted/NumberText.h"

#include <cmath>
#include <limits>

namespace parametertext
{
using morlen::untrusted::parseNumberText;

namespace
{
bool isWord (const juce::String& text, const char* word) { return text.trim().equalsIgnoreCase (word); }

std::optional<float> scaled (std::optional<float> value, double factor)
{
    if (! value.has_value())
        return std::nullopt;

    const auto result = (double) *value * factor;

    if (! std::isfinite (result) || std::abs (result) > (double) std::numeric_limits<float>::max())
        return std::nullopt;

    return (float) result;
}
} // namespace

std::optional<float> readPlain (const juce::String& text) { return parseNumberText (text); }

std::optional<float> readDecibels (const juce::String& text) { return parseNumberText (text, "dB"); }

std::optional<float> readDecibelsOrMax (const juce::String& text)
{
    return isWord (text, "max") ? std::optional<float> (60.0f) : readDecibels (text);
}

std::optional<float> readRatio (const juce::String& text) { return parseNumberText (text, ":1"); }

std::optional<float> readMilliseconds (const juce::String& text)
{
    const auto t = text.trim();

    if (t.endsWithIgnoreCase ("ms"))
        return parseNumberText (t, "ms");

    if (t.endsWithIgnoreCase ("s"))
        return scaled (parseNumberText (t, "s"), 1000.0);

    return parseNumberText (t);
}

std::optional<float> readMillisecondsOrOff (const juce::String& text)
{
    return isWord (text, "off") ? std::optional<float> (0.0f) : readMilliseconds (text);
}

std::optional<float> readHertz (const juce::String& text)
{
    const auto t = text.trim();

    if (t.equalsIgnoreCase ("off"))
        return 0.0f;

    for (const char* suffix : { "kHz", "k" })
        if (t.endsWithIgnoreCase (suffix))
            return scaled (parseNumberText (t, suffix), 1000.0);

    return parseNumberText (t, "Hz");
}

std::optional<float> readPercentOrPlain (const juce::String& text)
{
    if (text.trim().endsWithChar ('%'))
        return scaled (parseNumberText (text, "%"), 0.01);

    return parseNumberText (text);
}

std::optional<int> readChoice (const juce::String& text, const juce::StringArray& choices)
{
    const auto t = text.trim();

    for (int i = 0; i < choices.size(); ++i)
        if (t.equalsIgnoreCase (choices[i]))
            return i;

    // Hosts show a choice by its text, so a bare number is read as the choice it names ("2" is "2x"),
    // never as an index, which would make "2" mean "4x".
    if (const auto number = parseNumberText (t))
    {
        for (int i = 0; i < choices.size(); ++i)
        {
            const auto leading = choices[i].initialSectionContainingOnly ("0123456789.");

            if (leading.isNotEmpty() && parseNumberText (leading) == number)
                return i;
        }
    }

    return std::nullopt;
}
} // namespace parametertext
