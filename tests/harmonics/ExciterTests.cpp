// The output exciter on its own: bypass when off, added harmonics, loudness hold, failure recovery.
#include "processor/HarmonicsEngine.h"
#include "SignalTools.h"

#include <gtest/gtest.h>

#include <complex>

using namespace harmonics_test;

namespace
{
struct ExciterRig
{
    explicit ExciterRig (double rate = 48000.0, int block = 512)
        : sampleRate (rate), blockSize (block)
    {
        ramp.reset (rate, 0.05);
        autoGain.prepare (rate);
        sum.setSize (2, block);
    }

    std::vector<float> process (const std::vector<float>& input, float harmOut, int numChannels = 2)
    {
        std::vector<float> output (input.size());

        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, input.size() - start);

            for (int c = 0; c < numChannels; ++c)
                std::copy (input.begin() + (long) start, input.begin() + (long) start + n, sum.getWritePointer (c));

            processOutputExciter (sum, numChannels, n, harmOut, sampleRate, ramp, lowpass, autoGain);
            std::copy (sum.getReadPointer (0), sum.getReadPointer (0) + n, output.begin() + (long) start);
        }

        return output;
    }

    double sampleRate;
    int blockSize;
    juce::SmoothedValue<float> ramp;
    juce::AudioBuffer<float> sum;
    float lowpass[2] {};
    ExciterAutoGain autoGain;
};
} // namespace

TEST (OutputExciter, OffLeavesTheSumUntouchedAndAdvancesItsRamp)
{
    ExciterRig rig;
    const auto input = makeSine (4800, 440.0, 48000.0, 0.9f);
    EXPECT_EQ (rig.process (input, 0.0f), input);
    EXPECT_EQ (rig.autoGain.getGain(), 1.0f);

    // Fading out: it keeps working until the ramp is down and the auto-gain back at 1, then lets the
    // audio through bit for bit.
    rig.process (input, 1.0f);
    const auto fading = rig.process (std::vector<float> (input.begin(), input.begin() + 512), 0.0f);
    EXPECT_NE (fading, std::vector<float> (input.begin(), input.begin() + 512));
    rig.process (makeSine (48000, 440.0, 48000.0, 0.9f), 0.0f);
    EXPECT_EQ (rig.ramp.getCurrentValue(), 0.0f);
    EXPECT_EQ (rig.autoGain.getGain(), 1.0f);
    EXPECT_EQ (rig.process (input, 0.0f), input);

    // Silence moves nothing.
    rig.process (std::vector<float> (5120, 0.0f), 0.0f);
    EXPECT_EQ (rig.autoGain.getGain(), 1.0f);
}

TEST (OutputExciter, SwitchingOffAndOnAgainMovesTheLevelWithoutAStep)
{
    // A quiet sine is lifted a lot by the curve, so the auto-gain sits at its -6 dB limit. Once the
    // amount has faded out the sum gets only the auto-gain, which must glide back to 1 rather than
    // return in one step when the exciter stops.
    const double rate = 48000.0;
    const int fade = 2400; // 50 ms
    const auto input = makeSine (48000, 500.0, rate, 0.25f);
    ExciterRig rig (rate);
    rig.process (input, 1.0f);
    ASSERT_NEAR (rig.autoGain.getGain(), 0.5012f, 1.0e-4f);

    const auto off = rig.process (input, 0.0f);
    float previousGain = -1.0f, largestGainStep = 0.0f;

    for (int i = fade; i < (int) input.size(); ++i)
    {
        if (std::abs (input[(size_t) i]) < 0.1f)
            continue;

        const auto gain = off[(size_t) i] / input[(size_t) i];

        if (previousGain >= 0.0f)
            largestGainStep = std::max (largestGainStep, std::abs (gain - previousGain));

        previousGain = gain;
    }

    EXPECT_LT (largestGainStep, 0.005f);
    EXPECT_EQ (rig.autoGain.getGain(), 1.0f);
    EXPECT_EQ (std::vector<float> (off.end() - 4800, off.end()), std::vector<float> (input.end() - 4800, input.end()));

    // Switched on again it starts from unity, not from the gain it had before.
    const auto on = rig.process (input, 1.0f);

    for (int i = 1; i < 64; ++i)
        EXPECT_NEAR (on[(size_t) i], input[(size_t) i], 0.01f * 0.25f) << "sample " << i;
}

