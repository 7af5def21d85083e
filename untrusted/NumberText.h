// Reading a number that a person or a host typed, or that a saved file holds: the same in every
// locale, the whole text or nothing.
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

/** Longest number text a saved file may hold. JUCE writes at most 17 significant digits with a sign,
    a point and an exponent; this leaves room for writers that print twenty decimals. */
constexpr int maxStoredNumberLength = 64;

/** The whole text as one finite decimal number that fits a float, as a program writes it into a
    file: no white space, sign other than a leading '-', hexadecimal, "nan" or "inf", and at most
    maxStoredNumberLength characters; nothing otherwise. "-42", "-42.0" and "-4.2e1" all give -42. */
std::optional<double> parseStoredNumber (const juce::String& text);
} // namespace morlen::untrusted
