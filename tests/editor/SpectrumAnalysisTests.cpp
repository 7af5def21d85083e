// Spectrum analysis on real signals: where a tone lands and at what level, the ballistics, how the
// queues are drained (pieces, wrap-around, empty), PRE and POST kept apart, poisoned input, and
// no allocation once running.
#include "editor/SpectrumCrossoverDisplay.h"
#include "processor/PluginProcessor.h"
#include "support/AudioThreadCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr int spectrumBands = SpectrumTrace::numBands;
constexpr int windowSize = 4096;
constexpr int hop = 2048;

// Enough samples for the easing to settle on a steady signal: 30 steps leave 0.3^30 of the jump.
constexpr int settledLength = windowSize + 29 * hop;

double bandEdgeHz (int band) { return 20.0 * std::pow (1000.0, band / 192.0); }
double bandCentreHz (int band) { return std::sqrt (bandEdgeHz (band) * bandEdgeHz (band + 1)); }

// The display tilts by +4.5 dB per octave about 1 kHz.
double tiltDb (int band) { return 4.5 * std::log2 (bandCentreHz (band) / 1000.0); }

// A tone exactly on a bin reads twice its amplitude (0 dB for amplitude 0.5), plus the tilt.
double toneLevelDb (double amplitude, int band) { return 20.0 * std::log10 (2.0 * amplitude) + tiltDb (band); }

double binHz (double sampleRate) { return sampleRate / windowSize; }

std::vector<float> tone (double sampleRate, double hz, double amplitude, int length, double startPhase = 0.0)
{
    std::vector<float> samples ((size_t) length);

    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = (float) (amplitude * std::sin (startPhase + 2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate));

    return samples;
}

std::vector<float> operator+ (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];

    return a;
}

// Deterministic white noise in -amplitude..amplitude.
std::vector<float> noise (float amplitude, int length)
{
    std::vector<float> samples ((size_t) length);
    uint32_t state = 12345u;

    for (auto& s : samples)
    {
        state = state * 1664525u + 1013904223u;
        s = amplitude * ((float) (state >> 8) / (float) (1u << 23) - 1.0f);
    }

    return samples;
}

int peakBand (const SpectrumTrace& trace)
{
    return (int) (std::max_element (std::begin (trace.bandsDb), std::end (trace.bandsDb)) - std::begin (trace.bandsDb));
}

::testing::AssertionResult everyBandFiniteAndAboveFloor (const SpectrumTrace& trace)
{
    for (int i = 0; i < spectrumBands; ++i)
        if (! std::isfinite (trace.bandsDb[i]) || trace.bandsDb[i] < -60.0f)
            return ::testing::AssertionFailure() << "band " << i << " reads " << trace.bandsDb[i];

    return ::testing::AssertionSuccess();
}

std::vector<float> bandsOf (const SpectrumTrace& trace)
{
    return { std::begin (trace.bandsDb), std::end (trace.bandsDb) };
}

// Pushes the signal through the queue in pieces and drains after each, as one frame tick per
// audio block would.
void feed (SpectrumCrossoverDisplay& display, SampleFifo& fifo, SpectrumTrace& trace,
           const std::vector<float>& samples, int pieceSize = 512)
{
    for (size_t start = 0; start < samples.size(); start += (size_t) pieceSize)
    {
        const auto n = std::min ((size_t) pieceSize, samples.size() - start);
        fifo.push (samples.data() + start, (int) n);
        display.analyseFifo (fifo, trace);
    }
}

class SpectrumAnalysis : public ::testing::Test
{
protected:
    SpectrumAnalysis() { fifo.resize (32768); }

    void setSampleRate (double sampleRate) { processor.setRateAndBufferSizeDetails (sampleRate, 512); }

    KorvaloAudioProcessor processor;
    SpectrumCrossoverDisplay display { processor };
    SampleFifo fifo;
};
} // namespace

