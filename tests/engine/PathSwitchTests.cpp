// When a change of the signal path may be made at once, which loads are cross-faded, and the fade.
#include "processor/PathSwitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// At 48 kHz one millisecond is 48 samples, which is where the fadeBetween cases below switch from
// in time to apart.
constexpr double rate = 48000.0;
// quietSamplesNeeded adds this to every rest. For example, a 1000 Hz crossover needs 500 +
// ceil(0.02 * 48000) = 500 + 960 = 1460 samples.
constexpr int longestLatency = 500;
} // namespace

TEST (PathSwitch, QuietOnceInputAndOutputHaveRestedAsLongAsTheLowestCrossoverRings)
{
    // A crossover at 20 Hz keeps ringing above -120 dBFS for about 200 ms, one at 60 Hz for 70 ms.
    PathSwitch quiet;
    quiet.prepare (rate, longestLatency);
    // At 20 Hz that is at least 500 + 9600 = 10100 samples, and at 60 Hz at least 500 + 3216 =
    // 3716.
    EXPECT_GE (quiet.quietSamplesNeeded (20.0f), longestLatency + (int) (0.2 * rate));
    EXPECT_GE (quiet.quietSamplesNeeded (60.0f), longestLatency + (int) (0.067 * rate));
    EXPECT_LT (quiet.quietSamplesNeeded (60.0f), quiet.quietSamplesNeeded (20.0f));
    EXPECT_EQ (quiet.quietSamplesNeeded (1000.0f), longestLatency + (int) std::ceil (0.02 * rate)) << "the shortest rest";

    enum class Heard { input, output };

    for (const auto heard : { Heard::input, Heard::output })
    {
        for (const auto crossover : { 20.0f, 60.0f, 1000.0f })
        {
            SCOPED_TRACE ((heard == Heard::input ? "input, " : "output, ") + std::to_string ((int) crossover) + " Hz");
            PathSwitch s;
            s.prepare (rate, longestLatency);
            // A switch that has just been prepared has heard nothing, so a change may be made at
            // once.
            EXPECT_TRUE (s.isQuiet (crossover)) << "nothing heard since prepare";

            // The last sample of a chunk of 64 is heard; the other side stays silent throughout.
            if (heard == Heard::input)
                s.hearInput (63, 64);
            else
                s.hearOutput (63, 64);

            // One heard sample on either side is enough to make the path busy. The silent side
            // cannot hide it.
            EXPECT_FALSE (s.isQuiet (crossover));
            const auto needed = s.quietSamplesNeeded (crossover);
            int rested = 0;

            // Both sides are fed silence in odd chunks of 37 until one more chunk would reach the
            // rest. For 1000 Hz this stops at 1443 of 1460, with 17 samples left.
            for (; rested + 37 < needed; rested += 37)
            {
                s.hearInput (-1, 37);
                s.hearOutput (-1, 37);
            }

            // The rest is counted from the end of the 64-sample chunk, so one sample short of
            // needed must still be busy.
            EXPECT_FALSE (s.isQuiet (crossover)) << rested << " of " << needed;
            // Both sides must rest for the full count. Feeding only one side would leave the
            // switch busy.
            s.hearInput (-1, needed - rested);
            s.hearOutput (-1, needed - rested);
            EXPECT_TRUE (s.isQuiet (crossover));

            // reset forgets what was heard, as prepare does.
            s.reset();
            EXPECT_TRUE (s.isQuiet (crossover)) << "after a reset";
        }
    }
}

