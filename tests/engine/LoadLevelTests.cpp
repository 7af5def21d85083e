// Loads made while music plays: the level moves from the old settings' to the new ones', and never
// beyond them, whatever the load, lookahead, oversampling or host block size.
#include "EngineTestSupport.h"

#include "presets/PresetManager.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;
constexpr size_t window = 480;       // 10 ms
constexpr int windowsAfterLoad = 40; // 400 ms
constexpr float allowedDb = 1.5f;

using Step = std::function<void (KorvaloAudioProcessor&)>;

void set (KorvaloAudioProcessor& p, const juce::String& id, float plainValue) { p.setParameterPlainValue (id, plainValue); }

// The same compression in every band.
void compressEveryBand (KorvaloAudioProcessor& p, float thresh, float ratio, float attack, float release)
{
    for (int b = 0; b < numBands; ++b)
    {
        set (p, bandParamId (b, "thresh"), thresh);
        set (p, bandParamId (b, "ratio"), ratio);
        set (p, bandParamId (b, "attack"), attack);
        set (p, bandParamId (b, "release"), release);
    }
}

// Every band -40 dB at 8:1, slow enough that a compressor starting over needs tens of ms to come back.
void hardCompression (KorvaloAudioProcessor& p) { compressEveryBand (p, -40.0f, 8.0f, 50.0f, 300.0f); }

void everydayCompression (KorvaloAudioProcessor& p) { compressEveryBand (p, -30.0f, 4.0f, 10.0f, 120.0f); }

Step audibleHarmonics (int oversampling)
{
    return [oversampling] (KorvaloAudioProcessor& p)
    {
        set (p, "harmInMode", 1.0f);
        set (p, "harmIn", 0.3f);
        set (p, "harmOs", (float) oversampling);
    };
}

Step both (Step first, Step second)
{
    return [first, second] (KorvaloAudioProcessor& p) { first (p); second (p); };
}

// Slot A holds `a`, slot B `b` on top of it; A is active.
Step slots (Step a, Step b)
{
    return [a, b] (KorvaloAudioProcessor& p)
    {
        a (p);
        p.copyStateToOtherSlot();
        p.setActiveSlot (true);
        b (p);
        p.setActiveSlot (false);
    };
}

Step pressB() { return [] (KorvaloAudioProcessor& p) { p.setActiveSlot (true); }; }
Step pressA() { return [] (KorvaloAudioProcessor& p) { p.setActiveSlot (false); }; }

Step program (int index) { return [index] (KorvaloAudioProcessor& p) { p.setCurrentProgram (index); }; }

// What a host does when it restores a project saved with these settings.
Step hostState (const Step& settings)
{
    KorvaloAudioProcessor source;
    settings (source);
    auto blob = std::make_shared<juce::MemoryBlock>();
    source.getStateInformation (*blob);
    return [blob] (KorvaloAudioProcessor& p) { p.setStateInformation (blob->getData(), (int) blob->getSize()); };
}

// What the editor's preset box does when the user picks a preset saved with these settings.
Step userPreset (const Step& settings)
{
    static int count = 0;
    const auto name = "Level " + std::to_string (++count);
    const auto folder = std::shared_ptr<juce::File> (
        new juce::File (juce::File::createTempFile ("korvalo-load-level")), [] (juce::File* f) { f->deleteRecursively(); delete f; });
    folder->createDirectory();

    const auto managerFor = [folder] (KorvaloAudioProcessor& p)
    {
        auto config = p.buildPresetManagerConfig();
        config.presetFolders = { folder->getFullPathName().toStdString() };
        return std::make_unique<morlen::presets::PresetManager> (std::move (config));
    };

    KorvaloAudioProcessor source;
    settings (source);
    EXPECT_TRUE (managerFor (source)->savePreset (name, false).wasOk());

    return [managerFor, name] (KorvaloAudioProcessor& p)
    {
        auto manager = managerFor (p);

        for (const auto& entry : manager->getLibrary().scan())
        {
            if (entry.name == name)
            {
                EXPECT_TRUE (manager->loadPreset (entry).wasOk());
            }
        }
    };
}

Step threshold (int band, float db)
{
    return [band, db] (KorvaloAudioProcessor& p) { set (p, bandParamId (band, "thresh"), db); };
}

Step lookahead (float ms) { return [ms] (KorvaloAudioProcessor& p) { set (p, "lookaheadMs", ms); }; }

struct LoadCase
{
    const char* name;
    Step setUp;              // the settings heard before the first load
    std::vector<Step> loads; // one after another while the music plays
    int blockSize = 256;
};