TEST_F (SpectrumAnalysis, ASteadyToneShowsInItsBandAtItsLevel)
{
    struct Case
    {
        double sampleRate, hz, amplitude;
        double allowedLossDb; // a tone between two bins reads up to 1.42 dB low through the Hann window
    };

    const Case cases[] {
        { 48000.0, 85 * binHz (48000.0), 0.5, 0.05 },     // 996 Hz, on a bin
        { 48000.0, 427 * binHz (48000.0), 0.25, 0.05 },   // 5004 Hz
        { 44100.0, 1500 * binHz (44100.0), 0.5, 0.05 },   // 16150 Hz
        { 44100.0, 1856 * binHz (44100.0), 0.5, 0.05 },   // 19983 Hz, the top band
        { 96000.0, 30 * binHz (96000.0), 0.1, 0.05 },     // 703 Hz
        { 48000.0, 1234.5, 0.5, 1.5 },                    // between bins
        { 48000.0, 317.0, 0.3, 1.5 },                     // bands narrower than a bin
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz at " << c.sampleRate << " Hz, amplitude " << c.amplitude);
        setSampleRate (c.sampleRate);
        SpectrumTrace trace;
        feed (display, fifo, trace, tone (c.sampleRate, c.hz, c.amplitude, settledLength));

        ASSERT_TRUE (everyBandFiniteAndAboveFloor (trace));
        const auto peak = peakBand (trace);

        // Neighbouring bands share their edge bin, so the tone may win in the band beside its own.
        EXPECT_GE (c.hz, bandEdgeHz (peak) - binHz (c.sampleRate)) << "peak band " << peak;
        EXPECT_LE (c.hz, bandEdgeHz (peak + 1) + binHz (c.sampleRate)) << "peak band " << peak;

        const auto expected = toneLevelDb (c.amplitude, peak);
        EXPECT_LE (trace.bandsDb[peak], expected + 0.05);
        EXPECT_GE (trace.bandsDb[peak], expected - c.allowedLossDb);

        // Far from the tone only the window's side lobes remain.
        for (int i = 0; i < spectrumBands; ++i)
        {
            if (std::abs (std::log2 (bandCentreHz (i) / c.hz)) > 1.0)
            {
                EXPECT_LT (trace.bandsDb[i], trace.bandsDb[peak] - 40.0f) << "band " << i;
            }
        }
    }
}

TEST_F (SpectrumAnalysis, TheEdgesOfTheRange)
{
    // At 48 kHz the lowest bands are narrower than a bin and all read bin 1 (11.7 Hz).
    {
        setSampleRate (48000.0);
        SpectrumTrace trace;
        feed (display, fifo, trace, tone (48000.0, binHz (48000.0), 0.5, settledLength));

        for (int i = 0; bandEdgeHz (i) < 2.0 * binHz (48000.0); ++i)
            EXPECT_NEAR (trace.bandsDb[i], toneLevelDb (0.5, i), 0.05) << "band " << i;
    }

    // The top band ends at 20 kHz: a 21 kHz tone shows nowhere.
    {
        setSampleRate (48000.0);
        SpectrumTrace trace;
        feed (display, fifo, trace, tone (48000.0, 21000.0, 0.5, settledLength));

        for (int i = 0; i < spectrumBands; ++i)
            EXPECT_LT (trace.bandsDb[i], -55.0f) << "band " << i;
    }

    // At 96 kHz the lowest band starts below bin 1; the DC bin is still never read, so an offset
    // shows only as its window leakage into bin 1 (half its size, 6 dB below bin 0).
    {
        setSampleRate (96000.0);
        SpectrumTrace trace;
        feed (display, fifo, trace, std::vector<float> ((size_t) settledLength, 0.5f));
        EXPECT_NEAR (trace.bandsDb[0], toneLevelDb (0.5, 0), 0.1);
    }
}

TEST_F (SpectrumAnalysis, AnUnknownSampleRateIsAnalysedAs48k)
{
    KorvaloAudioProcessor at48k, at44k;
    at48k.setRateAndBufferSizeDetails (48000.0, 512);
    at44k.setRateAndBufferSizeDetails (44100.0, 512);
    SpectrumCrossoverDisplay display48k { at48k }, display44k { at44k };

    ASSERT_EQ (processor.getSampleRate(), 0.0) << "a processor that was never prepared";

    const auto signal = tone (48000.0, 1000.0, 0.5, settledLength) + tone (48000.0, 5000.0, 0.1, settledLength);
    SpectrumTrace unknown, known, other;
    SampleFifo fifo48k, fifo44k;
    fifo48k.resize (32768);
    fifo44k.resize (32768);
    feed (display, fifo, unknown, signal);
    feed (display48k, fifo48k, known, signal);
    feed (display44k, fifo44k, other, signal);

    EXPECT_EQ (bandsOf (unknown), bandsOf (known));
    EXPECT_NE (bandsOf (unknown), bandsOf (other)) << "the sample rate must matter at all";
}

