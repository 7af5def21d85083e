// DspEngine as a black box: latency, timing of every path, cleanup of bad input, chunking, reset,
// solo/mute, meters and recovery from overload.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;

struct LatencyCase
{
    const char* name;
    float lookaheadMs;
    int harmInMode, harmOs;
    bool lowLatency;
    int expectedLookahead; // samples; the oversampler part is added from the engine
    int oversampling;      // 0 none, 1 = 2x, 2 = 4x counted
};

const LatencyCase latencyCases[] {
    { "nothing", 0.0f, 0, 0, false, 0, 0 },
    { "5 ms lookahead", 5.0f, 0, 0, false, 240, 0 },
    { "2.5 ms lookahead", 2.5f, 0, 0, false, 120, 0 },
    { "lookahead limited to 10 ms", 15.0f, 0, 0, false, 480, 0 },
    { "audible 4x", 0.0f, 1, 2, false, 0, 2 },
    { "audible 2x with lookahead", 5.0f, 1, 1, false, 240, 1 },
    { "audible 4x in low latency", 0.0f, 1, 2, true, 0, 0 },
    { "detector-only 4x", 0.0f, 0, 2, false, 0, 0 },
};

EngineSettings latencySettings (const LatencyCase& c)
{
    auto settings = idleSettings();
    settings.lookaheadMs = c.lookaheadMs;
    settings.harmInMode = c.harmInMode;
    settings.harmOs = c.harmOs;
    settings.lowLatency = c.lowLatency;
    return settings;
}

int peakIndex (const Signal& s)
{
    return (int) std::distance (s.begin(), std::max_element (s.begin(), s.end(), [] (float a, float b)
                                                             { return std::abs (a) < std::abs (b); }));
}

// Magnitude of one frequency in a signal, relative to a full-scale sine.
double toneLevel (const Signal& s, double frequency, size_t from, size_t to)
{
    double re = 0.0, im = 0.0;

    for (auto i = from; i < to; ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate;
        re += s[i] * std::cos (phase);
        im += s[i] * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}
} // namespace

TEST (DspEngine, ReportedLatencyIsTheDelayOfTheDryAndBypassedPaths)
{
    for (const auto& c : latencyCases)
    {
        DspEngine engine;
        engine.prepare (rate, 512);
        auto settings = latencySettings (c);
        const auto expected = c.expectedLookahead + (c.oversampling == 0 ? 0 : engine.getOversamplerLatency (c.oversampling));

        ASSERT_EQ (engine.getLatencySamples (settings), expected) << c.name;

        settle (engine, settings);
        EXPECT_EQ (engine.latencySamples.load(), expected) << c.name;

        // Mix 0: the output is the input delayed by exactly the reported latency.
        settings.mix = 0.0f;
        settle (engine, settings);
        const auto dry = render (engine, settings, impulse (4096, 1000, 0.5f), 512);
        EXPECT_EQ (peakIndex (dry[0]), 1000 + expected) << c.name;
        EXPECT_EQ (dry[0][(size_t) (1000 + expected)], 0.5f) << c.name;
        EXPECT_FLOAT_EQ (rms (dry[0], 0, 4096), 0.5f / 64.0f) << c.name << ": nothing but the impulse";

        // The bypassed path keeps the same delay.
        juce::AudioBuffer<float> bypassed (2, 4096);
        bypassed.clear();
        bypassed.setSample (0, 1000, 0.5f);
        bypassed.setSample (1, 1000, 0.5f);
        engine.processBypassed (bypassed);
        EXPECT_EQ (bypassed.getSample (0, 1000 + expected), 0.5f) << c.name;
        EXPECT_EQ (bypassed.getSample (1, 1000 + expected), 0.5f) << c.name;
        EXPECT_FLOAT_EQ (bypassed.getRMSLevel (0, 0, 4096), 0.5f / 64.0f) << c.name;
    }
}

