// Set-up, chunk loops and static curve of the band compressor.
#include "processor/BandCompressor.h"

#include "processor/SimdLanes.h"

#include <algorithm>

namespace
{
// -20 dB gives 0.1; +6 dB gives about 1.995.
float decibelsToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

// A tiny margin keeps rounding at the curve's edge on the side that computes it in full.
constexpr float edgeMargin = 1.0e-4f;
} // namespace

void BandCompressor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // Holds 10 ms plus 4 spare frames: at 48 kHz that is 484 stereo frames, interleaved as 968
    // floats. The allocation happens here rather than in process.
    ringFrames = (int32_t) std::ceil (0.01 * sampleRate) + 4;
    lookaheadRing.assign ((size_t) ringFrames * 2, 0.0f);
    reset();
}

void BandCompressor::configure (const BandSettings& band, float detectorBlendValue, float drive,
                                int32_t version, int lookahead) noexcept
{
    thresh = band.thresh;
    ratio = band.ratio;
    knee = band.knee;
    attack = band.attack;
    release = band.release;
    makeup = band.makeup;
    range = band.range;
    upward = band.upward;
    detectorBlend = detectorBlendValue;
    detHpfHz = band.detHpfHz;
    detectorDrive = drive;
    dspVersion = version;
    setLookahead (lookahead);

    const auto rate = (float) sampleRate;
    // One-pole coefficients exp(-1 / (rate × seconds)): 10 ms at 48 kHz gives about 0.9979. A zero
    // or negative time gives 0, so the follower jumps at once.
    attackCoef = attack * 0.001f <= 0.0f ? 0.0f : std::exp (-1.0f / (rate * attack * 0.001f));
    releaseCoef = release * 0.001f <= 0.0f ? 0.0f : std::exp (-1.0f / (rate * release * 0.001f));
    rmsCoef = std::exp (-1.0f / (rate * 0.05f));
    gainCoef = std::exp (-1.0f / (rate * 0.02f));

    hpfEnabled = detHpfHz > 1.0f;

    if (hpfEnabled)
        hpfCoef = std::exp (-2.0f * 3.14159265358979f * detHpfHz / rate);

    // For zero or negative drive, driveNorm keeps its previous value.
    if (detectorDrive > 0.0f)
        driveNorm = std::tanh (detectorDrive + 1.0f);

    // From version 2, drive fades in over its first 0.5 (a drive of 0.25 gives 0.5); earlier
    // versions always use 1.
    driveBlend = dspVersion >= 2 ? std::clamp (detectorDrive / 5.0f / 0.1f, 0.0f, 1.0f) : 1.0f;

    const auto halfKnee = knee < 0.01f ? 0.0f : knee * 0.5f;
    // Linear levels at the knee's edges, widened by the margin. A -20 dB threshold with a 6 dB
    // knee puts silentBelow just under 10^(-23/20), about 0.0708.
    silentBelow = decibelsToGain (thresh - halfKnee) * (1.0f - edgeMargin);
    silentAbove = decibelsToGain (thresh + halfKnee) * (1.0f + edgeMargin);

    // Below the logarithm's 1e-6 floor the shortcut would no longer match the curve.
    if (! (silentBelow > 1.0e-6f))
        silentBelow = 0.0f;

    // The negated compare also catches NaN, so silentAbove stays finite.
    if (! (silentAbove < 1.0e30f))
        silentAbove = 1.0e30f;

    // Multiplying by ln(10)/20 makes this 10^(makeup/20), the gain used for silent samples.
    makeupGain = std::exp (makeup * 0.1151292546497023f);
}

void BandCompressor::setLookahead (int lookahead) noexcept
{
    // Keeps the read position within one ring length behind the write; prepare must run first to
    // size the ring.
    lookaheadSamples = std::clamp<int32_t> (lookahead, 0, ringFrames - 1);
}

