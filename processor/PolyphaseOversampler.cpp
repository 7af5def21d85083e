// Half-band polyphase IIR oversampling, bit for bit as juce::dsp::Oversampling computes it.
#include "processor/PolyphaseOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace
{
// Oversampling's own settings for stage n at maximum quality: transition widths and stop-band levels.
struct StageDesign
{
    float widthUp, stopbandUp, widthDown, stopbandDown;
};

StageDesign designFor (int n)
{
    return { 0.10f * (n == 0 ? 0.5f : 1.0f), -90.0f + 10.0f * (float) n,
             0.12f * (n == 0 ? 0.5f : 1.0f), -75.0f + 10.0f * (float) n };
}

// The all-pass coefficients of both paths, laid out as the stage's lanes: direct path in lanes 0 and 1,
// delayed path in lanes 2 and 3. The delayed path is never longer; where it is shorter, the last
// section passes its lanes through.
void layOut (float width, float stopband, std::vector<Lanes>& coefficients, LaneMask& passThrough)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, stopband);
    std::vector<float> direct, delayed;

    for (int i = 0; i < structure.directPath.size(); ++i)
        direct.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

    // The delayed path's first entry is the one-sample delay, which the structure provides by itself.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    jassert (delayed.size() <= direct.size() && direct.size() - delayed.size() <= 1);
    coefficients.clear();

    for (size_t i = 0; i < direct.size(); ++i)
    {
        const auto d = i < delayed.size() ? delayed[i] : 0.0f;
        coefficients.push_back (Lanes { direct[i], direct[i], d, d });
    }

    passThrough = delayed.size() < direct.size() ? LaneMask { 0, 0, -1, -1 } : LaneMask {};
}

// Both paths' all-pass cascades with their length known to the compiler, so that coefficients and
// states stay in registers for a whole chunk. Each section: output = a x input + state;
// state = input - a x output.
template <int count>
struct Cascade
{
    Cascade (const std::vector<Lanes>& coefficients, const std::vector<Lanes>& states, LaneMask pass) noexcept
        : passThrough (pass)
    {
        for (int n = 0; n < count; ++n)
        {
            a[n] = coefficients[(size_t) n];
            s[n] = states[(size_t) n];
        }
    }

    Lanes operator() (Lanes x) noexcept
    {
        for (int n = 0; n < count; ++n)
        {
            const auto y = a[n] * x + s[n];
            s[n] = x - a[n] * y;
            x = n + 1 == count ? select (passThrough, x, y) : y;
        }

        return x;
    }

    void store (std::vector<Lanes>& states) const noexcept
    {
        for (int n = 0; n < count; ++n)
            states[(size_t) n] = s[n];
    }

    Lanes a[(size_t) count], s[(size_t) count];
    LaneMask passThrough;
};

constexpr int maxSections = 8;

// Calls fn with the cascade length as a compile-time constant.
template <int count = 1, typename Fn>
void withLength (int length, Fn&& fn)
{
    if constexpr (count < maxSections)
    {
        if (length > count)
        {
            withLength<count + 1> (length, fn);
            return;
        }
    }

    fn (std::integral_constant<int, count> {});
}

// Odd lanes belong to the right channel, which a mono chunk leaves as it was.
inline void keepRight (std::vector<Lanes>& now, const Lanes* before) noexcept
{
    for (size_t i = 0; i < now.size(); ++i)
        now[i] = keepRightLanes (now[i], before[i]);
}
} // namespace

PolyphaseOversampler::PolyphaseOversampler (int numStages)
{
    stages.resize ((size_t) juce::jlimit (0, 2, numStages));

    for (size_t n = 0; n < stages.size(); ++n)
    {
        const auto design = designFor ((int) n);
        auto& stage = stages[n];
        layOut (design.widthUp, design.stopbandUp, stage.upCoefficients, stage.upPassThrough);
        layOut (design.widthDown, design.stopbandDown, stage.downCoefficients, stage.downPassThrough);
        jassert ((int) stage.upCoefficients.size() <= maxSections && (int) stage.downCoefficients.size() <= maxSections);
        stage.upState.assign (stage.upCoefficients.size(), Lanes {});
        stage.downState.assign (stage.downCoefficients.size(), Lanes {});
    }

    // JUCE works the latency out from the filters' phase; its figure is the one to report. It depends
    // on the number of stages alone, so JUCE's oversampler is built once for each.
    static const auto latencies = []
    {
        std::array<float, 3> figures {};

        for (size_t n = 1; n < figures.size(); ++n)
            figures[n] = juce::dsp::Oversampling<float> (2, n, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                         true, false)
                             .getLatencyInSamples();

        return figures;
    }();

    latency = latencies[stages.size()];
}