TEST (DspEngine, LookaheadShiftsTheProcessedSignalByExactlyItsLatency)
{
    // Quiet noise compresses nowhere, so only the timing differs; bands that are off keep aligned.
    const auto in = noise (8192, 0.01f);

    for (const bool someBandsOff : { false, true })
    {
        auto settings = idleSettings();

        if (someBandsOff)
            settings.bands[1].on = settings.bands[4].on = false;

        DspEngine plain, ahead;
        plain.prepare (rate, 512);
        ahead.prepare (rate, 512);
        settle (plain, settings);
        settings.lookaheadMs = 5.0f;
        settle (ahead, settings);

        const auto latency = ahead.getLatencySamples (settings);
        ASSERT_EQ (latency, 240);

        settings.lookaheadMs = 0.0f;
        const auto reference = render (plain, settings, in, 512);
        settings.lookaheadMs = 5.0f;
        const auto delayed = render (ahead, settings, in, 512);

        for (size_t i = 0; i < in.size(); ++i)
        {
            const auto expected = i < (size_t) latency ? 0.0f : reference[0][i - (size_t) latency];
            ASSERT_EQ (delayed[0][i], expected) << "sample " << i << (someBandsOff ? ", bands off" : "");
        }
    }
}

TEST (DspEngine, NonFiniteInputSamplesBecomeSilence)
{
    auto clean = sine (440.0, rate, 4096, 0.7f);
    auto dirty = clean;
    const std::pair<size_t, float> bad[] { { 100, std::numeric_limits<float>::quiet_NaN() },
                                           { 1500, std::numeric_limits<float>::infinity() },
                                           { 1501, -std::numeric_limits<float>::infinity() },
                                           { 3000, std::numeric_limits<float>::quiet_NaN() } };

    for (const auto& [index, value] : bad)
    {
        dirty[index] = value;
        clean[index] = 0.0f;
    }

    EngineSettings settings;
    settings.lookaheadMs = 1.0f;
    DspEngine a, b;
    a.prepare (rate, 512);
    b.prepare (rate, 512);
    settle (a, settings);
    settle (b, settings);

    const auto fromDirty = render (a, settings, dirty, 512);
    const auto fromClean = render (b, settings, clean, 512);

    for (size_t i = 0; i < dirty.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (fromDirty[0][i])) << i;
        ASSERT_EQ (fromDirty[0][i], fromClean[0][i]) << i;
        ASSERT_EQ (fromDirty[1][i], fromClean[1][i]) << i;
    }

    EXPECT_TRUE (std::isfinite (a.meters.inRmsDb.load()));
    EXPECT_TRUE (std::isfinite (a.meters.outRmsDb.load()));
}

TEST (DspEngine, LongBlocksAreChunkedLikeOneLongChunk)
{
    // Loud enough for every band with content to compress.
    auto left = sine (100.0, rate, 3000, 0.5f);
    const auto high = sine (5000.0, rate, 3000, 0.4f);

    for (size_t i = 0; i < left.size(); ++i)
        left[i] += high[i];

    EngineSettings settings;
    DspEngine chunked, whole;
    chunked.prepare (rate, 256);
    whole.prepare (rate, 3000);
    settle (chunked, settings);
    settle (whole, settings);

    const auto a = render (chunked, settings, left, 3000);
    const auto b = render (whole, settings, left, 3000);

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR (a[0][i], b[0][i], 1.0e-5f) << i;

    EXPECT_NEAR (chunked.meters.inPeakDb.load(), whole.meters.inPeakDb.load(), 0.01f);
    EXPECT_NEAR (chunked.meters.inRmsDb.load(), whole.meters.inRmsDb.load(), 0.01f);
    EXPECT_NEAR (chunked.meters.outPeakDb.load(), whole.meters.outPeakDb.load(), 0.01f);
    EXPECT_NEAR (chunked.meters.outRmsDb.load(), whole.meters.outRmsDb.load(), 0.01f);
    EXPECT_NEAR (chunked.meters.maxReductionDb.load(), whole.meters.maxReductionDb.load(), 0.05f);
    EXPECT_LT (whole.meters.maxReductionDb.load(), -1.0f);
}