float BandCompressor::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto ch = numChannels > 1 ? 2 : 1;
    float smallest = 0.0f, largest = 0.0f;

    // Three passes per slice: the detector and envelope (a recursion, sample by sample), the gain
    // curve (independent per sample, four at a time), then the smoothing, delay and multiply.
    alignas (16) float envelopes[sliceLength + 3];
    alignas (16) float changes[sliceLength + 3];
    alignas (16) float targets[sliceLength + 3];

    // Slices hold at most sliceLength samples. The three spare floats per array let computeGains
    // pad a partial slice to a multiple of four.
    for (int start = 0; start < numSamples; start += sliceLength)
    {
        const auto n = std::min (sliceLength, numSamples - start);
        float* slice[2] { channels[0] + start, ch > 1 ? channels[1] + start : nullptr };

        followEnvelope (slice, ch, n, envelopes);
        computeGains (envelopes, n, changes, targets);

        // Both start at 0, so the result is the deepest cut (≤ 0 dB) or largest boost (≥ 0 dB) in
        // the block, and 0 when numSamples is 0.
        for (int i = 0; i < n; ++i)
        {
            const auto g = changes[i];
            smallest = std::min (smallest, g);
            largest = std::max (largest, g);
        }

        applyGains (slice, ch, n, targets);
    }

    repairState();
    return upward ? largest : smallest;
}

void BandCompressor::followEnvelope (float* const* x, int ch, int numSamples, float* envelopes) noexcept
{
    auto ms = meanSquare;
    auto env = envelope;

    for (int i = 0; i < numSamples; ++i)
        envelopes[i] = followFrame (x[0][i], ch > 1 ? x[1][i] : 0.0f, ch, ms, env);

    meanSquare = ms;
    envelope = env;
}

void BandCompressor::computeGains (float* envelopes, int numSamples, float* changes, float* targets) const noexcept
{
    // The slice is rounded up to whole registers; the spare lanes see a harmless level.
    for (int i = numSamples; i % 4 != 0; ++i)
        envelopes[i] = 1.0f;

    // Ratio is held at 1.0001 or above. A ratio of 4 gives slope -0.75, so 10 dB over threshold
    // becomes a 7.5 dB cut.
    const auto slope = splat (1.0f / std::max (1.0001f, ratio) - 1.0f);
    const auto hardKnee = knee < 0.01f;
    const auto kneeWidth = splat (knee);
    const auto halfKnee = splat (knee / 2.0f);
    const auto twiceKnee = splat (2.0f * knee);
    const auto zero = splat (0.0f);

    // The curve of gainComputerDb, four levels at a time.
    const auto curve = [&] (Lanes over)
    {
        if (hardKnee)
            return select (over > 0.0f, slope * over, zero);

        const auto x = over + halfKnee;
        const auto inKnee = slope * x * x / twiceKnee;
        const auto twiceOver = over * 2.0f;
        return select (twiceOver < -kneeWidth, zero, select (twiceOver > kneeWidth, slope * over, inKnee));
    };

    const auto threshold = splat (thresh);
    const auto floorLevel = splat (1.0e-6f);
    const auto lowest = splat (-range);
    // Boost is capped at range but never above 30 dB; cuts stop at -range.
    const auto highest = splat (range > 30.0f ? 30.0f : range);
    const auto makeupDb = splat (makeup);
    const auto silentEdge = splat (upward ? silentAbove : silentBelow);
    const auto silentTarget = splat (makeupGain);
    constexpr auto dbPerOctave = 6.02059991f;   // 20 log10(2)
    constexpr auto octavesPerDb = 0.16609640f;  // log2(10) / 20

    for (int i = 0; i < numSamples; i += 4)
    {
        Lanes env;
        __builtin_memcpy (&env, envelopes + i, sizeof (env));

        // The floor keeps the logarithm finite: silence reads as -120 dB, and a NaN level fails
        // the compare and takes the floor too.
        const auto over = fastLog2 (select (floorLevel < env, env, floorLevel)) * dbPerOctave - threshold;
        // Upward mode mirrors the curve. A level 10 dB under threshold at ratio 4 gives -curve(10)
        // = +7.5 dB before the cap.
        const auto g = upward ? laneMin (highest, -curve (-over)) : laneMax (lowest, curve (over));
        const auto target = fastExp2 ((g + makeupDb) * octavesPerDb);

        // Past the curve's edge the change is exactly 0 dB, as the per-frame path has it.
        const auto silent = ~(upward ? env <= silentEdge : env >= silentEdge);
        const auto change = select (silent, zero, g);
        const auto gainTarget = select (silent, silentTarget, target);
        __builtin_memcpy (changes + i, &change, sizeof (change));
        __builtin_memcpy (targets + i, &gainTarget, sizeof (gainTarget));
    }
}

