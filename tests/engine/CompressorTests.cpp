// Band compressor: static curve on steady sines, detectors, detector high-pass, lookahead, overload.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <complex>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;

// Runs a mono signal through one compressor in chunks; returns the output and, if asked, the last
// chunk's gain-change meter.
Signal runCompressor (BandCompressor& comp, const Signal& in, int blockSize = 480, float* lastMeter = nullptr)
{
    Signal out = in;

    for (size_t start = 0; start < out.size(); start += (size_t) blockSize)
    {
        float* channels[] { out.data() + start, nullptr };
        const auto meter = comp.process (channels, 1, (int) std::min ((size_t) blockSize, out.size() - start));

        if (lastMeter != nullptr)
            *lastMeter = meter;
    }

    return out;
}

BandCompressor makeCompressor (const BandSettings& band, float detectorBlend, int lookahead = 0,
                               float detectorDrive = 0.0f, int version = 2)
{
    BandCompressor comp;
    comp.prepare (rate);
    comp.configure (band, detectorBlend, detectorDrive, version, lookahead);
    return comp;
}

struct SteadyState
{
    float gainDb;  // applied to the audio, makeup included
    float meterDb; // what the last chunk reported, makeup excluded
};

// Steady state of the compressor on a 1 kHz sine of the given peak level.
SteadyState steadyState (const BandSettings& band, float detectorBlend, float peakDb,
                         float detectorDrive = 0.0f, int version = 2)
{
    auto comp = makeCompressor (band, detectorBlend, 0, detectorDrive, version);
    const auto in = sine (1000.0, rate, (int) rate * 2, std::pow (10.0f, peakDb / 20.0f));
    float meter = 0.0f;
    const auto out = runCompressor (comp, in, 480, &meter);
    const auto from = in.size() - (size_t) rate / 4;
    return { gainDb (rms (out, from, in.size()) / rms (in, from, in.size())), meter };
}

struct CurveCase
{
    const char* name;
    float thresh, ratio, knee, range, makeup;
    bool upward;
    float detectorBlend; // 1 peak, 0 RMS
    float peakDb;
    float expectedDb; // from the static curve, makeup included
    float detectorDrive = 0.0f; // 5 x the harmonics drive in Detector Only mode
    int version = 2;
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
    { "soft knee 12, 3 dB over", -18, 4, 12, 60, 0, false, 1, -15, -2.5313f },
    // Half RMS, half peak: level 0.5 x 0.3544 + 0.5 x 0.5012 = -7.375 dB.
    { "blend half way", -18, 4, 0, 60, 0, false, 0.5f, -6, -7.9685f },
    // Detector drive d: level tanh((d + 1) x peak) / tanh(d + 1), blended in by d / 0.5 from version 2.
    { "driven detector lifts a quiet level", -18, 4, 0, 60, 0, false, 1, -30, -2.5948f, 5.0f },
    { "driven detector still below threshold", -18, 4, 0, 60, 0, false, 1, -40, 0.0f, 5.0f },
    { "small drive half blended in version 2", -18, 4, 0, 60, 0, false, 1, -12, -5.7605f, 0.25f, 2 },
    { "small drive in full in version 1", -18, 4, 0, 60, 0, false, 1, -12, -6.8162f, 0.25f, 1 },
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

        const auto result = steadyState (band, c.detectorBlend, c.peakDb, c.detectorDrive, c.version);
        EXPECT_NEAR (result.gainDb, c.expectedDb, 0.25f) << c.name;

