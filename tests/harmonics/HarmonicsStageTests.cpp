// The band saturation stage on its own: curve, oversampling, compensation, DC blocker, cross-fade, versions.
#include "processor/HarmonicsEngine.h"
#include "SignalTools.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace harmonics_test;

namespace
{
// One band's worth of the engine state the stage works on, driven chunk by chunk like the engine does.
struct BandRig
{
    explicit BandRig (double rate = 48000.0, int block = 512)
        : sampleRate (rate), blockSize (block)
    {
        driveRamp.reset (rate, 0.02);
        audibleRamp.reset (rate, 0.03);
        compGainRamp.reset (rate, 0.05);
        band.setSize (2, block);
        clean.setSize (2, block);
        audibleValues.resize ((size_t) block);
        compGainValues.resize ((size_t) block);
        dcCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * 5.0 / rate);

        for (auto* os : { &os2x, &os4x })
        {
            *os = std::make_unique<PolyphaseOversampler> (os == &os2x ? 1 : 2);
            (*os)->initProcessing (block);
        }
    }

    // Lets every ramp reach the targets of `choices` on silence, which leaves the filter states at rest.
    void settle (const EngineSettings& choices)
    {
        process (std::vector<float> ((size_t) sampleRate / 5, 0.0f), choices);
        runPerChunk.clear();
    }

    // Processes a mono signal (copied to `numChannels` channels) and returns channel 0.
    std::vector<float> process (const std::vector<float>& input, const EngineSettings& choices, int numChannels = 1)
    {
        std::vector<float> output (input.size());

        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, input.size() - start);

            for (int c = 0; c < numChannels; ++c)
                std::copy (input.begin() + (long) start, input.begin() + (long) start + n, band.getWritePointer (c));

            lastChunk = beginHarmonicsChunk (choices, n, dcCoefficient, driveRamp, audibleRamp, compGainRamp,
                                             audibleValues.data(), compGainValues.data());
            runPerChunk.push_back (lastChunk.run);

            if (lastChunk.run)
            {
                auto* os = lastChunk.oversample ? (lastChunk.fourTimes ? os4x.get() : os2x.get()) : nullptr;
                processBandHarmonics (band, numChannels, n, clean, os, lastChunk, dcX1, dcY1,
                                      audibleValues.data(), compGainValues.data());
            }

            std::copy (band.getReadPointer (0), band.getReadPointer (0) + n, output.begin() + (long) start);
        }

        return output;
    }

    double sampleRate;
    int blockSize;
    juce::SmoothedValue<float> driveRamp, audibleRamp, compGainRamp;
    juce::AudioBuffer<float> band, clean;
    std::unique_ptr<PolyphaseOversampler> os2x, os4x;
    std::vector<float> audibleValues, compGainValues;
    float dcX1[2] {}, dcY1[2] {};
    float dcCoefficient = 0.995f;
    HarmonicsChunk lastChunk;
    std::vector<bool> runPerChunk;
};

EngineSettings audible (float drive, int oversampling = 0, int dspVersion = 2)
{
    EngineSettings choices;
    choices.harmIn = drive;
    choices.harmInMode = 1;
    choices.harmOs = oversampling;
    choices.harmComp = false;
    choices.dspVersion = dspVersion;
    return choices;
}

// Energy of everything except the fundamental's bin and the bins next to DC, relative to the fundamental.
double spuriousDb (const std::vector<double>& spectrum, int fundamentalBin)
{
    double spurious = 0.0;

    for (int bin = 3; bin < (int) spectrum.size(); ++bin)
        if (bin != fundamentalBin)
            spurious += spectrum[(size_t) bin] * spectrum[(size_t) bin];

    return toDb (std::sqrt (spurious) / spectrum[(size_t) fundamentalBin]);
}
} // namespace