void BandCompressor::applyGains (float* const* x, int ch, int numSamples, const float* targets) noexcept
{
    auto smoothed = gain;

    for (int i = 0; i < numSamples; ++i)
    {
        // Smooths toward each sample's target with the 20 ms gainCoef, carrying on from the
        // previous block's gain.
        smoothed = (smoothed - targets[i]) * gainCoef + targets[i];

        float frame[2] { x[0][i], ch > 1 ? x[1][i] : 0.0f };

        // The gain comes from the undelayed sample but multiplies the sample read back from the
        // ring, so it leads the audio by lookaheadSamples.
        if (lookaheadSamples > 0)
            writeAndReadRing (frame, ch);

        x[0][i] = frame[0] * smoothed;

        if (ch > 1)
            x[1][i] = frame[1] * smoothed;
    }

    gain = smoothed;
}

void BandCompressor::delayOnly (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Runs the audio through the same ring without gain, keeping the delay equal to process; with
    // no lookahead it does nothing.
    if (lookaheadSamples <= 0)
        return;

    const auto ch = std::min (numChannels, 2);
    float frame[2];

    for (int i = 0; i < numSamples; ++i)
    {
        frame[0] = channels[0][i];
        frame[1] = ch > 1 ? channels[1][i] : 0.0f;

        writeAndReadRing (frame, ch);

        channels[0][i] = frame[0];

        if (ch > 1)
            channels[1][i] = frame[1];
    }
}

void BandCompressor::writeAndReadRing (float* x, int numChannels) noexcept
{
    auto* ring = lookaheadRing.data();
    ring[ringPos * 2] = x[0];
    ring[ringPos * 2 + 1] = numChannels > 1 ? x[1] : x[0];

    if (++ringPos >= ringFrames)
        ringPos = 0;

    // Reads the frame written lookaheadSamples calls ago. With 484 frames, ringPos 0 after a wrap
    // and a lookahead of 10, readPos is -11 + 484 = 473; a lookahead of 0 returns the frame just
    // written.
    auto readPos = ringPos - 1 - lookaheadSamples;

    if (readPos < 0)
        readPos += ringFrames;

    x[0] = ring[readPos * 2];

    if (numChannels > 1)
        x[1] = ring[readPos * 2 + 1];
}

void BandCompressor::reset() noexcept
{
    gain = 1.0f;
    meanSquare = 0.0f;
    envelope = 0.0f;
    std::fill (std::begin (hpfX1), std::end (hpfX1), 0.0f);
    std::fill (std::begin (hpfY1), std::end (hpfY1), 0.0f);
    // Zeroing the ring keeps old audio from replaying; ringFrames and lookaheadSamples are left as
    // they are.
    std::fill (lookaheadRing.begin(), lookaheadRing.end(), 0.0f);
    ringPos = 0;
}

void BandCompressor::repairState() noexcept
{
    // Any non-finite state is reset after each block, so one NaN or infinity cannot carry into
    // later blocks.
    const auto fix = [] (float& state, float fallback)
    {
        if (! std::isfinite (state))
            state = fallback;
    };

    fix (meanSquare, 0.0f);
    fix (envelope, 0.0f);
    fix (gain, 1.0f);

    for (int c = 0; c < 2; ++c)
    {
        fix (hpfX1[c], 0.0f);
        fix (hpfY1[c], 0.0f);
    }
}

float BandCompressor::gainComputerDb (float over, float ratio, float knee) noexcept
{
    const auto slope = 1.0f / std::max (1.0001f, ratio) - 1.0f;

    if (knee < 0.01f)
        return over > 0.0f ? slope * over : 0.0f;

    if (2.0f * over < -knee)
        return 0.0f;

    if (2.0f * over > knee)
        return slope * over;

    // Inside the knee a parabola runs from 0 at over = -knee/2 to slope·over at +knee/2. With a
    // knee of 6 and slope -0.75 it gives -0.5625 dB at over 0 and -2.25 dB at over 3, where it
    // meets the straight part.
    const auto x = over + knee / 2.0f;
    return slope * x * x / (2.0f * knee);
}