// Plays the music in host blocks and makes the first `numLoads` loads at the given samples (or all of
// them before it starts when `loadAt` is empty).
Signal play (const LoadCase& c, const Signal& input, size_t numLoads, const std::vector<size_t>& loadAt)
{
    KorvaloAudioProcessor processor;
    processor.prepareToPlay (rate, c.blockSize);
    c.setUp (processor);

    if (loadAt.empty())
        for (size_t k = 0; k < numLoads; ++k)
            c.loads[k] (processor);

    juce::AudioBuffer<float> buffer (2, c.blockSize);
    juce::MidiBuffer midi;
    Signal out (input.size());
    size_t next = 0;

    for (size_t at = 0; at < input.size(); at += (size_t) c.blockSize)
    {
        while (! loadAt.empty() && next < numLoads && loadAt[next] == at)
            c.loads[next++] (processor);

        const auto n = (int) std::min ((size_t) c.blockSize, input.size() - at);
        buffer.setSize (2, n, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            std::copy (input.begin() + (long) at, input.begin() + (long) at + n, buffer.getWritePointer (ch));

        processor.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) at);
    }

    return out;
}

float levelDb (const Signal& s, size_t from) { return gainDb (std::max (1.0e-9, rms (s, from, from + window))); }

// The furthest any 10 ms window after each load strays outside the span of the two settings' own
// levels at that window, in dB.
struct Stray
{
    float db = 0.0f;
    size_t load = 0;
    int windowIndex = 0;
};

Stray measure (const LoadCase& c, size_t firstLoad, size_t spacing)
{
    const auto length = firstLoad + (c.loads.size() - 1) * spacing + windowsAfterLoad * window + (size_t) c.blockSize;
    auto input = music ((int) length, rate);

    // Peaks near -3 dBFS.
    for (auto& x : input)
        x *= 1.25f;

    std::vector<size_t> loadAt;

    // Loads land between host blocks.
    const auto block = (size_t) c.blockSize;

    for (size_t k = 0; k < c.loads.size(); ++k)
        loadAt.push_back ((firstLoad + k * spacing + block - 1) / block * block);

    const auto switched = play (c, input, c.loads.size(), loadAt);
    std::vector<Signal> steady;

    for (size_t k = 0; k <= c.loads.size(); ++k)
        steady.push_back (play (c, input, k, {}));

    Stray worst;

    for (size_t k = 0; k < c.loads.size(); ++k)
    {
        for (int w = 0; w < windowsAfterLoad; ++w)
        {
            const auto from = loadAt[k] + (size_t) w * window;
            const auto before = levelDb (steady[k], from);
            const auto after = levelDb (steady[k + 1], from);
            const auto heard = levelDb (switched, from);
            const auto stray = std::max ({ heard - std::max (before, after), std::min (before, after) - heard, 0.0f });

            if (stray > worst.db)
                worst = { stray, k, w };
        }
    }

    return worst;
}

void expectWithinSpan (const std::vector<LoadCase>& cases, size_t firstLoad, size_t spacing)
{
    for (const auto& c : cases)
    {
        const auto stray = measure (c, firstLoad, spacing);
        EXPECT_LE (stray.db, allowedDb) << c.name << " (blocks of " << c.blockSize << "): load " << stray.load
                                        << ", " << stray.windowIndex * 10 << "-" << stray.windowIndex * 10 + 10 << " ms after it";
    }
}
} // namespace

TEST (LoadLevel, ABPressesHostStatesAndUserPresetsMoveTheLevelOnlyBetweenTheTwoSettings)
{
    const Step hard = hardCompression;
    const Step everyday = everydayCompression;
    const auto hardB = slots (hard, threshold (2, -39.5f));
    const std::vector<Step> presses { pressB(), pressA() };
    const auto hard4x = both (both (hard, audibleHarmonics (2)), lookahead (5.0f));

    const std::vector<LoadCase> cases {
        { "hard compression, 0.5 dB apart", hardB, presses },
        { "hard compression, 0.5 dB apart, lookahead 5 ms", slots (both (hard, lookahead (5.0f)), threshold (2, -39.5f)), presses },
        { "hard compression, 0.5 dB apart, 2x", slots (both (hard, audibleHarmonics (1)), threshold (2, -39.5f)), presses },
        { "hard compression, 0.5 dB apart, 4x, lookahead 5 ms",
          slots (both (both (hard, audibleHarmonics (2)), lookahead (5.0f)), threshold (2, -39.5f)), presses },
        { "everyday compression, 0.5 dB apart", slots (everyday, threshold (0, -29.5f)), presses },
        { "COPY, then A/B", [hard] (KorvaloAudioProcessor& p) { hard (p); p.copyStateToOtherSlot(); }, presses },
        // A path started for a latency change carries on from the running gain reduction too.
        { "oversampling off and 4x", slots (both (hard, audibleHarmonics (0)), [] (KorvaloAudioProcessor& p) { set (p, "harmOs", 2.0f); }), presses },
        { "a band off and on", slots (hard, [] (KorvaloAudioProcessor& p) { set (p, bandParamId (2, "on"), 0.0f); }), presses },
        { "host states, hard compression 0.5 dB apart", hard,
          { hostState (both (hard, threshold (2, -39.5f))), hostState (hard) } },
        { "host states, 4x, lookahead 5 ms", hard4x, { hostState (both (hard4x, threshold (2, -39.5f))), hostState (hard4x) } },
        { "user presets, hard compression 0.5 dB apart", hard,
          { userPreset (both (hard, threshold (2, -39.5f))), userPreset (hard) } },
    };

    // 1 s of music first: the slowest release has long settled.
    expectWithinSpan (cases, 48000, 28800);
}

