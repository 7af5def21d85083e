// Crossover bank: spacing and limiting of the cutoffs, and the six bands summing to an all-pass.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

struct SpacingCase
{
    const char* name;
    float requested[5];
    float expected[5];
};

const SpacingCase spacingCases[] {
    { "defaults", { 120, 350, 1000, 3500, 10000 }, { 120, 350, 1000, 3500, 10000 } },
    { "all at the top", { 20000, 20000, 20000, 20000, 20000 }, { 20000, 20020, 20040, 20060, 20080 } },
    { "all below the range", { 10, 10, 10, 10, 10 }, { 20, 40, 60, 80, 100 } },
    { "two 5 Hz apart", { 100, 1000, 1005, 4000, 9000 }, { 100, 1000, 1020, 4000, 9000 } },
    { "unsorted", { 5000, 1000, 300, 8000, 200 }, { 5000, 5020, 5040, 8000, 8020 } },
    // The cap applies after the spacing check, so a capped request can land on its neighbour.
    { "above the range", { 30000, 25000, 100, 200, 300 }, { 20000, 20000, 20020, 20040, 20060 } },
    // A request that is not a number takes the lowest place open to it.
    { "not a number", { nan, 1000, nan, 4000, nan }, { 20, 1000, 1020, 4000, 4020 } },
};
} // namespace

TEST (CrossoverBank, SpacesRequestedFrequencies)
{
    for (const auto& c : spacingCases)
    {
        CrossoverBank bank;
        bank.prepare (96000.0, 512);
        bank.setFrequencies (c.requested);

        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (bank.getFrequency (i), c.expected[i]) << c.name << ", crossover " << i + 1;
    }
}

TEST (CrossoverBank, KeepsEveryCutoffBelowNyquist)
{
    // At these rates the spaced crossovers would sit at or above half the sample rate.
    for (const auto rate : { 22050.0, 32000.0, 44100.0 })
    {
        CrossoverBank bank;
        bank.prepare (rate, 256);
        const float top[5] { 20000, 20000, 20000, 20000, 20000 };
        bank.setFrequencies (top);

        for (int i = 0; i < 5; ++i)
        {
            EXPECT_LE (bank.getFrequency (i), (float) (rate * 0.45)) << rate;
            EXPECT_GT (bank.getFrequency (i), 0.0f);
        }

        // The filters stay stable: a full-scale burst comes out finite and decays.
        juce::AudioBuffer<float> input (2, 256);
        juce::AudioBuffer<float> bands[6];

        for (auto& b : bands)
            b.setSize (2, 256);

        for (int block = 0; block < 40; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    input.setSample (c, i, block == 0 ? (i % 2 == 0 ? 1.0f : -1.0f) : 0.0f);

            bank.split (input, bands, 256);
        }

        for (auto& b : bands)
        {
            EXPECT_TRUE (std::isfinite (b.getMagnitude (0, 256))) << rate;
            EXPECT_LT (b.getMagnitude (0, 256), 1.0e-3f) << rate;
        }
    }
}

namespace
{
struct FlatnessCase
{
    const char* name;
    float xover[5];
};

const FlatnessCase flatnessCases[] {
    { "defaults", { 120, 350, 1000, 3500, 10000 } },
    { "all low", { 10, 10, 10, 10, 10 } },
    { "all high", { 20000, 20000, 20000, 20000, 20000 } },
    { "two 5 Hz apart", { 200, 1000, 1005, 5000, 12000 } },
    { "unsorted", { 8000, 150, 3000, 600, 90 } },
};

// Magnitude response (dB) of a recorded impulse response, per FFT bin.
std::vector<float> magnitudeDb (const Signal& response, int order, float impulseLevel)
{
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) fft.getSize() * 2, 0.0f);
    std::copy (response.begin(), response.begin() + fft.getSize(), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    std::vector<float> db ((size_t) fft.getSize() / 2);

    for (size_t k = 0; k < db.size(); ++k)
        db[k] = gainDb (data[k] / impulseLevel);

    return db;
}
} // namespace

TEST (CrossoverBank, IdleBandsSumToAnAllPass)
{
    constexpr int order = 16;
    constexpr int length = 1 << order;
    constexpr float level = 0.01f; // far below every threshold: no band changes its gain

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : flatnessCases)
        {
            DspEngine engine;
            engine.prepare (rate, 512);
            auto settings = idleSettings();
            std::copy (std::begin (c.xover), std::end (c.xover), settings.xover);
            settle (engine, settings);

            const auto out = render (engine, settings, impulse (length, 0, level), 512);
            const auto db = magnitudeDb (out[0], order, level);
            const auto binHz = rate / length;
            float lowest = 100.0f, highest = -100.0f;

            for (auto k = (size_t) std::ceil (20.0 / binHz); k * binHz <= 20000.0; ++k)
            {
                lowest = std::min (lowest, db[k]);
                highest = std::max (highest, db[k]);
            }

            EXPECT_LT (highest, 0.05f) << c.name << " at " << rate;
            EXPECT_GT (lowest, -0.05f) << c.name << " at " << rate;
        }
    }
}

