// Reading a number that a person or a host typed: the same in every locale, the whole text or nothing.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace morlen::untrusted
{
/** The whole text (trimmed, and with `unitSuffix` and the spaces before it dropped when it ends with
    that unit, ignoring case) as one finite decimal number that fits a float; nothing otherwise.
    The minus sign U+2212 counts as a hyphen-minus ("−12" is -12). "nan", "inf", "1e39", "1,5" and
    "2 dBx" all give nothing. */
std::optional<float> parseNumberText (const juce::String& text, const juce::String& unitSuffix = {});
} // namespace morlen::untrusted
