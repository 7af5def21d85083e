// The display's magnitude transform gives, bit for bit, the bins JUCE's own transform gives: for
// every block size and for blocks that are music-like, silent, tiny, huge or not numbers at all.
#include "editor/MagnitudeTransform.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
struct Block
{
    const char* name;
    std::function<float (int index, int size, juce::Random&)> sample;
};

const Block blocks[] = {
    { "noise", [] (int, int, juce::Random& r) { return r.nextFloat() * 2.0f - 1.0f; } },
    { "quiet noise", [] (int, int, juce::Random& r) { return (r.nextFloat() * 2.0f - 1.0f) * 1.0e-4f; } },
    { "subnormal noise", [] (int, int, juce::Random& r) { return (r.nextFloat() * 2.0f - 1.0f) * 1.0e-40f; } },
    { "windowed chord",
      [] (int i, int n, juce::Random&)
      {
          const auto w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n);
          return (float) (w * (0.5 * std::sin (0.0721 * i) + 0.25 * std::sin (0.913 * i + 1.0) + 0.1 * std::sin (2.7 * i)));
      } },
    { "impulse", [] (int i, int n, juce::Random&) { return i == n / 3 ? 1.0f : 0.0f; } },
    { "constant", [] (int, int, juce::Random&) { return 0.25f; } },
    { "alternating", [] (int i, int, juce::Random&) { return (i & 1) != 0 ? -1.0f : 1.0f; } },
    { "silence", [] (int, int, juce::Random&) { return 0.0f; } },
    { "overflowing", [] (int, int, juce::Random& r) { return (r.nextFloat() * 2.0f - 1.0f) * 3.0e38f; } },
    { "one infinity", [] (int i, int, juce::Random& r) { return i == 5 ? std::numeric_limits<float>::infinity() : r.nextFloat(); } },
    { "one NaN", [] (int i, int, juce::Random& r) { return i == 7 ? std::numeric_limits<float>::quiet_NaN() : r.nextFloat(); } },
};

std::string describe (const std::vector<float>& expected, const std::vector<float>& actual, int bins)
{
    for (int bin = 0; bin < bins; ++bin)
        if (std::memcmp (&expected[(size_t) bin], &actual[(size_t) bin], sizeof (float)) != 0)
            return "bin " + std::to_string (bin) + ": JUCE " + std::to_string (expected[(size_t) bin]) + ", here "
                 + std::to_string (actual[(size_t) bin]);

    return {};
}
} // namespace

TEST (MagnitudeTransform, GivesJuceOwnBinsBitForBit)
{
    for (int order = 2; order <= 13; ++order)
    {
        juce::dsp::FFT juceTransform (order);
        // One transform for all the blocks, as the display runs it: nothing of one may reach the next.
        MagnitudeTransform transform (order);
        const auto size = 1 << order;
        ASSERT_EQ (transform.getSize(), size);

        for (const auto& block : blocks)
        {
            juce::Random random (order * 131 + (int) std::strlen (block.name));
            std::vector<float> expected ((size_t) (2 * size)), actual ((size_t) (2 * size));

            for (int i = 0; i < size; ++i)
                expected[(size_t) i] = actual[(size_t) i] = block.sample (i, size, random);

            // What a previous block left behind beyond the samples must not matter.
            std::fill (actual.begin() + size, actual.end(), 123.0f);

            juceTransform.performFrequencyOnlyForwardTransform (expected.data(), false);
            transform.perform (actual.data());

            EXPECT_EQ (describe (expected, actual, size / 2 + 1), "") << "order " << order << ", " << block.name;
        }
    }
}