TEST_F (SpectrumAnalysis, BandsRiseBy70AndFallBy15PercentOfTheDistancePerStep)
{
    setSampleRate (48000.0);
    const auto hz = 85 * binHz (48000.0);

    // A sudden tone: the first step covers 70 % of the way up, the second 70 % of the rest.
    {
        SpectrumTrace trace;
        display.spectrumActivity = 0.0f;
        const auto signal = tone (48000.0, hz, 0.5, windowSize + hop);
        feed (display, fifo, trace, { signal.begin(), signal.begin() + windowSize }, windowSize);

        const auto peak = peakBand (trace);
        const auto level = toneLevelDb (0.5, peak);
        const auto afterOne = -60.0 + 0.7 * (level + 60.0);
        EXPECT_NEAR (trace.bandsDb[peak], afterOne, 0.01);
        EXPECT_NEAR (display.spectrumActivity, afterOne + 60.0, 0.01) << "activity is the largest move of any band";

        feed (display, fifo, trace, { signal.begin() + windowSize, signal.end() }, hop);
        EXPECT_NEAR (trace.bandsDb[peak], afterOne + 0.7 * (level - afterOne), 0.01);
    }

    // Silence after a loud spectrum: 15 % of the remaining distance per step, down to the floor.
    {
        SpectrumTrace trace;
        std::fill (std::begin (trace.bandsDb), std::end (trace.bandsDb), 0.0f);
        display.spectrumActivity = 0.0f;

        feed (display, fifo, trace, std::vector<float> ((size_t) windowSize, 0.0f), windowSize);
        for (int i = 0; i < spectrumBands; ++i)
            ASSERT_NEAR (trace.bandsDb[i], -60.0 + 0.85 * 60.0, 1.0e-4) << "band " << i;
        EXPECT_NEAR (display.spectrumActivity, 60.0 - 51.0, 1.0e-4) << "every band fell by 9 dB";

        feed (display, fifo, trace, std::vector<float> ((size_t) hop, 0.0f), hop);
        for (int i = 0; i < spectrumBands; ++i)
            ASSERT_NEAR (trace.bandsDb[i], -60.0 + 0.85 * 0.85 * 60.0, 1.0e-4) << "band " << i;

        feed (display, fifo, trace, std::vector<float> ((size_t) (300 * hop), 0.0f), 4000);
        for (int i = 0; i < spectrumBands; ++i)
            ASSERT_FLOAT_EQ (trace.bandsDb[i], -60.0f) << "band " << i << ": silence settles on the floor, not below";
    }

    // Silence on a silent spectrum moves nothing.
    {
        SpectrumTrace trace;
        display.spectrumActivity = 0.0f;
        feed (display, fifo, trace, std::vector<float> ((size_t) (4 * windowSize), 0.0f));
        EXPECT_EQ (bandsOf (trace), std::vector<float> ((size_t) spectrumBands, -60.0f));
        EXPECT_EQ (display.spectrumActivity, 0.0f);
    }
}

TEST_F (SpectrumAnalysis, StepsRunWhileAWholeWindowIsPending)
{
    setSampleRate (48000.0);
    const auto hz = 85 * binHz (48000.0);

    struct Case
    {
        std::vector<int> pushes; // one drain after each
        int expectedPending;
        int expectedSteps;
    };

    const Case cases[] {
        { {}, 0, 0 },
        { { 1 }, 1, 0 },
        { { 4095 }, 4095, 0 },
        { { 4096 }, 2048, 1 },
        { { 4000, 95, 1 }, 2048, 1 },
        { { 6143 }, 4095, 1 },
        { { 6144 }, 2048, 2 },
        { { 20000 }, 3616, 8 },
        { { 7, 16383, 3610 }, 3616, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.expectedSteps << " steps expected");
        SpectrumTrace trace;
        int total = 0;

        for (auto n : c.pushes)
            total += n;

        const auto signal = tone (48000.0, hz, 0.5, total);
        int offset = 0;

        for (auto n : c.pushes)
        {
            fifo.push (signal.data() + offset, n);
            offset += n;
            display.analyseFifo (fifo, trace);
        }

        ASSERT_EQ ((int) trace.pendingSamples.size(), c.expectedPending);
        EXPECT_TRUE (std::equal (trace.pendingSamples.begin(), trace.pendingSamples.end(), signal.end() - c.expectedPending))
            << "the newest samples wait, in order";

        // The number of steps shows in how far the band has eased towards the tone.
        const auto peak = c.expectedSteps == 0 ? 90 : peakBand (trace);
        const auto level = toneLevelDb (0.5, peak);
        EXPECT_NEAR (trace.bandsDb[peak], level - (level + 60.0) * std::pow (0.3, c.expectedSteps), 0.01);
    }
}