TEST (SaturationCurve, FastTanhMatchesTanh)
{
    double worst = 0.0;

    for (double x = -20.0; x <= 20.0; x += 1.0e-4)
        worst = std::max (worst, std::abs ((double) fastTanh ((float) x) - std::tanh ((double) (float) x)));

    EXPECT_LT (worst, 1.0e-6);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (-0.25f), -fastTanh (0.25f));
    EXPECT_NEAR (fastTanh (std::numeric_limits<float>::infinity()), 1.0f, 1.0e-6f);
    EXPECT_NEAR (fastTanh (-std::numeric_limits<float>::infinity()), -1.0f, 1.0e-6f);
}

TEST (SaturationCurve, AmountDependsOnDriveAndVersion)
{
    struct Case { int version; float drive; float x; float expected; const char* what; };
    const auto full = [] (float drive, float x) { return std::tanh ((1.0f + 5.0f * drive) * x) / std::tanh (1.0f + 5.0f * drive); };

    const Case cases[] = {
        { 2, 0.0f, 0.3f, 0.3f, "v2 at zero drive is the identity" },
        { 2, 0.0f, -1.7f, -1.7f, "v2 at zero drive is the identity for loud samples too" },
        { 2, 0.05f, 0.3f, 0.3f + 0.5f * (full (0.05f, 0.3f) - 0.3f), "v2 is half blended at drive 0.05" },
        { 2, 0.1f, 0.3f, full (0.1f, 0.3f), "v2 is the full curve from drive 0.1" },
        { 1, 0.001f, 0.01f, std::tanh (1.005f * 0.01f) / std::tanh (1.005f), "v1 applies the full curve at once" },
        { 1, 0.0f, 0.01f, std::tanh (0.01f) / std::tanh (1.0f), "v1 lifts quiet samples by 1 / tanh(1)" },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (SaturationCurve::forDrive (c.drive, c.version).apply (c.x), c.expected, 1.0e-6f) << c.what;
}

TEST (ChunkSetUp, FlagsFollowModeOversamplingLatencyAndVersion)
{
    struct Case { int mode; int os; bool lowLatency; int version; float drive; bool run; bool oversample; bool fourTimes; };
    const Case cases[] = {
        { 1, 0, false, 2, 0.5f, true, false, true },
        { 1, 1, false, 2, 0.5f, true, true, false },
        { 1, 2, false, 2, 0.5f, true, true, true },
        { 1, 2, true, 2, 0.5f, true, false, true },   // Low Latency wins over 4x
        { 1, 1, true, 2, 0.5f, true, false, false },
        { 0, 2, false, 2, 0.5f, false, false, true }, // Detector Only never touches the audio once settled
        { 1, 2, false, 2, 0.0f, true, true, true },   // v2 always active
        { 1, 2, false, 1, 0.0f, false, false, true }, // v1 inactive without drive
        { 1, 2, false, 1, 0.5f, true, true, true },
    };

    for (const auto& c : cases)
    {
        BandRig rig;
        auto choices = audible (c.drive, c.os, c.version);
        choices.harmInMode = c.mode;
        choices.lowLatency = c.lowLatency;
        rig.settle (choices);
        rig.process (std::vector<float> (512, 0.0f), choices);

        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " os " << c.os << " lowLatency " << c.lowLatency
                                         << " version " << c.version << " drive " << c.drive);
        EXPECT_EQ (rig.lastChunk.run, c.run);
        EXPECT_EQ (rig.lastChunk.oversample, c.oversample);

        if (c.oversample)
        {
            EXPECT_EQ (rig.lastChunk.fourTimes, c.fourTimes);
        }
    }
}