TEST (DspEngine, SoundsTheSameAtEveryHostBlockSize)
{
    // Everything at work, the exciter at full amount, and a programme with a loud burst that moves the
    // compressors and the exciter's auto-gain a long way: an offline bounce at 4096 and playback at
    // any buffer size must sound alike.
    auto programme = noise ((int) (3.0 * rate), 0.08f, 11);

    for (auto i = (size_t) (1.0 * rate); i < (size_t) (1.6 * rate); ++i)
        programme[i] *= 8.0f;

    EngineSettings settings;
    settings.harmOut = 1.0f;
    settings.harmInMode = 1;
    settings.harmIn = 0.3f;
    settings.lookaheadMs = 2.0f;
    settings.mix = 0.8f;

    for (const int oversampling : { 0, 1, 2 })
    {
        settings.harmOs = oversampling;

        const auto renderWith = [&] (int blockSize)
        {
            DspEngine engine;
            engine.prepare (rate, 4096);
            settle (engine, settings);
            return render (engine, settings, programme, blockSize);
        };

        const auto reference = renderWith (512);
        const auto from = (size_t) (0.2 * rate); // past the start-up
        const auto outputRms = rms (reference[0], from, programme.size());
        ASSERT_GT (outputRms, 0.01);

        for (const int blockSize : { 1, 32, 333, 4096 })
        {
            const auto out = renderWith (blockSize);
            Signal difference (programme.size());

            for (auto i = from; i < programme.size(); ++i)
                difference[i] = out[0][i] - reference[0][i];

            EXPECT_LT (gainDb (rms (difference, from, programme.size()) / outputRms), -60.0f)
                << "oversampling " << oversampling << ", blocks of " << blockSize;
        }
    }
}

TEST (DspEngine, ALoadOfTheSameSettingsChangesNothingAndAfterSilenceResets)
{
    const auto in = noise (6000, 0.8f, 7);
    EngineSettings settings;
    settings.lookaheadMs = 2.0f;
    settings.bands[2].solo = true;
    settings.bands[4].solo = true;
    settings.bands[3].upward = true;
    settings.bands[0].detector = 0;
    settings.bands[1].detHpfHz = 150.0f;

    DspEngine engine, unloaded;

    for (auto* e : { &engine, &unloaded })
    {
        e->prepare (44100.0, 300);
        settle (*e, settings);
    }

    const auto first = render (engine, settings, in, 512);
    render (unloaded, settings, in, 512);

    // While the noise plays, a load carries on from every running state: with nothing to change, it
    // is not heard at all.
    engine.resetRequested = true;
    const auto second = render (engine, settings, in, 512);
    const auto expected = render (unloaded, settings, in, 512);
    EXPECT_FALSE (engine.resetRequested.load());

    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_EQ (second[0][i], expected[0][i]) << i;
        ASSERT_EQ (second[1][i], expected[1][i]) << i;
    }

    // After silence it clears every state, and the same input gives the first render again.
    render (engine, settings, Signal (44100 / 2, 0.0f), 512);
    engine.resetRequested = true;
    const auto third = render (engine, settings, in, 512);

    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_EQ (first[0][i], third[0][i]) << i;
        ASSERT_EQ (first[1][i], third[1][i]) << i;
    }
}