TEST (PathSwitch, CrossFadeHandsOverOnceTheNewPathsLatencyHasPassed)
{
    constexpr int fadeStart = 100;

    // Channel 0 has the new path at 1 and the old one silent, channel 1 the other way round: what is
    // heard on each is the gain of one path.
    struct Gains
    {
        std::vector<float> entering, leaving;
        bool operator== (const Gains& other) const { return entering == other.entering && leaving == other.leaving; }
    };

    // Each call prepares a fresh switch and begins a fade 100 samples ahead. It then renders the
    // same total length in chunks of the given size and records both channels.
    const auto run = [&] (PathSwitch::Fade kind, int fadeLength, int chunkSize)
    {
        // The extra 300 samples after the fade check that the new path stays alone at full gain.
        const auto total = fadeStart + fadeLength + 300;
        PathSwitch s;
        s.prepare (rate, longestLatency);
        s.begin (fadeStart, kind);
        Gains heard;
        std::vector<float> out[2] { std::vector<float> ((size_t) chunkSize), std::vector<float> ((size_t) chunkSize) };
        std::vector<float> leaving[2] { std::vector<float> ((size_t) chunkSize), std::vector<float> ((size_t) chunkSize) };

        for (int at = 0; at < total; at += chunkSize)
        {
            const auto n = std::min (chunkSize, total - at);
            // isActive is checked at the start of each chunk, so it covers the fade's whole span,
            // including its delay before the start.
            EXPECT_EQ (s.isActive(), at < fadeStart + fadeLength) << "at " << at;
            // crossFade writes into the outs in place, so both channels are refilled with their
            // constant paths for every chunk.
            std::fill (out[0].begin(), out[0].end(), 1.0f);
            std::fill (leaving[0].begin(), leaving[0].end(), 0.0f);
            std::fill (out[1].begin(), out[1].end(), 0.0f);
            std::fill (leaving[1].begin(), leaving[1].end(), 1.0f);
            float* outs[] { out[0].data(), out[1].data() };
            const float* leavings[] { leaving[0].data(), leaving[1].data() };
            // Only n samples are blended, so the last, shorter chunk leaves the rest of the
            // vectors unused.
            s.crossFade (outs, leavings, 2, n);
            heard.entering.insert (heard.entering.end(), out[0].begin(), out[0].begin() + n);
            heard.leaving.insert (heard.leaving.end(), out[1].begin(), out[1].begin() + n);
        }

        return heard;
    };

    struct Case
    {
        const char* name;
        PathSwitch::Fade kind;
        double seconds;
        std::function<double (double, double)> sum; // what stays 1 all through the fade
    };

    const Case cases[] {
        // The same music in phase: gains that add to 1 keep its level.
        { "in time", PathSwitch::Fade::inTime, PathSwitch::fadeSeconds, [] (double in, double out) { return in + out; } },
        // Music some milliseconds apart is largely uncorrelated: powers that add to 1 keep its level.
        { "apart", PathSwitch::Fade::apart, PathSwitch::apartFadeSeconds, [] (double in, double out) { return in * in + out * out; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fade length in samples is rounded, so the loop bounds below match the switch's own
        // count.
        const auto fadeLength = (int) std::lround (c.seconds * rate);
        const auto total = fadeStart + fadeLength + 300;
        const auto heard = run (c.kind, fadeLength, 512);

        for (int i = 0; i < total; ++i)
        {
            const auto in = heard.entering[(size_t) i];
            const auto out = heard.leaving[(size_t) i];

            // Each path is heard unchanged where it is heard alone.
            if (i < fadeStart)
            {
                ASSERT_EQ (in, 0.0f) << "the old path alone at " << i;
                ASSERT_EQ (out, 1.0f) << "the old path alone at " << i;
            }
            else if (i >= fadeStart + fadeLength)
            {
                ASSERT_EQ (in, 1.0f) << "the new path alone at " << i;
                ASSERT_EQ (out, 0.0f) << "the new path alone at " << i;
            }
            else
            {
                // Apart, near either end a gain moves from 1 by less than float resolves.
                ASSERT_GE (in, heard.entering[(size_t) i - 1]) << "rising at " << i;
                ASSERT_LE (out, heard.leaving[(size_t) i - 1]) << "falling at " << i;
                ASSERT_NEAR (c.sum (in, out), 1.0, 1.0e-5) << "at " << i;
            }
        }

        // Where the two gains are equal, the in-time rule puts both at 0.5 and the apart rule at
        // about 0.707.
        const auto half = (size_t) (fadeStart + fadeLength / 2);
        EXPECT_NEAR (heard.entering[half], heard.leaving[half], 0.01f) << "half way";

        // Chunks of 1, 37 and 100 must give exactly the gains of 512-sample chunks. The fade's
        // position may not depend on block boundaries.
        for (const int chunkSize : { 1, 37, 100 })
            EXPECT_TRUE (run (c.kind, fadeLength, chunkSize) == heard) << "chunks of " << chunkSize;
    }
}

TEST (PathSwitch, PathsWhoseLatenciesDifferByAMillisecondOrMoreFadeApart)
{
    PathSwitch s;
    s.prepare (rate, longestLatency);
    using Fade = PathSwitch::Fade;

    // An oversampler's few samples, and the smallest lookahead step, stay in time.
    EXPECT_EQ (s.fadeBetween (240, 240), Fade::inTime);
    // A difference of 4 samples is well under 1 ms and stays in time.
    EXPECT_EQ (s.fadeBetween (0, 4), Fade::inTime);
    EXPECT_EQ (s.fadeBetween (484, 480), Fade::inTime);
    // 47 samples is the largest difference that stays in time at 48 kHz.
    EXPECT_EQ (s.fadeBetween (0, 47), Fade::inTime);
    // 48 samples, exactly 1 ms, is the smallest difference that fades apart.
    EXPECT_EQ (s.fadeBetween (0, 48), Fade::apart);
    // The order of the two latencies does not matter.
    EXPECT_EQ (s.fadeBetween (48, 0), Fade::apart);
    EXPECT_EQ (s.fadeBetween (120, 484), Fade::apart);
}

TEST (PathSwitch, ALoadCrossFadesOnlyTheSwitchesThatWouldJump)
{
    struct Case
    {
        const char* name;
        std::function<void (EngineSettings&)> change;
        bool crossFaded;
    };

    const Case cases[] {
        { "band off", [] (EngineSettings& s) { s.bands[3].on = false; }, true },
        { "band upward", [] (EngineSettings& s) { s.bands[0].upward = true; }, true },
        { "first version", [] (EngineSettings& s) { s.dspVersion = 1; }, true },
        { "threshold, ratio, makeup, range", [] (EngineSettings& s) { s.bands[2].thresh = -40.0f; s.bands[2].ratio = 8.0f; s.bands[2].makeup = 6.0f; s.bands[2].range = 10.0f; }, false },
        { "attack, release, knee", [] (EngineSettings& s) { s.bands[5].attack = 50.0f; s.bands[5].release = 300.0f; s.bands[5].knee = 6.0f; }, false },
        { "detector, its filter", [] (EngineSettings& s) { s.bands[1].detector = 0; s.bands[1].detHpfHz = 200.0f; }, false },
        { "solo and mute", [] (EngineSettings& s) { s.bands[1].solo = true; s.bands[4].mute = true; }, false },
        { "harmonics mode, drive, compensation", [] (EngineSettings& s) { s.harmInMode = 1; s.harmIn = 0.4f; s.harmComp = false; }, false },
        { "crossovers, mix, trim, exciter", [] (EngineSettings& s) { s.xover[0] = 40.0f; s.mix = 0.5f; s.outputTrim = -6.0f; s.harmOut = 0.3f; }, false },
    };

    for (const auto& c : cases)
    {
        // A default record has one change applied. The default record itself is the other side.
        EngineSettings changed;
        c.change (changed);
        // Both directions are checked, so switchesDiffer gives the same answer whichever settings
        // are leaving.
        EXPECT_EQ (PathSwitch::switchesDiffer (EngineSettings {}, changed), c.crossFaded) << c.name;
        EXPECT_EQ (PathSwitch::switchesDiffer (changed, EngineSettings {}), c.crossFaded) << c.name;
    }

    // Identical settings never call for a cross-fade.
    EXPECT_FALSE (PathSwitch::switchesDiffer (EngineSettings {}, EngineSettings {}));
}