        // The meter is the chunk's extreme gain change without makeup, on its side of 0 dB.
        EXPECT_NEAR (result.meterDb, c.expectedDb - c.makeup, 0.25f) << c.name;
        EXPECT_TRUE (c.upward ? result.meterDb >= 0.0f : result.meterDb <= 0.0f) << c.name;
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

TEST (BandCompressor, EnvelopeAndGainMoveWithTheirTimeConstants)
{
    // A burst of DC at 0.5 for 4800 frames, then silence. Frame n counts from 1 after the edge.
    const auto e1 = std::exp (-1.0f);
    const auto e3 = std::exp (-3.0f);

    struct Probe { const char* what; float attack, release, detectorBlend; int frame; float expectedEnvelope; };
    const Probe probes[] {
        { "peak, one attack time in", 10, 120, 1, 480, 0.5f * (1 - e1) },
        { "peak, three attack times in", 10, 120, 1, 1440, 0.5f * (1 - e3) },
        { "peak, one release time after the burst", 10, 120, 1, 4800 + 5760, 0.5f * (1 - std::exp (-10.0f)) * e1 },
        { "attack 0 follows at once", 0, 120, 1, 1, 0.5f },
        { "release 0 drops at once", 10, 0, 1, 4801, 0.0f },
        // RMS: the mean square rises with 50 ms; with attack 0 the envelope is its square root.
        { "RMS, one averaging time in", 0, 120, 0, 2400, std::sqrt (0.25f * (1 - e1)) },
    };

    for (const auto& p : probes)
    {
        BandSettings band;
        band.attack = p.attack;
        band.release = p.release;
        auto comp = makeCompressor (band, p.detectorBlend);

        for (int n = 1; n <= p.frame; ++n)
        {
            float x[] { n <= 4800 ? 0.5f : 0.0f, 0.0f };
            comp.processFrame (x, 1);
        }

        EXPECT_NEAR (comp.envelope, p.expectedEnvelope, 2.0e-4f) << p.what;
    }

    // The gain glides to its target with 20 ms: a step to full scale with instant attack wants -13.5 dB.
    BandSettings band;
    band.attack = 0.0f;
    auto comp = makeCompressor (band, 1.0f);
    const auto target = std::pow (10.0f, -13.5f / 20.0f);
    Signal step ((size_t) 2880, 1.0f);
    const auto out = runCompressor (comp, step);

    for (const int frame : { 1, 960, 2880 })
        EXPECT_NEAR (out[(size_t) frame - 1], target + (1 - target) * std::exp (-(float) frame / 960.0f), 2.0e-4f)
            << "frame " << frame;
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

    // Above its corner the filter only scales the detector level, by its one-pole magnitude response.
    const auto a = std::exp (-2.0 * juce::MathConstants<double>::pi * 400.0 / rate);
    const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * 1000.0 / rate);
    const auto response = std::abs (a * (1.0 - z) / (1.0 - a * z));
    const auto levelDb = -6.0f + gainDb (response);