TEST (OutputExciter, FullAmountOnFullScaleAudioHoldsTheLoudness)
{
    // Amount 1: drive 13 and a 2 kHz low-pass on what the curve adds; the auto-gain settles where the
    // output RMS equals the input RMS.
    const double rate = 48000.0;
    const int bin = 171; // about 500 Hz: third and fifth harmonics below the low-pass cutoff
    const auto input = makeSine (6 * fftSize, binFrequency (bin, rate), rate, 1.0f);

    ExciterRig rig (rate);
    const auto out = rig.process (input, 1.0f);
    const auto tail = (int) input.size() - fftSize;

    EXPECT_NEAR (toDb (rms (out.data() + tail, fftSize) / rms (input.data() + tail, fftSize)), 0.0, 0.05);
    EXPECT_GE (rig.autoGain.getGain(), 0.5012f);
    EXPECT_LE (rig.autoGain.getGain(), 1.9953f);
    EXPECT_LT (rig.autoGain.getGain(), 0.9f) << "the added harmonics make the sum louder, so the gain comes down";

    const auto spectrum = magnitudeSpectrum (out, tail);
    EXPECT_GT (toDb (spectrum[(size_t) (3 * bin)] / spectrum[(size_t) bin]), -20.0);
    EXPECT_LT (toDb (spectrum[(size_t) (2 * bin)] / spectrum[(size_t) bin]), -100.0);
}

TEST (OutputExciter, AddedHarmonicsAreLowPassedAtACutoffThatFallsWithTheAmount)
{
    // The curve's third harmonic has the same size at any frequency, so what reaches the output (before the
    // auto-gain) at 1.5 kHz and at 15 kHz shows the one-pole low-pass, whose cutoff is 18000 - 16000 h^2 Hz.
    const double rate = 48000.0;
    const int bins[2] { 171, 1707 };

    const auto onePole = [rate] (double cutoff, double frequency)
    {
        const auto a = std::exp (-juce::MathConstants<double>::twoPi * cutoff / rate);
        return std::abs ((1.0 - a) / (1.0 - a * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate)));
    };

    struct Case { float amount; double cutoff; };

    for (const auto& c : { Case { 1.0f, 2000.0 }, Case { 0.5f, 14000.0 }, Case { 0.25f, 17000.0 } })
    {
        double thirdDb[2] {};

        for (int i = 0; i < 2; ++i)
        {
            ExciterRig rig (rate);
            const auto out = rig.process (makeSine (4 * fftSize, binFrequency (bins[i], rate), rate, 0.5f), c.amount);
            const auto spectrum = magnitudeSpectrum (out, 3 * fftSize);
            thirdDb[i] = toDb (spectrum[(size_t) (3 * bins[i])] / rig.autoGain.getGain());
        }

        const auto expected = toDb (onePole (c.cutoff, binFrequency (3 * bins[1], rate))
                                    / onePole (c.cutoff, binFrequency (3 * bins[0], rate)));
        EXPECT_NEAR (thirdDb[1] - thirdDb[0], expected, 0.3) << "amount " << c.amount;

        // Its level: the amount times the low-passed third harmonic of tanh(d x) / tanh(d) - x, d = 12 h^2 + 1.
        const auto d = 12.0 * c.amount * c.amount + 1.0;
        double third = 0.0;

        for (int k = 0; k < 4096; ++k)
        {
            const auto theta = juce::MathConstants<double>::twoPi * k / 4096.0;
            const auto x = 0.5 * std::sin (theta);
            third += (std::tanh (d * x) / std::tanh (d) - x) * std::sin (3.0 * theta) * 2.0 / 4096.0;
        }

        const auto expectedLevel = c.amount * std::abs (third) * onePole (c.cutoff, binFrequency (3 * bins[0], rate));
        EXPECT_NEAR (thirdDb[0], toDb (expectedLevel), 0.2) << "amount " << c.amount;
    }
}