TEST_F (SpectrumAnalysis, OddPiecesAndWrappedQueuesGiveTheSameSpectrumAsOneDrain)
{
    setSampleRate (44100.0);
    const auto length = 60000;
    const auto signal = tone (44100.0, 440.0, 0.4, length) + tone (44100.0, 3170.0, 0.1, length, 1.0)
                      + noise (0.01f, length);

    SpectrumTrace reference;
    SampleFifo big;
    big.resize (65536);
    big.push (signal.data(), length);
    display.analyseFifo (big, reference);
    ASSERT_EQ ((int) reference.pendingSamples.size(), (length - windowSize) % hop + windowSize - hop);

    struct Case
    {
        int capacity;
        std::vector<int> pieces; // cycled until the signal is used up
        int pushesPerDrain;
    };

    // Each drain finds no more than the queue holds, so nothing is dropped.
    const Case cases[] {
        { 3001, { 1, 7, 1023, 1024, 1025, 2999, 3000, 0, 513, 2048 }, 1 },
        { 1500, { 333, 1, 1165 }, 1 },
        { 16384, { 512 }, 3 },
        { 4096, { 480, 1, 2 }, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "capacity " << c.capacity);
        SampleFifo small;
        small.resize (c.capacity);
        SpectrumTrace trace;
        int offset = 0, pushes = 0;

        for (size_t k = 0; offset < length; ++k)
        {
            const auto n = std::min (c.pieces[k % c.pieces.size()], length - offset);
            small.push (signal.data() + offset, n);
            offset += n;

            if (++pushes % c.pushesPerDrain == 0 || offset == length)
                display.analyseFifo (small, trace);
        }

        EXPECT_EQ (trace.pendingSamples, reference.pendingSamples);
        EXPECT_EQ (bandsOf (trace), bandsOf (reference));
    }
}

TEST_F (SpectrumAnalysis, EmptyOrUnsizedQueuesChangeNothing)
{
    setSampleRate (48000.0);
    const auto silentBands = std::vector<float> ((size_t) spectrumBands, -60.0f);

    // A queue whose storage was never sized drops pushes and yields nothing.
    {
        SampleFifo unsized;
        const auto signal = tone (48000.0, 1000.0, 0.5, 8192);
        unsized.push (signal.data(), 8192);
        SpectrumTrace trace;
        display.spectrumActivity = 0.0f;
        display.analyseFifo (unsized, trace);
        EXPECT_TRUE (trace.pendingSamples.empty());
        EXPECT_EQ (bandsOf (trace), silentBands);
        EXPECT_EQ (display.spectrumActivity, 0.0f);
    }

    // Draining an empty queue again and again keeps a partial window as it is.
    {
        SpectrumTrace trace;
        const auto signal = tone (48000.0, 1000.0, 0.5, 3000);
        feed (display, fifo, trace, signal, 1000);

        for (int frame = 0; frame < 5; ++frame)
            display.analyseFifo (fifo, trace);

        EXPECT_EQ (trace.pendingSamples, signal);
        EXPECT_EQ (bandsOf (trace), silentBands);

        // A step asked for directly with less than a window pending does nothing either.
        display.analyseBlock (trace);
        EXPECT_EQ (trace.pendingSamples, signal);
        EXPECT_EQ (bandsOf (trace), silentBands);
    }
}