    band.detHpfHz = 400.0f;
    band.attack = 0.1f;
    band.release = 2000.0f;
    EXPECT_NEAR (steadyState (band, 1.0f, -6.0f).gainDb, BandCompressor::gainComputerDb (levelDb + 18.0f, 4.0f, 0.0f), 0.25f);
    EXPECT_LT (levelDb, -6.5f) << "the check should see the filter";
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

TEST (BandCompressor, RingKeepsStereoPairsAndWritesMonoTwice)
{
    BandSettings band;
    band.thresh = 0.0f; // nothing to compress: gain stays exactly 1
    auto comp = makeCompressor (band, 1.0f, 3);

    for (int n = 0; n < 10; ++n)
    {
        float x[] { 0.1f * (float) (n + 1), -0.05f * (float) (n + 1) };
        comp.processFrame (x, 2);
        EXPECT_EQ (x[0], n < 3 ? 0.0f : 0.1f * (float) (n - 2)) << "frame " << n;
        EXPECT_EQ (x[1], n < 3 ? 0.0f : -0.05f * (float) (n - 2)) << "frame " << n;
    }

    float mono[] { 0.7f, 123.0f };
    comp.processFrame (mono, 1);
    const auto written = (comp.ringPos + comp.ringFrames - 1) % comp.ringFrames;
    EXPECT_EQ (comp.lookaheadRing[(size_t) written * 2], 0.7f);
    EXPECT_EQ (comp.lookaheadRing[(size_t) written * 2 + 1], 0.7f);
    EXPECT_EQ (mono[0], 0.8f) << "the first half of the frame written three frames earlier";
    EXPECT_EQ (mono[1], 123.0f) << "a mono frame has one sample";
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

namespace
{
struct ChunkPathCase
{
    const char* name;
    BandSettings band;
    float detectorBlend = 1.0f;
    float detectorDrive = 0.0f;
    int version = 2;
    int lookahead = 0;
    int numChannels = 2;
};

BandSettings bandWith (float thresh, float ratio, float knee, bool upward, float makeup = 0.0f, float range = 60.0f,
                       float attack = 10.0f, float release = 120.0f, float detHpfHz = 0.0f)
{
    BandSettings band;
    band.thresh = thresh;
    band.ratio = ratio;
    band.knee = knee;
    band.upward = upward;
    band.makeup = makeup;
    band.range = range;
    band.attack = attack;
    band.release = release;
    band.detHpfHz = detHpfHz;
    return band;
}

const ChunkPathCase chunkPathCases[] {
    { "defaults", BandSettings {} },
    { "soft knee with makeup", bandWith (-24, 3, 12, false, 4) },
    { "RMS detector, high-pass", bandWith (-20, 6, 0, false, 0, 60, 5, 80, 200), 0.0f },
    { "half-way blend, instant attack and release", bandWith (-18, 4, 6, false, 0, 60, 0, 0), 0.5f },
    { "upward, range capped", bandWith (-20, 2, 4, true, 2, 40) },
    { "upward, range above 30", bandWith (-10, 8, 0, true, 0, 60) },
    { "driven detector", bandWith (-18, 4, 0, false), 1.0f, 2.5f },
    { "driven detector, version 1", bandWith (-18, 4, 0, false), 1.0f, 0.25f, 1 },
    { "range limits, ratio 1", bandWith (-40, 1, 0, false, 0, 6) },
    { "lookahead", bandWith (-18, 4, 0, false), 1.0f, 0.0f, 2, 240 },
    { "mono with lookahead", bandWith (-22, 5, 3, false, 1), 1.0f, 0.0f, 2, 17, 1 },
};
} // namespace

// The chunk path computes the gain curve for many samples at once with approximated logarithms; it
// must stay within 1e-5 of the frame-by-frame path on music-like material: bursts over a swelling tone.
TEST (BandCompressor, ChunkPathMatchesFrameByFrame)
{
    constexpr int length = 48000;
    const auto tone = sine (110.0, rate, length, 1.0f);
    const auto bursts = noise (length, 0.8f, 5);

    for (const auto& c : chunkPathCases)
    {
        Signal left ((size_t) length), right ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / rate;
            const auto swell = (float) (0.02 + 0.9 * std::pow (std::sin (t * 3.0), 2.0));
            const auto burst = (float) std::exp (-25.0 * std::fmod (t, 0.21));
            left[(size_t) i] = swell * tone[(size_t) i] + burst * bursts[(size_t) i];
            right[(size_t) i] = 0.7f * left[(size_t) i] - 0.2f * burst * bursts[(size_t) (length - 1 - i)];
        }

        auto chunked = makeCompressor (c.band, c.detectorBlend, c.lookahead, c.detectorDrive, c.version);
        auto framed = makeCompressor (c.band, c.detectorBlend, c.lookahead, c.detectorDrive, c.version);
        auto chunkedLeft = left, chunkedRight = right;
        float largestDifference = 0.0f, largestMeterDifference = 0.0f;
        int chunk = 0;

        // Chunk lengths that are not a multiple of the vector width or the internal slice.
        for (int start = 0; start < length; start += 1 + (chunk++ * 97) % 700)
        {
            const auto n = std::min (1 + (chunk * 97) % 700, length - start);
            float* channels[] { chunkedLeft.data() + start, chunkedRight.data() + start };
            const auto meter = chunked.process (channels, c.numChannels, n);

            float smallest = 0.0f, largest = 0.0f;

            for (int i = start; i < start + n; ++i)
            {
                float frame[2] { left[(size_t) i], c.numChannels > 1 ? right[(size_t) i] : 0.0f };
                const auto g = framed.processFrame (frame, c.numChannels);
                smallest = std::min (smallest, g);
                largest = std::max (largest, g);
                largestDifference = std::max (largestDifference, std::abs (frame[0] - chunkedLeft[(size_t) i]));

                if (c.numChannels > 1)
                    largestDifference = std::max (largestDifference, std::abs (frame[1] - chunkedRight[(size_t) i]));
            }

            const auto expectedMeter = c.band.upward ? largest : smallest;
            largestMeterDifference = std::max (largestMeterDifference, std::abs (meter - expectedMeter));
        }

        EXPECT_LT (largestDifference, 1.0e-5f) << c.name;
        EXPECT_LT (largestMeterDifference, 1.0e-3f) << c.name;

        if (c.numChannels == 1)
            EXPECT_EQ (chunkedRight, right) << c.name << ": a mono chunk leaves the second channel alone";
    }
}