TEST (DspEngine, SoloAndMuteSelectTheBands)
{
    auto in = sine (40.0, rate, (int) rate, 0.05f);
    const auto high = sine (6000.0, rate, (int) rate, 0.05f);

    for (size_t i = 0; i < in.size(); ++i)
        in[i] += high[i];

    const auto from = in.size() / 2;

    {
        auto settings = idleSettings();
        settings.bands[0].solo = true;
        DspEngine engine;
        engine.prepare (rate, 512);
        settle (engine, settings);
        const auto out = render (engine, settings, in, 512);
        EXPECT_NEAR (toneLevel (out[0], 40.0, from, in.size()), 0.05, 0.005);
        EXPECT_LT (toneLevel (out[0], 6000.0, from, in.size()), 0.0005) << "only band 1 is heard";
    }

    {
        auto settings = idleSettings();
        settings.bands[3].mute = settings.bands[4].mute = settings.bands[5].mute = true;
        DspEngine engine;
        engine.prepare (rate, 512);
        settle (engine, settings);
        const auto out = render (engine, settings, in, 512);
        EXPECT_NEAR (toneLevel (out[0], 40.0, from, in.size()), 0.05, 0.005);
        EXPECT_LT (toneLevel (out[0], 6000.0, from, in.size()), 0.0005) << "bands 4 to 6 are muted";
    }

    {
        // Soloed and muted at once: mute wins, and the solo still silences the bands that are not soloed.
        auto settings = idleSettings();
        settings.bands[0].solo = settings.bands[0].mute = true;
        settings.bands[4].solo = true;
        DspEngine engine;
        engine.prepare (rate, 512);
        settle (engine, settings);
        const auto out = render (engine, settings, in, 512);
        EXPECT_LT (toneLevel (out[0], 40.0, from, in.size()), 0.0005) << "band 1 is muted";
        EXPECT_GT (toneLevel (out[0], 6000.0, from, in.size()), 0.03) << "band 5 is soloed";
    }

    {
        // Muting every band fades to exact silence.
        auto settings = idleSettings();

        for (auto& band : settings.bands)
            band.mute = true;

        DspEngine engine;
        engine.prepare (rate, 512);
        settle (engine, settings);
        const auto out = render (engine, settings, in, 512);

        for (auto i = (size_t) (0.2 * rate); i < in.size(); ++i)
            ASSERT_EQ (out[0][i], 0.0f) << i;
    }
}