TEST (OutputExciter, AutoGainGlidesAFifthPer512SamplesAt48kHzWithinItsLimitsAndIgnoresSilence)
{
    // A constant ratio of levels (the full amount on a full-scale sine) makes the glide a plain
    // exponential: 512 samples at 48 kHz, or 1024 at 96 kHz, take a fifth of the way to the target.
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto span = (int) (512 * rate / 48000.0);
        ExciterRig rig (rate, span);
        rig.ramp.setCurrentAndTargetValue (1.0f);
        const auto loud = makeSine (200 * span, 1000.0 * rate / 48000.0, rate, 1.0f);
        rig.process (loud, 1.0f);
        const auto settled = rig.autoGain.getGain();
        ASSERT_LT (settled, 0.9f);
        ASSERT_GE (settled, 0.5012f);

        rig.autoGain.setGain (1.0f);
        rig.process (std::vector<float> (loud.begin(), loud.begin() + span), 1.0f);
        EXPECT_NEAR ((1.0f - rig.autoGain.getGain()) / (1.0f - settled), 0.2f, 0.01f);
    }

    // A quiet sine is lifted far more than 6 dB by the curve: the gain stops at its lower limit.
    ExciterRig quiet;
    quiet.ramp.setCurrentAndTargetValue (1.0f);
    quiet.process (makeSine (48000, 500.0, 48000.0, 0.05f), 1.0f);
    EXPECT_NEAR (quiet.autoGain.getGain(), 0.5012f, 1.0e-4f);

    // Once the low-pass tail has died away, silence changes nothing.
    ExciterRig rig;
    rig.ramp.setCurrentAndTargetValue (1.0f);
    rig.process (makeSine (512, 1000.0, 48000.0, 1.0f), 1.0f);
    rig.process (std::vector<float> (48000, 0.0f), 1.0f);
    const auto afterTail = rig.autoGain.getGain();
    rig.process (std::vector<float> (5120, 0.0f), 1.0f);
    EXPECT_EQ (rig.autoGain.getGain(), afterTail) << "silence leaves the auto-gain alone";
    EXPECT_LT (afterTail, 1.0f);
}

TEST (OutputExciter, AboveFullScaleTheAutoGainLiftsUpToSixDecibels)
{
    // Band makeup can push the sum past full scale. There the curve flattens the peaks, so the output
    // is quieter than the input and the auto-gain lifts it back: fully while the lift stays within
    // +6 dB, and no further beyond that.
    const double rate = 48000.0;
    const int bin = 171; // about 500 Hz

    struct Case
    {
        float amplitude;
        bool withinTheLimit;
    };

    for (const auto [amplitude, withinTheLimit] : { Case { 2.0f, true }, Case { 40.0f, false } })
    {
        SCOPED_TRACE (testing::Message() << "amplitude " << amplitude);
        const auto input = makeSine (8 * fftSize, binFrequency (bin, rate), rate, amplitude);
        ExciterRig rig (rate);
        rig.ramp.setCurrentAndTargetValue (1.0f);
        const auto out = rig.process (input, 1.0f);
        const auto tail = (int) input.size() - fftSize;
        const auto gain = rig.autoGain.getGain();

        if (withinTheLimit)
        {
            EXPECT_GT (gain, 1.1f);
            EXPECT_LT (gain, 1.9f);
            EXPECT_NEAR (toDb (rms (out.data() + tail, fftSize) / rms (input.data() + tail, fftSize)), 0.0, 0.05);
        }
        else
        {
            EXPECT_NEAR (toDb (gain), 6.0, 0.01);
        }
    }
}