TEST (BandHarmonics, OddHarmonicsAtTheLevelOfTheCurve)
{
    // Small-signal tanh: the third harmonic sits (g A)^2 / 12 below the fundamental, the fifth (g A)^4 / 120,
    // and a symmetric curve adds no even harmonics.
    const double rate = 48000.0;
    const int bin = 341;
    const float amplitude = 0.05f;
    const float drive = 1.0f;
    const double ga = (1.0 + 5.0 * drive) * amplitude;

    BandRig rig (rate);
    rig.settle (audible (drive));
    const auto out = rig.process (makeSine (2 * fftSize, binFrequency (bin, rate), rate, amplitude), audible (drive));
    const auto spectrum = magnitudeSpectrum (out, fftSize);

    const auto h1 = spectrum[(size_t) bin];
    EXPECT_NEAR (toDb (spectrum[(size_t) (3 * bin)] / h1), toDb (ga * ga / 12.0), 0.3);
    EXPECT_NEAR (toDb (spectrum[(size_t) (5 * bin)] / h1), toDb (std::pow (ga, 4.0) / 120.0), 1.0);
    EXPECT_LT (toDb (spectrum[(size_t) (2 * bin)] / h1), -100.0);
    EXPECT_LT (toDb (spectrum[(size_t) (4 * bin)] / h1), -100.0);

    // The fundamental: (g A - (g A)^3 / 4) / tanh(g).
    const auto expectedH1 = (ga - ga * ga * ga / 4.0) / std::tanh (1.0 + 5.0 * drive);
    EXPECT_NEAR (toDb (h1 / expectedH1), 0.0, 0.05);
}

TEST (BandHarmonics, CompensationTakesSixDecibelsPerUnitOfDrive)
{
    const double rate = 48000.0;
    const int bin = 341;
    const auto input = makeSine (2 * fftSize, binFrequency (bin, rate), rate, 0.05f);

    for (const float drive : { 0.5f, 1.0f })
    {
        auto withComp = audible (drive);
        withComp.harmComp = true;

        BandRig plain (rate), compensated (rate);
        plain.settle (audible (drive));
        compensated.settle (withComp);
        const auto a = magnitudeSpectrum (plain.process (input, audible (drive)), fftSize);
        const auto b = magnitudeSpectrum (compensated.process (input, withComp), fftSize);

        EXPECT_NEAR (toDb (b[(size_t) bin] / a[(size_t) bin]), -6.0 * drive, 0.01) << "drive " << drive;
        EXPECT_NEAR (toDb (b[(size_t) (3 * bin)] / a[(size_t) (3 * bin)]), -6.0 * drive, 0.01) << "drive " << drive;
    }
}

TEST (BandHarmonics, CompensationRampsOverFiftyMilliseconds)
{
    BandRig rig (48000.0, 1200); // 25 ms chunks
    auto choices = audible (1.0f);
    choices.harmComp = true;
    rig.settle (audible (1.0f)); // compensation off: gain 1

    rig.process (std::vector<float> (1200, 0.0f), choices);
    EXPECT_NEAR (rig.compGainValues[1199], 1.0f - 0.5f * (1.0f - 0.5012f), 0.001f) << "half way after 25 ms";

    for (int i = 1; i < 1200; ++i)
        EXPECT_LT (rig.compGainValues[(size_t) i], rig.compGainValues[(size_t) i - 1]);

    rig.process (std::vector<float> (1200, 0.0f), choices);
    EXPECT_NEAR (rig.compGainValues[1199], 0.5012f, 0.0001f) << "-6 dB after 50 ms";
}

TEST (BandHarmonics, OversamplingLowersAliasing)
{
    // A loud 15 kHz sine: its third harmonic (45 kHz) folds to 3 kHz at the base rate; oversampled,
    // it is generated above the base band and filtered out before coming back down.
    const double rate = 48000.0;
    const int bin = 5120;
    const auto input = makeSine (3 * fftSize, binFrequency (bin, rate), rate, 0.5f);

    double spurious[3] {};

    for (int os = 0; os < 3; ++os)
    {
        BandRig rig (rate);
        rig.settle (audible (1.0f, os));
        const auto out = rig.process (input, audible (1.0f, os));
        spurious[os] = spuriousDb (magnitudeSpectrum (out, 2 * fftSize), bin);
    }

    // Measured: about -12 dB at 1x, -21 dB at 2x (the fifth harmonic still folds), -57 dB at 4x.
    EXPECT_GT (spurious[0], -20.0) << "the base-rate curve should alias heavily";
    EXPECT_LT (spurious[1], spurious[0] - 6.0);
    EXPECT_LT (spurious[2], spurious[1] - 20.0);
    EXPECT_LT (spurious[2], spurious[0] - 30.0);
}