TEST (DspEngine, MetersReadKnownSignals)
{
    DspEngine engine;
    engine.prepare (rate, 512);
    auto settings = idleSettings();
    settings.mix = 0.0f; // the output is the input, delayed
    settle (engine, settings);

    Signal square (2048);

    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 == 0 ? 1.0f : -1.0f;

    render (engine, settings, square, 2048);
    EXPECT_NEAR (engine.meters.inPeakDb.load(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (engine.meters.inRmsDb.load(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (engine.meters.outPeakDb.load(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (engine.meters.outRmsDb.load(), 0.0f, 1.0e-4f);
    EXPECT_TRUE (engine.meters.outputClipped.load());

    render (engine, settings, Signal (2048, 0.0f), 2048);
    EXPECT_EQ (engine.meters.inPeakDb.load(), -100.0f);
    EXPECT_EQ (engine.meters.inRmsDb.load(), -100.0f);
    EXPECT_EQ (engine.meters.outPeakDb.load(), -100.0f);
    EXPECT_EQ (engine.meters.outRmsDb.load(), -100.0f);
    EXPECT_FALSE (engine.meters.outputClipped.load());
    EXPECT_EQ (engine.meters.maxReductionDb.load(), 0.0f);

    // A half-scale sine: -6.02 dB peak, -9.03 dB RMS.
    render (engine, settings, sine (1000.0, rate, 4800, 0.5f), 4800);
    EXPECT_NEAR (engine.meters.inPeakDb.load(), -6.02f, 0.01f);
    EXPECT_NEAR (engine.meters.inRmsDb.load(), -9.03f, 0.02f);
    EXPECT_FALSE (engine.meters.outputClipped.load());

    // A block of no samples publishes silence, and every block, empty or not, counts as published.
    const auto published = engine.meters.publishedBlocks.load();
    juce::AudioBuffer<float> empty (2, 0);
    engine.processInChunks (empty, settings);
    engine.processInChunks (empty, settings);
    EXPECT_EQ (engine.meters.publishedBlocks.load() - published, 2u);
    EXPECT_EQ (engine.meters.inPeakDb.load(), -100.0f);
    EXPECT_EQ (engine.meters.outRmsDb.load(), -100.0f);
    EXPECT_EQ (engine.meters.maxReductionDb.load(), 0.0f);
    EXPECT_FALSE (engine.meters.outputClipped.load());
}

TEST (DspEngine, BandGainMetersShowReductionAndLift)
{
    EngineSettings settings;
    settings.bands[5].upward = true;
    settings.bands[5].thresh = -30.0f;
    DspEngine engine;
    engine.prepare (rate, 512);
    settle (engine, settings);

    // A loud tone in band 1 only: band 1 reduces, band 6 (upward, fed almost nothing) lifts.
    render (engine, settings, sine (60.0, rate, (int) rate, 0.5f), 512);
    const auto band1 = engine.meters.bandGainDb[0].load();
    EXPECT_LT (band1, -3.0f);
    EXPECT_GT (engine.meters.bandGainDb[5].load(), 20.0f);
    EXPECT_EQ (engine.meters.maxReductionDb.load(), band1);

    for (int b = 1; b < 5; ++b)
        EXPECT_LE (engine.meters.bandGainDb[b].load(), 0.0f);

    settings.bands[0].on = false;
    render (engine, settings, sine (60.0, rate, 512, 0.5f), 512);
    EXPECT_EQ (engine.meters.bandGainDb[0].load(), 0.0f) << "a band that is off reads 0";
}

TEST (DspEngine, RecoversFromAnOverflowingBlock)
{
    const auto settings = idleSettings();
    DspEngine engine;
    engine.prepare (rate, 512);
    settle (engine, settings);

    Signal huge (512);

    for (size_t i = 0; i < huge.size(); ++i)
        huge[i] = i % 2 == 0 ? 3.0e38f : -3.0e38f;

    const auto blown = render (engine, settings, huge, 512);

    for (auto x : blown[0])
        ASSERT_TRUE (std::isfinite (x));

    // Within 50 ms the tone passes as if nothing had happened: no filter is left overflowed.
    const auto tone = sine (1000.0, rate, (int) rate / 4, 0.1f);
    const auto out = render (engine, settings, tone, 512);
    const auto from = (size_t) (rate * 0.05);
    EXPECT_NEAR (gainDb (rms (out[0], from, tone.size()) / rms (tone, from, tone.size())), 0.0f, 0.1f);
}

TEST (DspEngine, DoesNothingBeforePrepareOrWithoutAudio)
{
    DspEngine engine;
    const EngineSettings settings;
    const auto in = noise (700, 0.5f);

    juce::AudioBuffer<float> buffer (2, 700);

    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, in.data(), 700);

    engine.processInChunks (buffer, settings);
    engine.processBypassed (buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ (buffer.getSample (c, i), in[(size_t) i]);

    engine.prepare (rate, 512);
    engine.resetRequested = true;

    juce::AudioBuffer<float> noChannels (0, 512);
    engine.processInChunks (noChannels, settings);
    juce::AudioBuffer<float> noSamples (2, 0);
    engine.processInChunks (noSamples, settings);
    EXPECT_TRUE (engine.resetRequested.load()) << "a chunk without audio leaves the request pending";

    engine.processInChunks (buffer, settings);
    EXPECT_FALSE (engine.resetRequested.load());
}

TEST (DspEngine, QueuesCarryTheChannelMeans)
{
    DspEngine engine;
    engine.prepare (rate, 64);
    EXPECT_EQ (engine.outputFifo.getCapacity(), 1024);
    engine.prepare (rate, 256);
    EXPECT_EQ (engine.inputFifo.getCapacity(), 16384);
    EXPECT_EQ (engine.outputFifo.getCapacity(), 8 * 256);

    auto settings = idleSettings();
    settings.mix = 0.0f;
    settle (engine, settings);

    float sink[1024];

    while (engine.inputFifo.pull (sink, 1024) > 0) {}
    while (engine.outputFifo.pull (sink, 1024) > 0) {}

    const auto left = noise (256, 0.5f, 3);
    const auto right = noise (256, 0.5f, 4);
    const auto out = render (engine, settings, left, right, 256);

    float pulled[1024];
    ASSERT_EQ (engine.inputFifo.pull (pulled, 1024), 256);

    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ (pulled[i], (left[(size_t) i] + right[(size_t) i]) / 2.0f);

    ASSERT_EQ (engine.outputFifo.pull (pulled, 1024), 256);

    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ (pulled[i], (out[0][(size_t) i] + out[1][(size_t) i]) / 2.0f);

    // Near the top of the float range both channels together exceed it; their mean does not.
    const std::vector<float> huge (256, 3.0e38f);
    render (engine, settings, huge, huge, 256);
    ASSERT_EQ (engine.inputFifo.pull (pulled, 1024), 256);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (pulled[i], 3.0e38f) << "sample " << i;
}

TEST (DspEngine, ClipFlagStartsAtTheClipLevelAndHoldsForTheBlock)
{
    // Mix 0 with no latency: the output is the input itself, so its level is chosen exactly.
    struct ClipCase
    {
        const char* name;
        float level;
        bool clipped;
    };

    const ClipCase cases[] {
        { "just below", 0.9994f, false },
        { "at the clip level", 0.9995f, true },
        { "negative at the clip level", -0.9995f, true },
        { "above full scale", 1.5f, true },
    };

    for (const auto& c : cases)
    {
        DspEngine engine;
        engine.prepare (rate, 256);
        auto settings = idleSettings();
        settings.mix = 0.0f;
        settle (engine, settings);

        // One loud sample in the first of four chunks; the last chunk alone would not clip.
        Signal block (1024, 0.1f);
        block[40] = c.level;
        const auto out = render (engine, settings, block, 1024);
        ASSERT_EQ (out[0][40], c.level) << c.name;

        EXPECT_EQ (engine.meters.outputClipped.load(), c.clipped) << c.name;
        EXPECT_NEAR (engine.meters.outPeakDb.load(), gainDb (std::abs (c.level)), 1.0e-4f) << c.name;
        EXPECT_NEAR (engine.meters.inPeakDb.load(), gainDb (std::abs (c.level)), 1.0e-4f) << c.name;
    }
}

TEST (DspEngine, UnusableSampleRatesAndBlockSizesFallBack)
{
    struct PrepareCase
    {
        const char* name;
        double sampleRate;
        int blockSize;
        double expectedRate;
        int expectedBlock;
    };

    const PrepareCase cases[] {
        { "zero", 0.0, 0, 44100.0, 1 },
        { "negative", -48000.0, -1, 44100.0, 1 },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 1, 44100.0, 1 },
        { "infinite", std::numeric_limits<double>::infinity(), 2, 44100.0, 2 },
    };

    for (const auto& c : cases)
    {
        DspEngine engine;
        engine.prepare (c.sampleRate, c.blockSize);
        EXPECT_EQ (engine.getSampleRate(), c.expectedRate) << c.name;
        EXPECT_EQ (engine.getMaxBlockSize(), c.expectedBlock) << c.name;
        EXPECT_EQ (engine.outputFifo.getCapacity(), 1024) << c.name;

        // Blocks of any length still run, one chunk per sample; mix 0 hands the input straight back.
        auto settings = idleSettings();
        settings.mix = 0.0f;
        settle (engine, settings, 300);
        const auto in = noise (700, 0.5f, 5);
        const auto out = render (engine, settings, in, 700);

        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[0][i], in[i]) << c.name << ", sample " << i;
    }
}

TEST (DspEngine, UnreadQueuesFillUpAndThenDrop)
{
    // With the editor closed nobody pulls: each queue keeps its oldest capacity - 1 samples.
    DspEngine engine;
    engine.prepare (rate, 512);
    const auto settings = idleSettings();
    const auto in = noise (40000, 0.5f, 8);
    render (engine, settings, in, 512);

    std::vector<float> sink (20000);
    EXPECT_EQ (engine.inputFifo.pull (sink.data(), 20000), 16383);

    for (int i = 0; i < 16383; ++i)
        ASSERT_EQ (sink[(size_t) i], in[(size_t) i]) << i;

    EXPECT_EQ (engine.outputFifo.pull (sink.data(), 20000), 8 * 512 - 1);
    EXPECT_EQ (engine.inputFifo.pull (sink.data(), 20000), 0);
}

TEST (DspEngine, RampsAndFadesTakeTheirLengths)
{
    // DC passes every path unchanged once the filters have settled, so the ramps can be read off
    // the output directly. At 48 kHz a 20 ms ramp takes 960 samples, a 50 ms one 2400.
    const Signal dc (4096, 0.5f);

    {
        // A new engine starts every ramp at 0: with mix 0 the output is the input times the trim,
        // which rises linearly over 20 ms.
        DspEngine engine;
        engine.prepare (rate, 512);
        auto settings = idleSettings();
        settings.mix = 0.0f;
        const auto out = render (engine, settings, dc, 512);

        for (int i = 0; i < 959; ++i)
            ASSERT_NEAR (out[0][(size_t) i], 0.5f * (float) (i + 1) / 960.0f, 2.0e-5f) << i;

        for (size_t i = 959; i < dc.size(); ++i)
            ASSERT_EQ (out[0][i], 0.5f) << i;

        // Preparing again leaves every ramp at its target: no second fade-in.
        engine.prepare (rate, 512);
        const auto again = render (engine, settings, dc, 512);

        for (size_t i = 0; i < dc.size(); ++i)
            ASSERT_EQ (again[0][i], 0.5f) << i;
    }

    {
        // The crossovers rise from their lowest places over 50 ms, retuned once per chunk with the
        // ramp's value at the chunk's first sample.
        DspEngine engine;
        engine.prepare (rate, 512);
        const auto settings = idleSettings();
        const auto& bank = engine.getCrossovers();

        for (int chunk = 0; chunk < 6; ++chunk)
        {
            render (engine, settings, Signal (512, 0.0f), 512);
            const auto progress = std::min (1.0f, (float) (chunk * 512 + 1) / 2400.0f);
            EXPECT_NEAR (bank.getFrequency (0), std::max (20.0f, 120.0f * progress), 0.01f) << "chunk " << chunk;
            EXPECT_NEAR (bank.getFrequency (4), std::max (100.0f, 10000.0f * progress), 0.5f) << "chunk " << chunk;
        }

        EXPECT_EQ (bank.getFrequency (4), 10000.0f);
    }

    {
        // Mix glides over 20 ms: with every band muted the wet path is silent, so going from mix 1
        // to mix 0 raises the output from nothing to the input.
        DspEngine engine;
        engine.prepare (rate, 512);
        auto settings = idleSettings();

        for (auto& band : settings.bands)
            band.mute = true;

        for (int warmUp = 0; warmUp < 3; ++warmUp)
            render (engine, settings, dc, 512);

        settings.mix = 0.0f;
        const auto out = render (engine, settings, dc, 512);

        for (int i = 0; i < 959; ++i)
            ASSERT_NEAR (out[0][(size_t) i], 0.5f * (float) (i + 1) / 960.0f, 2.0e-5f) << i;

        ASSERT_EQ (out[0][959], 0.5f);
    }

    {
        // Solo and mute fade with a one-pole of 10 ms time constant: unmuting every band brings the
        // settled DC back as 1 - exp(-t / 10 ms).
        DspEngine engine;
        engine.prepare (rate, 512);
        auto settings = idleSettings();

        for (auto& band : settings.bands)
            band.mute = true;

        for (int warmUp = 0; warmUp < 12; ++warmUp)
            render (engine, settings, dc, 512);

        for (auto& band : settings.bands)
            band.mute = false;

        const auto out = render (engine, settings, dc, 512);
        const auto coef = std::exp (-1.0 / (0.01 * rate));

        for (const int i : { 0, 47, 479, 959, 2399 })
            EXPECT_NEAR (out[0][(size_t) i] / 0.5f, 1.0 - std::pow (coef, i + 1), 1.0e-3) << i;
    }
}