TEST_F (SpectrumAnalysis, PreAndPostSpectraAreKeptApart)
{
    processor.prepareToPlay (48000.0, 512);
    auto& engine = processor.engine;
    const auto lowHz = 85 * binHz (48000.0), highHz = 427 * binHz (48000.0);

    // The tick's order: input queue into PRE, then output queue into POST.
    const auto frame = [&]
    {
        display.analyseFifo (engine.inputFifo, display.preSpectrum);
        display.analyseFifo (engine.outputFifo, display.postSpectrum);
    };

    // Only the input queue carries a tone.
    const auto low = tone (48000.0, lowHz, 0.5, settledLength);

    for (int start = 0; start < settledLength; start += 512)
    {
        engine.inputFifo.push (low.data() + start, std::min (512, settledLength - start));
        frame();
    }

    const auto pre = bandsOf (display.preSpectrum);
    EXPECT_NEAR (bandCentreHz (peakBand (display.preSpectrum)), lowHz, 40.0);
    EXPECT_EQ (bandsOf (display.postSpectrum), std::vector<float> ((size_t) spectrumBands, -60.0f));
    EXPECT_TRUE (display.postSpectrum.pendingSamples.empty());

    // Then only the output queue: POST follows it, PRE holds still.
    const auto high = tone (48000.0, highHz, 0.5, settledLength);

    for (int start = 0; start < settledLength; start += 512)
    {
        engine.outputFifo.push (high.data() + start, std::min (512, settledLength - start));
        frame();
    }

    EXPECT_NEAR (bandCentreHz (peakBand (display.postSpectrum)), highHz, 200.0);
    EXPECT_EQ (bandsOf (display.preSpectrum), pre);
    EXPECT_TRUE (everyBandFiniteAndAboveFloor (display.postSpectrum));
}

TEST_F (SpectrumAnalysis, TheProcessorFeedsBothSpectra)
{
    processor.prepareToPlay (48000.0, 512);
    const auto hz = 85 * binHz (48000.0);
    const auto signal = tone (48000.0, hz, 0.25, settledLength + 8192);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int start = 0; start + 512 <= (int) signal.size(); start += 512)
    {
        buffer.copyFrom (0, 0, signal.data() + start, 512);
        buffer.copyFrom (1, 0, signal.data() + start, 512);
        processor.processBlock (buffer, midi);

        display.analyseFifo (processor.engine.inputFifo, display.preSpectrum);
        display.analyseFifo (processor.engine.outputFifo, display.postSpectrum);
    }

    const auto prePeak = peakBand (display.preSpectrum);
    EXPECT_NEAR (display.preSpectrum.bandsDb[prePeak], toneLevelDb (0.25, prePeak), 0.05)
        << "the input queue carries the mean of the channels, unprocessed";
    EXPECT_LE (std::abs (peakBand (display.postSpectrum) - prePeak), 1) << "the processed tone stays where it was";
    EXPECT_TRUE (everyBandFiniteAndAboveFloor (display.postSpectrum));
}

