// Locale-proof number reading shared by the parameters' host text, the editor's value boxes and the
// saved state.
#include "untrusted/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace morlen::untrusted
{
namespace
{
// The characters from first to last as one decimal number and nothing else, finite and within the
// range of the float a parameter holds. std::from_chars takes the whole grammar of a decimal number
// and ignores the C locale, so "1.5" reads as 1.5 under a comma locale too.
std::optional<double> parseWholeDecimal (const char* first, const char* last)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);

    if (error != std::errc() || end != last || ! std::isfinite (value)
        || std::abs (value) > (double) std::numeric_limits<float>::max())
        return std::nullopt;

    return value;
}
} // namespace

std::optional<float> parseNumberText (const juce::String& text, const juce::String& unitSuffix)
{
    // Word processors and web pages write the minus sign (U+2212) where a keyboard gives a hyphen.
    auto t = text.trim().replaceCharacter ((juce::juce_wchar) 0x2212, '-');

    if (unitSuffix.isNotEmpty() && t.endsWithIgnoreCase (unitSuffix))
        t = t.dropLastCharacters (unitSuffix.length()).trimEnd();

    if (t.isEmpty())
        return std::nullopt;

    // std::from_chars takes no '+', which strtod-style input allows.
    const std::string utf8 = t.toStdString();
    const char* first = utf8.data();
    const char* const last = utf8.data() + utf8.size();

    if (*first == '+')
    {
        ++first;

        if (first == last || *first == '+' || *first == '-')
            return std::nullopt;
    }

    const auto value = parseWholeDecimal (first, last);
    return value.has_value() ? std::optional<float> ((float) *value) : std::nullopt;
}

std::optional<double> parseStoredNumber (const juce::String& text)
{
    if (text.isEmpty() || text.length() > maxStoredNumberLength)
        return std::nullopt;

    // juce::String's own reading stops at the first character it cannot use and gives 0 for none.
    const std::string utf8 = text.toStdString();
    return parseWholeDecimal (utf8.data(), utf8.data() + utf8.size());
}
} // namespace morlen::untrusted
