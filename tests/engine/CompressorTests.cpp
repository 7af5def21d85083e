// Band compressor: static curve on steady sines, detectors, detector high-pass, lookahead, overload.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;

// Runs a mono signal through one compressor frame by frame; returns the output.
Signal runCompressor (BandCompressor& comp, const Signal& in, int blockSize = 480)
{
    Signal out = in;

    for (size_t start = 0; start < out.size(); start += (size_t) blockSize)
    {
        float* channels[] { out.data() + start, nullptr };
        comp.process (channels, 1, (int) std::min ((size_t) blockSize, out.size() - start));
    }

    return out;
}

BandCompressor makeCompressor (const BandSettings& band, float detectorBlend, int lookahead = 0)
{
    BandCompressor comp;
    comp.prepare (rate);
    comp.configure (band, detectorBlend, 0.0f, 2, lookahead);
    return comp;
}

// Steady-state gain (dB) that the compressor applies to a 1 kHz sine of the given peak level.
float steadyGainDb (const BandSettings& band, float detectorBlend, float peakDb)
{
    auto comp = makeCompressor (band, detectorBlend);
    const auto in = sine (1000.0, rate, (int) rate * 2, std::pow (10.0f, peakDb / 20.0f));
    const auto out = runCompressor (comp, in);
    const auto from = in.size() - (size_t) rate / 4;
    return gainDb (rms (out, from, in.size()) / rms (in, from, in.size()));
}

struct CurveCase
{
    const char* name;
    float thresh, ratio, knee, range, makeup;
    bool upward;
    float detectorBlend; // 1 peak, 0 RMS
    float peakDb;
    float expectedDb; // from the static curve, makeup included
};

// s = 1 / ratio - 1; hard knee: s x over above the threshold; soft knee of width k:
// s x (over + k/2)^2 / (2k) inside it; upward mirrors the curve below the threshold.
const CurveCase curveCases[] {
    { "hard knee, 8 dB over, ratio 4", -18, 4, 0, 60, 0, false, 1, -10, -6.0f },
    { "hard knee, below threshold", -18, 4, 0, 60, 0, false, 1, -24, 0.0f },
    { "soft knee 12, at threshold", -18, 4, 12, 60, 0, false, 1, -18, -1.125f },
    { "soft knee 12, 6 dB below", -18, 4, 12, 60, 0, false, 1, -24, 0.0f },
    { "soft knee 12, past the knee", -18, 4, 12, 60, 0, false, 1, -8, -7.5f },
    { "range limits the reduction", -30, 4, 0, 5, 0, false, 1, -10, -5.0f },
    { "range 0 downward", -30, 4, 0, 0, 0, false, 1, -10, 0.0f },
    { "makeup below threshold", -18, 4, 0, 60, 6, false, 1, -30, 6.0f },
    { "makeup with reduction", -18, 4, 0, 60, 3, false, 1, -10, -3.0f },
    { "RMS detector reads 3 dB lower", -18, 4, 0, 60, 0, false, 0, -6, -6.7423f },
    { "peak detector on the same sine", -18, 4, 0, 60, 0, false, 1, -6, -9.0f },
    { "upward lifts below threshold", -18, 2, 0, 60, 0, true, 1, -28, 5.0f },
    { "upward leaves loud signals", -18, 2, 0, 60, 0, true, 1, -10, 0.0f },
    { "upward lift capped at 30 dB", -10, 20, 0, 60, 0, true, 1, -50, 30.0f },
    { "upward lift capped by range", -10, 20, 0, 12, 0, true, 1, -50, 12.0f },
    { "upward range 0", -10, 20, 0, 0, 0, true, 1, -50, 0.0f },
};
} // namespace

TEST (BandCompressor, SteadyStateGainFollowsTheCurve)
{
    for (const auto& c : curveCases)
    {
        BandSettings band;
        band.thresh = c.thresh;
        band.ratio = c.ratio;
        band.knee = c.knee;
        band.range = c.range;
        band.makeup = c.makeup;
        band.upward = c.upward;
        // Fast attack and slow release let the envelope sit on the detector level.
        band.attack = 0.1f;
        band.release = 2000.0f;

        EXPECT_NEAR (steadyGainDb (band, c.detectorBlend, c.peakDb), c.expectedDb, 0.25f) << c.name;
    }
}