TEST (CrossoverBank, SplitsTheSpectrumAtTheCrossovers)
{
    // Each band carries its own part of the spectrum: a 2 kHz tone lands in band 4 (1..3.5 kHz).
    CrossoverBank bank;
    bank.prepare (48000.0, 4800);
    const float xover[5] { 120, 350, 1000, 3500, 10000 };
    bank.setFrequencies (xover);

    const auto tone = sine (2000.0, 48000.0, 4800, 0.5f);
    juce::AudioBuffer<float> input (1, 4800);
    input.copyFrom (0, 0, tone.data(), 4800);
    juce::AudioBuffer<float> bands[6];

    for (auto& b : bands)
        b.setSize (2, 4800);

    bank.split (input, bands, 4800);

    for (int b = 0; b < 6; ++b)
    {
        const auto level = bands[b].getRMSLevel (0, 2400, 2400) / (0.5f / std::sqrt (2.0f));

        if (b == 3)
            EXPECT_GT (gainDb (level), -3.0f);
        else
            EXPECT_LT (gainDb (level), -12.0f) << "band " << b + 1;
    }
}

TEST (CrossoverBank, MovingOneCrossoverAloneRetunesIt)
{
    // Each crossover moved on its own from the defaults while the others stay where they are: a tone
    // between its old and new place changes band. Most chunks retune nothing, so an unchanged cutoff
    // below the moved one must not end the retuning.
    struct Case
    {
        int crossover;
        float movedTo;
        double toneHz;
    };

    const Case cases[] { { 0, 300.0f, 190.0 }, { 1, 900.0f, 560.0 }, { 2, 3000.0f, 2000.0 }, { 3, 9000.0f, 5600.0 }, { 4, 20000.0f, 14000.0 } };
    constexpr double rate = 48000.0;
    constexpr int n = 4800;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "crossover " << c.crossover + 1 << " to " << c.movedTo << " Hz");
        CrossoverBank bank;
        bank.prepare (rate, n);
        float xover[5] { 120, 350, 1000, 3500, 10000 };
        xover[c.crossover] = c.movedTo;
        bank.setFrequencies (xover);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (bank.getFrequency (i), xover[i]) << "crossover " << i + 1;

        const auto tone = sine (c.toneHz, rate, n, 0.5f);
        juce::AudioBuffer<float> input (1, n);
        input.copyFrom (0, 0, tone.data(), n);
        juce::AudioBuffer<float> bands[6];

        for (auto& b : bands)
            b.setSize (2, n);

        bank.split (input, bands, n);

        // The band below the moved crossover now carries the tone, the one above it hardly any.
        const auto levelDb = [&] (int band) { return gainDb (bands[band].getRMSLevel (0, n / 2, n / 2) / (0.5f / std::sqrt (2.0f))); };
        EXPECT_GT (levelDb (c.crossover), -3.0f);
        EXPECT_LT (levelDb (c.crossover + 1), -12.0f);
    }
}

TEST (CrossoverBank, AMonoChunkLeavesTheSecondChannelAlone)
{
    // Two banks see the same stereo chunks; one of them also splits a mono chunk in between.
    // Whatever channel 1 holds afterwards must not depend on that mono chunk.
    constexpr int n = 512;
    CrossoverBank withMono, without;
    juce::AudioBuffer<float> bandsWithMono[6], bandsWithout[6];

    for (int b = 0; b < 6; ++b)
    {
        bandsWithMono[b].setSize (2, n);
        bandsWithout[b].setSize (2, n);
    }

    withMono.prepare (48000.0, n);
    without.prepare (48000.0, n);

    const auto stereoChunk = [] (unsigned seed)
    {
        juce::AudioBuffer<float> chunk (2, n);
        chunk.copyFrom (0, 0, noise (n, 0.5f, seed).data(), n);
        chunk.copyFrom (1, 0, noise (n, 0.5f, seed + 100).data(), n);
        return chunk;
    };

    const auto first = stereoChunk (1);
    withMono.split (first, bandsWithMono, n);
    without.split (first, bandsWithout, n);

    juce::AudioBuffer<float> mono (1, n);
    mono.copyFrom (0, 0, noise (n, 0.5f, 2).data(), n);
    withMono.split (mono, bandsWithMono, n);

    const auto second = stereoChunk (3);
    withMono.split (second, bandsWithMono, n);
    without.split (second, bandsWithout, n);

    for (int b = 0; b < 6; ++b)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bandsWithMono[b].getSample (1, i), bandsWithout[b].getSample (1, i)) << "band " << b + 1 << ", sample " << i;

    // Channel 0 did hear the mono chunk.
    EXPECT_NE (bandsWithMono[0].getSample (0, 0), bandsWithout[0].getSample (0, 0));
}

