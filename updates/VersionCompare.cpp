// Ordering of release version texts such as "2.1.12", "2.2" and "2.1.12b".
#include "updates/VersionCompare.h"

namespace morlen::updates
{

namespace
{
    bool isNumber (const juce::String& part)
    {
        return part.isNotEmpty() && part.containsOnly ("0123456789");
    }

    // Compared as digit strings, so that parts too long for a machine integer still order right.
    int compareNumbers (const juce::String& a, const juce::String& b)
    {
        const auto x = a.trimCharactersAtStart ("0");
        const auto y = b.trimCharactersAtStart ("0");

        if (x.length() != y.length())
            return x.length() < y.length() ? -1 : 1;

        return x.compare (y);
    }
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    juce::StringArray partsA, partsB;
    partsA.addTokens (a.trim(), ".", "");
    partsB.addTokens (b.trim(), ".", "");

    const auto numParts = juce::jmax (partsA.size(), partsB.size());

    for (int i = 0; i < numParts; ++i)
    {
        const auto x = (i < partsA.size() ? partsA[i] : juce::String ("0")).trim();
        const auto y = (i < partsB.size() ? partsB[i] : juce::String ("0")).trim();

        int order = 0;

        if (isNumber (x) && isNumber (y))
            order = compareNumbers (x, y);
        else if (x != y)
            order = x.compare (y);

        if (order != 0)
            return order;
    }

    return 0;
}

} // namespace morlen::updates