TEST_F (SpectrumAnalysis, NonFiniteAndHugeSamplesNeverReachTheBands)
{
    setSampleRate (48000.0);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto loud = tone (48000.0, 1000.0, 0.5, 2 * windowSize);

    struct Case
    {
        const char* name;
        std::vector<float> samples;
    };

    const auto with = [&] (float value, int every)
    {
        auto s = loud;

        for (size_t i = 0; i < s.size(); i += (size_t) every)
            s[i] = value;

        return s;
    };

    const auto scaled = [&] (float gain)
    {
        auto s = loud;

        for (auto& x : s)
            x *= gain;

        return s;
    };

    const Case cases[] {
        { "NaN throughout", std::vector<float> ((size_t) (2 * windowSize), nan) },
        { "one NaN in a tone", with (nan, 100000) },
        { "one +inf in a tone", with (inf, 100000) },
        { "-inf every 7th sample", with (-inf, 7) },
        { "a tone near the float limit", scaled (3.0e38f) },
        { "denormals", scaled (1.0e-40f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumTrace trace;
        feed (display, fifo, trace, c.samples);
        ASSERT_TRUE (everyBandFiniteAndAboveFloor (trace));
        EXPECT_TRUE (std::isfinite (display.spectrumActivity));

        // And the display recovers: after three seconds of silence every band is near the floor.
        feed (display, fifo, trace, std::vector<float> (144000, 0.0f));
        ASSERT_TRUE (everyBandFiniteAndAboveFloor (trace));

        for (int i = 0; i < spectrumBands; ++i)
            EXPECT_LT (trace.bandsDb[i], -55.0f) << "band " << i;
    }

    // Huge but finite host input makes the engine's mono mix overflow; the spectrum stays sane.
    {
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();

        for (int block = 0; block < 20; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 3.0e38f, 512);

            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            display.analyseFifo (processor.engine.inputFifo, display.preSpectrum);
            display.analyseFifo (processor.engine.outputFifo, display.postSpectrum);
        }

        EXPECT_TRUE (everyBandFiniteAndAboveFloor (display.preSpectrum));
        EXPECT_TRUE (everyBandFiniteAndAboveFloor (display.postSpectrum));
    }
}

TEST_F (SpectrumAnalysis, FramesAllocateNothingOnceRunning)
{
    setSampleRate (48000.0);
    const auto signal = tone (48000.0, 1000.0, 0.5, 800 * 200) + noise (0.05f, 800 * 200);
    SpectrumTrace trace;
    feed (display, fifo, trace, { signal.begin(), signal.begin() + 8000 }, 800);

    // About one 60 Hz frame of 48 kHz audio per drain, with many analysis steps among them.
    const std::vector<float> running (signal.begin() + 8000, signal.end());
    audiothread::ScopedCount counter;
    feed (display, fifo, trace, running, 800);
    EXPECT_EQ (counter.allocations(), 0);
}

TEST_F (SpectrumAnalysis, PreAndPostGetNewDataInTheSameFrame)
{
    // Frames of 800 samples (48 kHz at 60 Hz). The audio thread queues a block's output after its
    // input, so the output can reach a frame later, or (after one queue dropped what the other kept)
    // trail it for good; or the output stops while the input goes on.
    struct Case
    {
        const char* what;
        int outputLag;      // samples of output still to come when the frame drains the queues
        bool outputStops;   // after the first second
        bool togetherAfterSettling;
    };

    const Case cases[] {
        { "in step", 0, false, true },
        { "output one frame late", 800, false, true },
        { "output a block late", 1024, false, true },
        { "output trailing by most of a hop", 1900, false, true },
        { "output stopped", 0, true, false },
    };

    setSampleRate (48000.0);
    constexpr int frame = 800, frames = 240;
    const auto signal = tone (48000.0, 440.0, 0.3, frame * frames + 4096) + noise (0.2f, frame * frames + 4096);

    for (const auto& c : cases)
    {
        KorvaloAudioProcessor host;
        host.setRateAndBufferSizeDetails (48000.0, 512);
        host.engine.inputFifo.resize (32768);
        host.engine.outputFifo.resize (32768);
        SpectrumCrossoverDisplay frameDisplay { host };

        int preOnly = 0, postOnly = 0, both = 0, preAfterStop = 0;

        for (int f = 0; f < frames; ++f)
        {
            host.engine.inputFifo.push (signal.data() + f * frame, frame);

            if (! (c.outputStops && f >= 60))
            {
                const auto outputEnd = (f + 1) * frame - c.outputLag;
                const auto outputStart = juce::jmax (0, f * frame - c.outputLag);

                if (outputEnd > outputStart)
                    host.engine.outputFifo.push (signal.data() + outputStart, outputEnd - outputStart);
            }

            const auto preBefore = bandsOf (frameDisplay.preSpectrum), postBefore = bandsOf (frameDisplay.postSpectrum);
            frameDisplay.analyseSpectra();
            const auto preNew = bandsOf (frameDisplay.preSpectrum) != preBefore;
            const auto postNew = bandsOf (frameDisplay.postSpectrum) != postBefore;

            // The first frames realign the queues.
            if (f >= 10)
            {
                preOnly += preNew && ! postNew ? 1 : 0;
                postOnly += postNew && ! preNew ? 1 : 0;
                both += preNew && postNew ? 1 : 0;
            }

            preAfterStop += c.outputStops && f >= 70 && preNew ? 1 : 0;
        }

        if (c.togetherAfterSettling)
        {
            EXPECT_EQ (preOnly, 0) << c.what;
            EXPECT_EQ (postOnly, 0) << c.what;

            // One step per 2048 samples: about 23 per second, none lost.
            EXPECT_NEAR (both, (frames - 10) * frame / hop, 2) << c.what;
        }
        else
        {
            // A curve whose partner has gone quiet still moves, after a short wait for it each time.
            EXPECT_GE (preAfterStop, (frames - 70) * frame / hop / 3) << c.what;
        }

        EXPECT_LT (frameDisplay.preSpectrum.pendingSamples.size(), (size_t) (windowSize + 3 * frame)) << c.what;
        EXPECT_LT (frameDisplay.postSpectrum.pendingSamples.size(), (size_t) (windowSize + 3 * frame)) << c.what;
    }
}