TEST (BandHarmonics, ZeroDriveInVersionTwoOnlyRemovesDc)
{
    // Reference: a first-order 5 Hz DC blocker on the input, nothing else.
    const double rate = 48000.0;
    const auto input = makeSine (24000, 997.0, rate, 0.4f, 0.25f);

    EngineSettings choices = audible (0.0f);
    choices.harmComp = true;
    BandRig rig (rate);
    rig.settle (choices);
    const auto out = rig.process (input, choices);

    for (auto gain : rig.compGainValues)
        ASSERT_EQ (gain, 1.0f);

    const auto k = (float) std::exp (-juce::MathConstants<double>::twoPi * 5.0 / rate);
    float x1 = 0.0f, y1 = 0.0f;

    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto y = input[i] - x1 + k * y1;
        x1 = input[i];
        y1 = y;
        ASSERT_NEAR (out[i], y, 1.0e-5f) << "sample " << i;
    }

    EXPECT_NEAR (std::accumulate (out.end() - 4800, out.end(), 0.0) / 4800.0, 0.0, 0.002) << "DC removed";
}

TEST (BandHarmonics, ModeSwitchCrossFadesWithoutClicks)
{
    // A low sine, loud enough that the saturated and clean bands differ a lot.
    const double rate = 48000.0;
    const auto input = makeSine (48000, 110.0, rate, 0.8f);
    auto detectorOnly = audible (1.0f);
    detectorOnly.harmInMode = 0;

    BandRig rig (rate);
    rig.settle (detectorOnly);

    std::vector<float> out;
    std::vector<bool> run;
    const auto segment = [&] (int from, int to, const EngineSettings& choices)
    {
        const auto part = rig.process ({ input.begin() + from, input.begin() + to }, choices);
        out.insert (out.end(), part.begin(), part.end());
    };

    segment (0, 12288, detectorOnly);
    segment (12288, 24576, audible (1.0f));
    const auto runBeforeBack = rig.runPerChunk.size();
    segment (24576, 48000, detectorOnly);

    // Settled Detector Only leaves the band exactly as it came.
    for (int i = 0; i < 12288; ++i)
        ASSERT_EQ (out[(size_t) i], input[(size_t) i]);

    for (int i = 45000; i < 48000; ++i)
        ASSERT_EQ (out[(size_t) i], input[(size_t) i]);

    // Going back keeps saturating for the 30 ms fade (1440 samples: three 512-sample chunks), then stops.
    const std::vector<bool> runAfterSwitch (rig.runPerChunk.begin() + (long) runBeforeBack,
                                            rig.runPerChunk.begin() + (long) runBeforeBack + 5);
    EXPECT_EQ (runAfterSwitch, (std::vector<bool> { true, true, true, false, false }));

    // No step at either switch beyond what the signal and the DC blocker's settling make in steady state.
    const auto steadyStep = std::max (largestStep (out, 1, 12288), largestStep (out, 20000, 24576));
    EXPECT_LT (largestStep (out, 12288 - 10, 12288 + 2000), steadyStep * 1.1f);
    EXPECT_LT (largestStep (out, 24576 - 10, 24576 + 2000), steadyStep * 1.1f);
}