void PolyphaseOversampler::initProcessing (int maxSamples)
{
    auto frames = (size_t) std::max (1, maxSamples);
    inputFrames.assign (frames * 2, 0.0f);

    for (auto& stage : stages)
    {
        frames *= 2;
        stage.frames.assign (frames * 2, 0.0f);
    }

    reset();
}

void PolyphaseOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.upState.begin(), stage.upState.end(), Lanes {});
        std::fill (stage.downState.begin(), stage.downState.end(), Lanes {});
        stage.downDelay = Lanes {};
        std::fill (stage.frames.begin(), stage.frames.end(), 0.0f);
    }
}

float* PolyphaseOversampler::processSamplesUp (const float* const* input, int numChannels, int numSamples) noexcept
{
    const auto mono = numChannels < 2;

    for (int i = 0; i < numSamples; ++i)
    {
        inputFrames[(size_t) i * 2] = input[0][i];

        if (! mono)
            inputFrames[(size_t) i * 2 + 1] = input[1][i];
    }

    if (stages.empty())
        return inputFrames.data();

    const float* in = inputFrames.data();
    auto frames = numSamples;

    // JUCE hands the later stages the earlier stage's whole two-channel buffer, so only the first
    // stage sees a mono chunk as mono.
    for (size_t n = 0; n < stages.size(); ++n)
    {
        upStage (stages[n], in, frames, mono && n == 0);
        in = stages[n].frames.data();
        frames *= 2;
    }

    return stages.back().frames.data();
}

void PolyphaseOversampler::processSamplesDown (float* const* output, int numChannels, int numSamples) noexcept
{
    const auto mono = numChannels < 2;

    if (! stages.empty())
    {
        auto frames = numSamples << (int) (stages.size() - 1);

        for (auto n = stages.size() - 1; n > 0; --n)
        {
            downStage (stages[n], stages[n - 1].frames.data(), frames, false);
            frames /= 2;
        }

        downStage (stages[0], inputFrames.data(), numSamples, mono);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        output[0][i] = inputFrames[(size_t) i * 2];

        if (! mono)
            output[1][i] = inputFrames[(size_t) i * 2 + 1];
    }
}

void PolyphaseOversampler::upStage (Stage& stage, const float* in, int numInputFrames, bool mono) noexcept
{
    Lanes before[maxSections];
    std::copy (stage.upState.begin(), stage.upState.end(), before);

    auto* out = stage.frames.data();

    withLength ((int) stage.upCoefficients.size(), [&] (auto length)
    {
        Cascade<decltype (length)::value> cascade (stage.upCoefficients, stage.upState, stage.upPassThrough);

        for (int i = 0; i < numInputFrames; ++i)
        {
            const auto left = in[i * 2];
            const auto right = mono ? 0.0f : in[i * 2 + 1];

            // Both paths at once; their outputs are the two oversampled frames, in order.
            const auto y = cascade (Lanes { left, right, left, right });

            if (mono)
            {
                out[i * 4] = y[0];
                out[i * 4 + 2] = y[2];
            }
            else
            {
                std::memcpy (out + i * 4, &y, sizeof (y));
            }
        }

        cascade.store (stage.upState);
    });

    if (mono)
        keepRight (stage.upState, before);

    for (auto& s : stage.upState)
        snapToZero (s);
}

void PolyphaseOversampler::downStage (Stage& stage, float* out, int numOutputFrames, bool mono) noexcept
{
    Lanes before[maxSections];
    std::copy (stage.downState.begin(), stage.downState.end(), before);
    const auto delayBefore = stage.downDelay;

    const auto* in = stage.frames.data();
    auto delay = stage.downDelay;

    withLength ((int) stage.downCoefficients.size(), [&] (auto length)
    {
        Cascade<decltype (length)::value> cascade (stage.downCoefficients, stage.downState, stage.downPassThrough);

        for (int i = 0; i < numOutputFrames; ++i)
        {
            Lanes x;
            std::memcpy (&x, in + i * 4, sizeof (x));

            // Even frames through the direct path, odd ones through the delayed path; the delayed result
            // is added one output sample later.
            const auto y = cascade (x);
            const auto sum = (delay + y) * 0.5f;
            out[i * 2] = sum[0];

            if (! mono)
                out[i * 2 + 1] = sum[1];

            delay = shuffle<2, 3, 2, 3> (y, y);
        }

        cascade.store (stage.downState);
    });

    stage.downDelay = delay;

    if (mono)
    {
        keepRight (stage.downState, before);
        stage.downDelay = keepRightLanes (stage.downDelay, delayBefore);
    }

    for (auto& s : stage.downState)
        snapToZero (s);
}
