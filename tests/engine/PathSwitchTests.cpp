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
constexpr double rate = 48000.0;
constexpr int longestLatency = 500;
} // namespace

TEST (PathSwitch, QuietOnceInputAndOutputHaveRestedAsLongAsTheLowestCrossoverRings)
{
    // A crossover at 20 Hz keeps ringing above -120 dBFS for about 200 ms, one at 60 Hz for 70 ms.
    PathSwitch quiet;
    quiet.prepare (rate, longestLatency);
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
            EXPECT_TRUE (s.isQuiet (crossover)) << "nothing heard since prepare";

            // The last sample of a chunk of 64 is heard; the other side stays silent throughout.
            if (heard == Heard::input)
                s.hearInput (63, 64);
            else
                s.hearOutput (63, 64);

            EXPECT_FALSE (s.isQuiet (crossover));
            const auto needed = s.quietSamplesNeeded (crossover);
            int rested = 0;

            for (; rested + 37 < needed; rested += 37)
            {
                s.hearInput (-1, 37);
                s.hearOutput (-1, 37);
            }

            EXPECT_FALSE (s.isQuiet (crossover)) << rested << " of " << needed;
            s.hearInput (-1, needed - rested);
            s.hearOutput (-1, needed - rested);
            EXPECT_TRUE (s.isQuiet (crossover));

            s.reset();
            EXPECT_TRUE (s.isQuiet (crossover)) << "after a reset";
        }
    }
}

TEST (PathSwitch, CrossFadeHandsOverOnceTheNewPathsLatencyHasPassed)
{
    constexpr int fadeStart = 100;
    const auto fadeLength = (int) std::lround (PathSwitch::fadeSeconds * rate);
    const auto total = fadeStart + fadeLength + 300;

    // The old path plays -1, the new one +1: what is heard is the new path's weight, times 2, minus 1.
    const auto run = [&] (int chunkSize)
    {
        PathSwitch s;
        s.prepare (rate, longestLatency);
        s.begin (fadeStart);
        std::vector<float> heard;
        std::vector<float> out ((size_t) chunkSize), leaving ((size_t) chunkSize);

        for (int at = 0; at < total; at += chunkSize)
        {
            const auto n = std::min (chunkSize, total - at);
            EXPECT_EQ (s.isActive(), at < fadeStart + fadeLength) << "at " << at;
            std::fill (out.begin(), out.end(), 1.0f);
            std::fill (leaving.begin(), leaving.end(), -1.0f);
            float* outs[] { out.data() };
            const float* leavings[] { leaving.data() };
            s.crossFade (outs, leavings, 1, n);
            heard.insert (heard.end(), out.begin(), out.begin() + n);
        }

        return heard;
    };

    const auto heard = run (512);

    for (int i = 0; i < total; ++i)
    {
        if (i < fadeStart)
            ASSERT_EQ (heard[(size_t) i], -1.0f) << "the old path alone at " << i;
        else if (i >= fadeStart + fadeLength)
            ASSERT_EQ (heard[(size_t) i], 1.0f) << "the new path alone at " << i;
        else
            ASSERT_GT (heard[(size_t) i], heard[(size_t) i - 1]) << "rising at " << i;
    }

    EXPECT_NEAR (heard[(size_t) (fadeStart + fadeLength / 2)], 0.0f, 0.01f) << "half way";

    for (const int chunkSize : { 1, 37, 100 })
        EXPECT_EQ (run (chunkSize), heard) << "chunks of " << chunkSize;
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
        EngineSettings changed;
        c.change (changed);
        EXPECT_EQ (PathSwitch::switchesDiffer (EngineSettings {}, changed), c.crossFaded) << c.name;
        EXPECT_EQ (PathSwitch::switchesDiffer (changed, EngineSettings {}), c.crossFaded) << c.name;
    }

    EXPECT_FALSE (PathSwitch::switchesDiffer (EngineSettings {}, EngineSettings {}));
}