// Two settings of different latencies play the music some milliseconds apart: a fade between them
// must not comb the level down where the two overlap.
TEST (LoadLevel, ALoadThatMovesTheLatencyKeepsTheLevelWhileThePathsPlayApart)
{
    const Step hard = hardCompression;
    const Step everyday = everydayCompression;
    const std::vector<Step> presses { pressB(), pressA() };
    const auto between = [] (Step settings, Step a, Step b) { return slots (both (settings, a), b); };
    const auto oversampling = [] (int factor) { return Step ([factor] (KorvaloAudioProcessor& p) { set (p, "harmOs", (float) factor); }); };

    const std::vector<LoadCase> cases {
        { "lookahead 0 and 5 ms", between (hard, lookahead (0.0f), lookahead (5.0f)), presses },
        { "lookahead 0 and 10 ms", between (hard, lookahead (0.0f), lookahead (10.0f)), presses },
        { "lookahead 0 and 0.5 ms", between (hard, lookahead (0.0f), lookahead (0.5f)), presses },
        { "lookahead 0 and 1 ms", between (hard, lookahead (0.0f), lookahead (1.0f)), presses },
        { "lookahead 0 and 2.5 ms", between (hard, lookahead (0.0f), lookahead (2.5f)), presses },
        { "lookahead 0 and 3.5 ms", between (hard, lookahead (0.0f), lookahead (3.5f)), presses },
        { "lookahead 2.5 and 10 ms", between (hard, lookahead (2.5f), lookahead (10.0f)), presses },
        { "lookahead 0 and 5 ms, everyday compression", between (everyday, lookahead (0.0f), lookahead (5.0f)), presses },
        { "oversampling off and 2x", between (hard, audibleHarmonics (0), oversampling (1)), presses },
        { "oversampling 2x and 4x", between (hard, audibleHarmonics (1), oversampling (2)), presses },
        { "oversampling off and 4x, lookahead 0 and 10 ms",
          between (hard, audibleHarmonics (0), both (oversampling (2), lookahead (10.0f))), presses },
        { "host states, lookahead 0 and 5 ms", both (hard, lookahead (0.0f)),
          { hostState (both (hard, lookahead (5.0f))), hostState (both (hard, lookahead (0.0f))) } },
    };

    expectWithinSpan (cases, 48000, 28800);

    LoadCase large { "lookahead 0 and 10 ms", between (hard, lookahead (0.0f), lookahead (10.0f)), presses, 4096 };
    expectWithinSpan ({ large }, 12 * 4096, 7 * 4096);
}

TEST (LoadLevel, FactoryProgramsChosenOneAfterAnother)
{
    const std::vector<LoadCase> cases {
        { "factory programs", program (0), { program (1), program (2), program (3), program (4), program (5) } },
    };

    expectWithinSpan (cases, 48000, 28800);
}

TEST (LoadLevel, EveryHostBlockSizeMovesTheLevelAlike)
{
    const Step hard = hardCompression;
    const auto hardB = slots (both (both (hard, lookahead (5.0f)), audibleHarmonics (2)), threshold (2, -39.5f));

    // Loads land between host blocks, so on whole blocks of the largest size.
    LoadCase large { "hard compression, 4x, lookahead 5 ms", hardB, { pressB(), pressA() }, 4096 };
    expectWithinSpan ({ large }, 12 * 4096, 7 * 4096);

    // One sample at a time is slow to render: everyday settings settle within a shorter lead-in.
    const Step everyday = everydayCompression;
    LoadCase single { "everyday compression, lookahead 5 ms", slots (both (everyday, lookahead (5.0f)), threshold (2, -29.5f)),
                      { pressB() }, 1 };
    expectWithinSpan ({ single }, 24000, 0);
}