TEST (OutputExciter, SoundsTheSameAtEveryBlockSize)
{
    // A programme with a loud burst moves the auto-gain a long way and back.
    const double rate = 44100.0;
    auto input = makeSine (3 * 44100, 700.0, rate, 0.1f);

    for (size_t i = 30000; i < 50000; ++i)
        input[i] *= 9.0f;

    const auto runWith = [&] (int blockSize)
    {
        ExciterRig rig (rate, blockSize);
        rig.ramp.setCurrentAndTargetValue (1.0f);
        return rig.process (input, 1.0f);
    };

    const auto reference = runWith (512);

    for (const int blockSize : { 1, 32, 333, 4096 })
        EXPECT_EQ (runWith (blockSize), reference) << "blocks of " << blockSize;
}

TEST (OutputExciter, AtChunksOf512AutoGainAnswersALevelStepAsTheChunkRuleDid)
{
    // The rule the glide stands for: the gain fixed through each 512-sample chunk, then moved a fifth of
    // the way toward sqrt(Ein / Eout) of that chunk. Amount 1, so the exciter's own part is steady.
    const auto chunkRule = [] (const std::vector<float>& input)
    {
        const auto a = std::exp (-juce::MathConstants<float>::twoPi * 2000.0f / 48000.0f);
        const auto inverseNorm = 1.0f / fastTanh (13.0f);
        std::vector<float> out (input.size());
        float lowpass = 0.0f, gain = 1.0f;

        for (size_t start = 0; start < input.size(); start += 512)
        {
            double energyIn = 0.0, energyOut = 0.0;

            for (auto i = start; i < start + 512; ++i)
            {
                const auto x = input[i];
                const auto e = fastTanh (13.0f * x) * inverseNorm - x;
                lowpass = (lowpass - e) * a + e;
                const auto y = x + lowpass;
                out[i] = y * gain;
                energyIn += (double) x * x;
                energyOut += (double) y * y;
            }

            gain += 0.2f * (juce::jlimit (0.5012f, 1.9953f, (float) std::sqrt (energyIn / energyOut)) - gain);
        }

        return out;
    };

    // Quiet, loud, quiet: the gain travels from its lower limit up and back down.
    auto input = makeSine (512 * 300, 1000.0, 48000.0, 0.02f);

    for (size_t i = 512 * 100; i < 512 * 200; ++i)
        input[i] *= 45.0f;

    ExciterRig rig;
    rig.ramp.setCurrentAndTargetValue (1.0f);
    const auto glided = rig.process (input, 1.0f);
    const auto chunked = chunkRule (input);
    double largest = 0.0;

    for (int chunk = 0; chunk < 300; ++chunk)
    {
        const auto at = chunk * 512;
        largest = std::max (largest, std::abs (toDb (rms (glided.data() + at, 512) / rms (chunked.data() + at, 512))));
    }

    EXPECT_LT (largest, 1.0);
    RecordProperty ("largestDifferenceDb", std::to_string (largest));
    EXPECT_GT (toDb (rms (glided.data() + 512 * 199, 512) / rms (glided.data() + 512 * 101, 512)), 2.0)
        << "the gain really moved";
}

TEST (OutputExciter, RecoversFromANonFiniteSum)
{
    ExciterRig rig;
    rig.ramp.setCurrentAndTargetValue (1.0f);
    auto input = makeSine (512, 1000.0, 48000.0, 0.5f);
    input[100] = std::numeric_limits<float>::infinity();

    const auto bad = rig.process (input, 1.0f);
    EXPECT_EQ (bad[100], 0.0f) << "a non-finite output becomes silence";

    const auto good = rig.process (makeSine (2048, 1000.0, 48000.0, 0.5f), 1.0f);

    for (auto y : good)
        ASSERT_TRUE (std::isfinite (y));

    EXPECT_GT (rms (good.data() + 1024, 1024), 0.2);
    EXPECT_TRUE (std::isfinite (rig.autoGain.getGain()));
}

TEST (OutputExciter, MonoTouchesOnlyTheFirstChannel)
{
    ExciterRig rig;
    rig.sum.clear();
    rig.sum.setSample (1, 7, 0.25f);
    rig.process (makeSine (512, 1000.0, 48000.0, 0.5f), 1.0f, 1);

    EXPECT_EQ (rig.lowpass[1], 0.0f);
    EXPECT_EQ (rig.sum.getSample (1, 7), 0.25f);
}