namespace
{
// The split written plainly with JUCE's own Linkwitz-Riley filters: a low-pass and a high-pass per
// crossover on what is above the previous one, then the all-passes of the crossovers above each band.
class ReferenceSplit
{
public:
    explicit ReferenceSplit (double rate) : sampleRate (rate)
    {
        const juce::dsp::ProcessSpec spec { rate, 512, 2 };

        for (int i = 0; i < 5; ++i)
        {
            lowpass[i].prepare (spec);
            lowpass[i].setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
            highpass[i].prepare (spec);
            highpass[i].setType (juce::dsp::LinkwitzRileyFilterType::highpass);

            for (int j = 0; j < i; ++j)
            {
                allpass[j][i].prepare (spec);
                allpass[j][i].setType (juce::dsp::LinkwitzRileyFilterType::allpass);
            }
        }
    }

    void tune (const CrossoverBank& bank)
    {
        for (int i = 0; i < 5; ++i)
        {
            lowpass[i].setCutoffFrequency (bank.getFrequency (i));
            highpass[i].setCutoffFrequency (bank.getFrequency (i));

            for (int j = 0; j < i; ++j)
                allpass[j][i].setCutoffFrequency (bank.getFrequency (i));
        }
    }

    void split (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* bands, int n)
    {
        const auto channels = std::min (input.getNumChannels(), 2);

        for (int c = 0; c < channels; ++c)
        {
            for (int s = 0; s < n; ++s)
            {
                auto rest = input.getSample (c, s);

                for (int i = 0; i < 5; ++i)
                {
                    bands[i].setSample (c, s, lowpass[i].processSample (c, rest));
                    rest = highpass[i].processSample (c, rest);
                }

                bands[5].setSample (c, s, rest);

                for (int j = 0; j < 4; ++j)
                    for (int k = j + 1; k < 5; ++k)
                        bands[j].setSample (c, s, allpass[j][k].processSample (c, bands[j].getSample (c, s)));
            }
        }

        for (int i = 0; i < 5; ++i)
        {
            lowpass[i].snapToZero();
            highpass[i].snapToZero();

            for (int j = 0; j < i; ++j)
                allpass[j][i].snapToZero();
        }
    }

private:
    double sampleRate;
    juce::dsp::LinkwitzRileyFilter<float> lowpass[5], highpass[5], allpass[5][5];
};
} // namespace

// The bank's own filters run the crossovers side by side in vector lanes; sample for sample they must
// give exactly what JUCE's filters give, through retuning, mono chunks and odd chunk lengths.
TEST (CrossoverBank, MatchesJuceFiltersExactly)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        CrossoverBank bank;
        bank.prepare (rate, 512);
        ReferenceSplit reference (rate);
        juce::AudioBuffer<float> bands[6], expected[6];

        for (int b = 0; b < 6; ++b)
        {
            bands[b].setSize (2, 512);
            expected[b].setSize (2, 512);
        }

        const float tunings[][5] { { 120, 350, 1000, 3500, 10000 }, { 60, 61, 700, 18000, 20000 }, { 400, 380, 900, 5000, 9000 } };
        const int lengths[] { 512, 1, 77, 333, 512, 5 };
        unsigned seed = 10;

        for (int round = 0; round < 12; ++round)
        {
            bank.setFrequencies (tunings[round % 3]);
            reference.tune (bank);

            const auto n = lengths[round % 6];
            const auto channels = round % 4 == 3 ? 1 : 2;
            juce::AudioBuffer<float> input (channels, n);

            for (int c = 0; c < channels; ++c)
                input.copyFrom (c, 0, noise (n, 0.9f, ++seed).data(), n);

            bank.split (input, bands, n);
            reference.split (input, expected, n);

            for (int b = 0; b < 6; ++b)
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (bands[b].getSample (c, i), expected[b].getSample (c, i))
                            << "rate " << rate << ", round " << round << ", band " << b + 1 << ", channel " << c << ", sample " << i;
        }
    }
}