TEST (BandHarmonics, VersionsDifferWhereExpected)
{
    const double rate = 48000.0;

    // Inactive vs always active: at drive 0 a version 1 band is left untouched, DC included.
    {
        const auto input = makeSine (9600, 997.0, rate, 0.3f, 0.2f);
        BandRig v1 (rate), v2 (rate);
        v1.settle (audible (0.0f, 0, 1));
        v2.settle (audible (0.0f, 0, 2));
        const auto out1 = v1.process (input, audible (0.0f, 0, 1));
        const auto out2 = v2.process (input, audible (0.0f, 0, 2));
        EXPECT_EQ (out1, input);
        EXPECT_LT (std::abs (std::accumulate (out2.end() - 4800, out2.end(), 0.0) / 4800.0), 0.01);
    }

    // A tiny drive: the full curve in version 1 (quiet audio lifted by 1 / tanh(1.005)), nearly nothing in version 2.
    {
        const auto input = makeSine (2 * fftSize, binFrequency (341, rate), rate, 0.01f);
        BandRig v1 (rate), v2 (rate);
        v1.settle (audible (0.001f, 0, 1));
        v2.settle (audible (0.001f, 0, 2));
        const auto gain1 = magnitudeSpectrum (v1.process (input, audible (0.001f, 0, 1)), fftSize)[341] / 0.01;
        const auto gain2 = magnitudeSpectrum (v2.process (input, audible (0.001f, 0, 2)), fftSize)[341] / 0.01;
        EXPECT_NEAR (toDb (gain1), toDb (1.005 / std::tanh (1.005)), 0.03);
        EXPECT_LT (std::abs (toDb (gain2)), 0.05);
    }

    // DC blocker: 0.995 at every rate in version 1 (time constant 200 samples), 5 Hz in version 2.
    for (const double r : { 48000.0, 96000.0 })
    {
        for (const int version : { 1, 2 })
        {
            BandRig rig (r);
            rig.settle (audible (0.2f, 0, version));
            const auto out = rig.process (std::vector<float> ((size_t) r / 2, 0.01f), audible (0.2f, 0, version));
            const auto threshold = out[0] / std::exp (1.0f);
            const auto fallen = (int) std::distance (out.begin(), std::find_if (out.begin(), out.end(),
                                                                               [=] (float y) { return y < threshold; }));
            const auto expected = version == 1 ? 1.0 / -std::log (0.995) : r / (juce::MathConstants<double>::twoPi * 5.0);
            EXPECT_NEAR (fallen, expected, 2.0) << "version " << version << " at " << r << " Hz";
        }
    }

    // Audible with 4x and drive 0: version 2 goes through the oversampler (delayed), version 1 does not.
    {
        std::vector<float> impulse (4096, 0.0f);
        impulse[100] = 0.5f;
        BandRig v1 (rate), v2 (rate);
        v1.settle (audible (0.0f, 2, 1));
        v2.settle (audible (0.0f, 2, 2));
        const auto out1 = v1.process (impulse, audible (0.0f, 2, 1));
        const auto out2 = v2.process (impulse, audible (0.0f, 2, 2));
        const auto peak = [] (const std::vector<float>& s)
        { return (int) std::distance (s.begin(), std::max_element (s.begin(), s.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })); };

        EXPECT_EQ (out1, impulse);
        EXPECT_GT (peak (out2), 100);
        EXPECT_NEAR (peak (out2) - 100, v2.os4x->getLatencyInSamples(), 2.0);
    }
}

TEST (BandHarmonics, StereoChannelsKeepTheirOwnState)
{
    // The same signal on both channels gives the same output on both, through the oversampler and DC blocker.
    const double rate = 48000.0;
    const auto input = makeSine (4096, 3000.0, rate, 0.7f, 0.1f);
    BandRig rig (rate);
    rig.settle (audible (0.7f, 2));
    rig.process (input, audible (0.7f, 2), 2);

    for (int i = 0; i < rig.band.getNumSamples(); ++i)
        ASSERT_EQ (rig.band.getSample (0, i), rig.band.getSample (1, i));

    EXPECT_EQ (rig.dcX1[0], rig.dcX1[1]);
    EXPECT_EQ (rig.dcY1[0], rig.dcY1[1]);
}