TEST (BandCompressor, GainComputerEdgePoints)
{
    const auto slope = 1.0f / 4.0f - 1.0f;
    EXPECT_FLOAT_EQ (BandCompressor::gainComputerDb (8.0f, 4.0f, 0.0f), -6.0f);
    EXPECT_FLOAT_EQ (BandCompressor::gainComputerDb (0.0f, 4.0f, 12.0f), 1.5f * slope);
    EXPECT_FLOAT_EQ (BandCompressor::gainComputerDb (-6.0f, 4.0f, 12.0f), 0.0f);
    // A ratio of 1 keeps a slight slope rather than none.
    EXPECT_LT (BandCompressor::gainComputerDb (10.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_GT (BandCompressor::gainComputerDb (10.0f, 1.0f, 0.0f), -0.01f);
}

TEST (BandCompressor, DetectorHighPassIgnoresLowFrequencies)
{
    BandSettings band;
    const auto bass = sine (30.0, rate, (int) rate * 2, 0.5f);
    const auto from = bass.size() / 2;

    const auto reductionWith = [&] (float hpfHz)
    {
        band.detHpfHz = hpfHz;
        auto comp = makeCompressor (band, 1.0f);
        const auto out = runCompressor (comp, bass);
        return gainDb (rms (out, from, bass.size()) / rms (bass, from, bass.size()));
    };

    const auto plain = reductionWith (0.0f);
    EXPECT_LT (plain, -6.0f) << "30 Hz at -6 dB is 12 dB over a -18 dB threshold";
    EXPECT_GT (reductionWith (400.0f), plain + 6.0f) << "a 400 Hz detector high-pass hides most of it";
    EXPECT_EQ (reductionWith (1.0f), plain) << "1 Hz and below means off";
}

TEST (BandCompressor, LookaheadDelaysAudioAndReactsEarly)
{
    constexpr int lookahead = 240; // 5 ms at 48 kHz
    constexpr int step = 2000;
    Signal in ((size_t) 6000, 0.001f);

    for (size_t i = step; i < in.size(); ++i)
        in[i] = 1.0f;

    BandSettings band;
    band.attack = 1.0f;
    auto ahead = makeCompressor (band, 1.0f, lookahead);
    const auto out = runCompressor (ahead, in);

    for (int i = 0; i < lookahead; ++i)
        EXPECT_EQ (out[(size_t) i], 0.0f);

    // The delayed audio still holds the quiet part while the gain already falls.
    EXPECT_EQ (out[step - 1], 0.001f) << "nothing seen yet";
    EXPECT_LT (out[step + lookahead - 1], 0.001f * 0.95f);
    EXPECT_GT (out[step + lookahead - 1], 0.0f);
    EXPECT_LT (out[step + lookahead], 0.9f) << "the step leaves the delay already reduced";

    auto plain = makeCompressor (band, 1.0f, 0);
    const auto undelayed = runCompressor (plain, in);
    EXPECT_GT (undelayed[step], 0.99f) << "without lookahead the step passes before the gain moves";
}

TEST (BandCompressor, OverloadedDetectorRecovers)
{
    BandSettings band;
    auto comp = makeCompressor (band, 0.5f);

    // Squares and sums of these overflow single precision.
    Signal huge ((size_t) 480);

    for (size_t i = 0; i < huge.size(); ++i)
        huge[i] = (i % 2 == 0 ? 3.0e38f : -3.0e38f);

    runCompressor (comp, huge);
    EXPECT_TRUE (std::isfinite (comp.meanSquare));
    EXPECT_TRUE (std::isfinite (comp.envelope));
    EXPECT_TRUE (std::isfinite (comp.gain));

    // Afterwards a quiet signal is left alone again once the release has passed.
    const auto quiet = sine (1000.0, rate, (int) rate * 3, 0.01f);
    const auto out = runCompressor (comp, quiet);
    const auto from = quiet.size() - (size_t) rate / 4;
    EXPECT_NEAR (gainDb (rms (out, from, quiet.size()) / rms (quiet, from, quiet.size())), 0.0f, 0.1f);
}
