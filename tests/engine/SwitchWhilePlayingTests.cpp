// Loads and oversampling changes made while music plays: heard without a click or a gap, and with the
// latency the host is told, whatever was playing before.
#include "EngineTestSupport.h"
#include "processor/PluginProcessor.h"
#include "support/LatencyReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <thread>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

Signal music (int numSamples) { return enginetest::music (numSamples, rate); }

float largestStep (const Signal& s, size_t from, size_t to)
{
    float step = 0.0f;

    for (auto i = std::max<size_t> (from, 1); i < to; ++i)
        step = std::max (step, std::abs (s[i] - s[i - 1]));

    return step;
}

size_t longestSilence (const Signal& s, size_t from, size_t to)
{
    size_t longest = 0, run = 0;

    for (auto i = from; i < to; ++i)
    {
        run = s[i] == 0.0f ? run + 1 : 0;
        longest = std::max (longest, run);
    }

    return longest;
}

// A processor prepared for stereo at 48 kHz playing a signal on both channels in host blocks, with
// whatever the user or host does between two blocks.
struct Player
{
    explicit Player (int hostBlockSize = blockSize) : hostBlock (hostBlockSize) { processor.prepareToPlay (rate, hostBlock); }

    void set (const juce::String& id, float plainValue) { processor.setParameterPlainValue (id, plainValue); }

    // Plays `input` from `out`'s end on; `between` runs before each block with the block's index.
    void play (const Signal& input, size_t numSamples, const std::function<void (int)>& between = {})
    {
        const auto start = out.size();
        out.resize (start + numSamples);

        for (size_t at = start; at < start + numSamples; at += (size_t) hostBlock)
        {
            if (between)
                between ((int) ((at - start) / (size_t) hostBlock));

            const auto n = (int) std::min ((size_t) hostBlock, start + numSamples - at);
            buffer.setSize (2, n, false, false, true);

            for (int c = 0; c < 2; ++c)
                std::copy (input.begin() + (long) at, input.begin() + (long) at + n, buffer.getWritePointer (c));

            processor.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) at);
        }
    }

    int deliveredLatency()
    {
        testsupport::deliverLatency (processor);
        return processor.getLatencySamples();
    }

    const int hostBlock;
    KorvaloAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, hostBlock };
    juce::MidiBuffer midi;
    Signal out;
};

juce::MemoryBlock stateOf (const std::function<void (Player&)>& configure)
{
    Player source;
    configure (source);
    juce::MemoryBlock blob;
    source.processor.getStateInformation (blob);
    return blob;
}

void audibleHarmonics (Player& p, int oversampling)
{
    p.set ("harmInMode", 1.0f);
    p.set ("harmIn", 0.3f);
    p.set ("harmOs", (float) oversampling);
}

// What a preset file sets: every band and global control, one value after another, between the
// preset manager's two hooks.
void loadUserPreset (Player& p, bool second)
{
    auto config = p.processor.buildPresetManagerConfig();
    config.beforeLoad();

    for (auto* parameter : p.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (int b = 0; b < numBands; ++b)
    {
        p.set (bandParamId (b, "thresh"), second ? -34.0f + 2.0f * (float) b : -24.0f);
        p.set (bandParamId (b, "ratio"), second ? 8.0f : 2.5f);
        p.set (bandParamId (b, "attack"), second ? 1.0f : 20.0f);
    }

    p.set ("lookaheadMs", second ? 5.0f : 0.0f);
    p.set ("xover2", second ? 500.0f : 300.0f);
    p.set ("harmOut", second ? 0.3f : 0.0f);
    config.afterLoad();
}

struct SwitchCase
{
    const char* name;
    std::function<void (Player&)> setUp;      // before the music starts
    std::function<void (Player&, int)> change; // the n-th change while it plays
};
} // namespace

TEST (SwitchWhilePlaying, LoadsAndOversamplingChangesMakeNoClickAndNoGap)
{
    // Every change lands on music that has played for a while; each is given 256 ms to be heard.
    constexpr int changes = 8;
    constexpr size_t spacing = 48 * blockSize;
    constexpr size_t warmUp = 96 * blockSize;
    const auto input = music ((int) (warmUp + changes * spacing));
    const auto musicStep = largestStep (input, 0, input.size());
    ASSERT_GT (musicStep, 0.008f);
    ASSERT_LT (musicStep, 0.016f);

    const auto stateA = stateOf ([] (Player& p) { p.set ("band1_thresh", -30.0f); });
    const auto stateB = stateOf ([] (Player& p)
    {
        p.set ("lookaheadMs", 5.0f);
        p.set ("band2_thresh", -32.0f);
        p.set ("band2_ratio", 6.0f);
        p.set ("xover1", 90.0f);
    });

    const SwitchCase cases[] {
        { "factory programs", {}, [] (Player& p, int n) { p.processor.setCurrentProgram ((n + 1) % 6); } },
        { "A/B slots, lookahead 0 and 5 ms",
          [] (Player& p)
          {
              p.set ("band1_thresh", -30.0f);
              p.processor.setActiveSlot (true);
              p.set ("lookaheadMs", 5.0f);
              p.set ("band2_thresh", -32.0f);
              p.set ("band2_ratio", 6.0f);
              p.set ("harmOut", 0.2f);
              p.processor.setActiveSlot (false);
          },
          [] (Player& p, int n) { p.processor.setActiveSlot (n % 2 == 0); } },
        { "saved states, lookahead 0 and 5 ms", {},
          [&] (Player& p, int n)
          {
              const auto& blob = n % 2 == 0 ? stateB : stateA;
              p.processor.setStateInformation (blob.getData(), (int) blob.getSize());
          } },
        { "user presets", {}, [] (Player& p, int n) { loadUserPreset (p, n % 2 == 0); } },
        { "oversampling off, 2x, 4x", [] (Player& p) { audibleHarmonics (p, 0); },
          [] (Player& p, int n) { p.set ("harmOs", (float) ((n + 1) % 3)); } },
        { "oversampling 4x, 2x, off", [] (Player& p) { audibleHarmonics (p, 0); },
          [] (Player& p, int n) { p.set ("harmOs", (float) (2 - n % 3)); } },
        { "Low Latency at 4x", [] (Player& p) { audibleHarmonics (p, 2); },
          [] (Player& p, int n) { p.set ("lowLatency", n % 2 == 0 ? 1.0f : 0.0f); } },
        { "Low Latency at 2x, with lookahead", [] (Player& p) { audibleHarmonics (p, 1); p.set ("lookaheadMs", 3.0f); },
          [] (Player& p, int n) { p.set ("lowLatency", n % 2 == 0 ? 1.0f : 0.0f); } },
        { "mode, at 4x", [] (Player& p) { audibleHarmonics (p, 2); },
          [] (Player& p, int n) { p.set ("harmInMode", n % 2 == 0 ? 0.0f : 1.0f); } },
        { "lookahead 0, 5, 10, 2.5 ms", {},
          [] (Player& p, int n) { p.set ("lookaheadMs", std::array { 5.0f, 10.0f, 2.5f, 0.0f }[(size_t) n % 4]); } },
        { "threshold, mix and crossover edits", {},
          [] (Player& p, int n)
          {
              p.set ("band1_thresh", n % 2 == 0 ? -36.0f : -12.0f);
              p.set ("mix", n % 3 == 0 ? 0.4f : 1.0f);
              p.set ("xover3", n % 2 == 0 ? 2000.0f : 800.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player player;

        if (c.setUp)
            c.setUp (player);

        player.play (input, warmUp);

        for (int n = 0; n < changes; ++n)
        {
            const auto at = player.out.size();
            player.play (input, spacing, [&] (int block) { if (block == 0) c.change (player, n); });

            const auto step = largestStep (player.out, at, player.out.size());
            EXPECT_LT (step / musicStep, 2.5f) << "change " << n << " at sample " << at;
            EXPECT_LE (longestSilence (player.out, at, player.out.size()), (size_t) (0.001 * rate)) << "change " << n;
        }
    }
}

TEST (SwitchWhilePlaying, LatencyIsExactOnceEachSwitchIsOver)
{
    // Bands that only pass their audio (range 0) and a partial mix, so the output depends on nothing but
    // the settings and the last moments of input: once a switch is over it must be what a processor
    // that started with the same settings plays, wet and dry part in time, at the latency it reports.
    const auto linear = [] (Player& p)
    {
        for (int b = 0; b < numBands; ++b)
            p.set (bandParamId (b, "range"), 0.0f);

        p.set ("mix", 0.6f);
        p.set ("harmIn", 0.3f);
    };

    const auto stateWith = [&] (float lookaheadMs, int oversampling)
    {
        return stateOf ([=] (Player& p)
        {
            linear (p);
            p.set ("lookaheadMs", lookaheadMs);
            p.set ("harmInMode", 1.0f);
            p.set ("harmOs", (float) oversampling);
        });
    };

    const auto quick = stateWith (0.0f, 0);
    const auto ahead = stateWith (5.0f, 2);
    const auto load = [] (const juce::MemoryBlock& blob)
    {
        return [&blob] (Player& p) { p.processor.setStateInformation (blob.getData(), (int) blob.getSize()); };
    };
    const auto setting = [] (const char* id, float value) { return [=] (Player& p) { p.set (id, value); }; };

    struct Case
    {
        const char* name;
        std::function<void (Player&)> setUp;
        std::vector<std::function<void (Player&)>> changes;
    };

    const Case cases[] {
        { "oversampling", [&] (Player& p) { linear (p); audibleHarmonics (p, 1); p.set ("lookaheadMs", 3.0f); },
          { setting ("harmOs", 2.0f), setting ("harmOs", 0.0f), setting ("harmOs", 2.0f) } },
        { "Low Latency", [&] (Player& p) { linear (p); audibleHarmonics (p, 2); },
          { setting ("lowLatency", 1.0f), setting ("lowLatency", 0.0f) } },
        { "mode", [&] (Player& p) { linear (p); audibleHarmonics (p, 1); },
          { setting ("harmInMode", 0.0f), setting ("harmInMode", 1.0f) } },
        { "lookahead", linear, { setting ("lookaheadMs", 5.0f), setting ("lookaheadMs", 0.0f), setting ("lookaheadMs", 2.0f) } },
        { "saved states", [&] (Player& p) { load (quick) (p); }, { load (ahead), load (quick), load (ahead) } },
        { "A/B slots",
          [&] (Player& p)
          {
              load (quick) (p);
              p.processor.copyStateToOtherSlot();
              p.processor.setActiveSlot (true);
              p.set ("lookaheadMs", 5.0f);
              p.set ("harmOs", 1.0f);
          },
          { [] (Player& p) { p.processor.setActiveSlot (false); }, [] (Player& p) { p.processor.setActiveSlot (true); } } },
    };

    constexpr size_t spacing = 40 * blockSize;
    const auto input = music ((int) (spacing * 8));
    const auto tail = (size_t) (0.1 * rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player switched;
        c.setUp (switched);
        switched.play (input, spacing);

        for (const auto& change : c.changes)
        {
            change (switched);
            switched.play (input, spacing);
        }

        switched.play (input, input.size() - switched.out.size());

        juce::MemoryBlock finalState;
        switched.processor.getStateInformation (finalState);
        Player reference;
        reference.processor.setStateInformation (finalState.getData(), (int) finalState.getSize());
        reference.play (input, input.size());

        const auto latency = switched.deliveredLatency();
        EXPECT_EQ (latency, reference.deliveredLatency());
        EXPECT_EQ (latency, switched.processor.engine.getLatencySamples (switched.processor.makeEngineSettings()));

        float largestDifference = 0.0f;

        for (auto i = input.size() - tail; i < input.size(); ++i)
            largestDifference = std::max (largestDifference, std::abs (switched.out[i] - reference.out[i]));

        EXPECT_LT (largestDifference, 1.0e-4f);
    }
}

TEST (SwitchWhilePlaying, BypassDuringASwitchTakesTheNewLatency)
{
    Player player;
    audibleHarmonics (player, 1);
    const auto input = music (24 * blockSize);
    player.play (input, input.size());

    // The 4x oversampler's latency and the fade together outlast one block: the switch is still going.
    player.set ("harmOs", 2.0f);
    player.set ("lookaheadMs", 1.0f);
    player.play (input, blockSize);
    const auto latency = player.deliveredLatency();
    ASSERT_EQ (latency, player.processor.engine.getOversamplerLatency (2) + 48);

    juce::AudioBuffer<float> bypassed (2, 1024);
    bypassed.clear();
    bypassed.setSample (0, 100, 1.0f);
    bypassed.setSample (1, 100, 1.0f);
    player.processor.processBlockBypassed (bypassed, player.midi);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (bypassed.getSample (c, 100 + latency), 1.0f);
        EXPECT_EQ (bypassed.getSample (c, 99 + latency), 0.0f);
        EXPECT_EQ (bypassed.getSample (c, 101 + latency), 0.0f);
    }
}

TEST (SwitchWhilePlaying, AResetAfterSilenceIsMadeAtOnce)
{
    // Nothing of the noise can still be heard after half a second of silence (the harmonics' DC filter is the
    // last to fall below -120 dBFS), so the load resets every state at once: what follows is what a
    // freshly reset engine plays, sample for sample.
    auto settings = idleSettings();
    settings.lookaheadMs = 2.0f;
    settings.bands[2].thresh = -30.0f;
    settings.bands[2].release = 500.0f;
    settings.harmInMode = 1;
    settings.harmIn = 0.4f;
    settings.harmOs = 1;
    const auto after = noise (9000, 0.6f, 5);

    DspEngine played;
    played.prepare (rate, 512);
    settle (played, settings);
    render (played, settings, noise (24000, 0.8f, 4), 512);
    render (played, settings, Signal ((size_t) (0.5 * rate), 0.0f), 512);
    played.resetRequested = true;
    const auto out = render (played, settings, after, 512);

    DspEngine fresh;
    fresh.prepare (rate, 512);
    settle (fresh, settings);
    const auto expected = render (fresh, settings, after, 512);

    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ (out[0][i], expected[0][i]) << "sample " << i;
}

TEST (SwitchWhilePlaying, ALoadAfterTheInputStopsKeepsEveryTailThatIsStillThere)
{
    // A 30 Hz tone stops; a little later a load comes. The bands around a low crossover still ring, in
    // the output or behind a muted trim that the load opens, and the harmonics' DC filter still falls
    // slowly, so the load must not clear them: what follows is what the same engine plays without a
    // load, sample for sample.
    struct Case
    {
        const char* name;
        float lowestCrossover;
        float trimBefore;
        bool harmonics;
        double loadAfterSeconds;
    };

    const Case cases[] {
        { "20 Hz, heard", 20.0f, 0.0f, false, 0.04 },
        { "40 Hz, heard", 40.0f, 0.0f, false, 0.04 },
        { "60 Hz, heard", 60.0f, 0.0f, false, 0.04 },
        { "20 Hz, behind a muted trim", 20.0f, -100.0f, false, 0.04 },
        { "40 Hz, behind a muted trim", 40.0f, -100.0f, false, 0.04 },
        { "harmonics' DC filter", 120.0f, 0.0f, true, 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto before = idleSettings();
        before.xover[0] = c.lowestCrossover;
        before.outputTrim = c.trimBefore;
        before.harmInMode = c.harmonics ? 1 : 0;
        before.harmIn = c.harmonics ? 0.5f : 0.0f;
        auto after = before;
        after.outputTrim = 0.0f;

        const auto play = [&] (bool load)
        {
            DspEngine engine;
            engine.prepare (rate, 64);
            settle (engine, before, 64);
            render (engine, before, sine (30.0, rate, (int) (0.5 * rate), 0.5f), 64);
            render (engine, before, Signal ((size_t) (c.loadAfterSeconds * rate), 0.0f), 64);
            engine.resetRequested = load;
            return render (engine, after, Signal ((size_t) (0.2 * rate), 0.0f), 64)[0];
        };

        const auto loaded = play (true);
        const auto unloaded = play (false);
        ASSERT_GT (*std::max_element (unloaded.begin(), unloaded.end()), 2.0e-6f) << "a tail above -120 dBFS to keep";

        for (size_t i = 0; i < loaded.size(); ++i)
            ASSERT_EQ (loaded[i], unloaded[i]) << "sample " << i;
    }
}

TEST (SwitchWhilePlaying, SwitchesSoundTheSameForEveryChunkSize)
{
    // The host's blocks stay at 512 samples, so every change lands on the same sample; the engine
    // takes them in chunks of the prepared size.
    const auto input = music (80 * 512);
    const auto renderIn = [&] (int chunkSize)
    {
        DspEngine engine;
        engine.prepare (rate, chunkSize);
        auto settings = idleSettings();
        settings.bands[1].thresh = -30.0f;
        settings.harmInMode = 1;
        settings.harmIn = 0.3f;
        settle (engine, settings, 512);

        Signal out;

        for (int block = 0; block < 80; ++block)
        {
            if (block == 20)
                engine.resetRequested = true;

            if (block == 40)
                settings.harmOs = 2;

            if (block == 60)
                settings.lookaheadMs = 4.0f;

            const Signal part (input.begin() + block * 512, input.begin() + (block + 1) * 512);
            const auto rendered = render (engine, settings, part, 512);
            out.insert (out.end(), rendered[0].begin(), rendered[0].end());
        }

        return out;
    };

    const auto reference = renderIn (512);

    for (const int chunkSize : { 100, 37 })
    {
        const auto out = renderIn (chunkSize);
        float largestDifference = 0.0f;

        for (size_t i = 0; i < out.size(); ++i)
            largestDifference = std::max (largestDifference, std::abs (out[i] - reference[i]));

        EXPECT_LT (largestDifference, 1.0e-5f) << "chunks of " << chunkSize;
    }
}

TEST (SwitchWhilePlaying, AnOversamplerTakenUpAgainPlaysNothingOfItsLastUse)
{
    // Loud at 4x, then other factors over quiet music or silence, then 4x again on the path that last
    // played it loud: what follows must not depend on what its 4x filters last played. The other run was
    // quiet throughout. The bands only pass their audio, so nothing else remembers the loud part. After
    // silence 4x is taken up at once; while quiet music plays, through a cross-fade.
    struct Step
    {
        int harmOs;
        size_t blocks;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        bool silenceAfterLoud;
    };

    const Case cases[] {
        { "after quiet music", { { 2, 20 }, { 1, 100 }, { 2, 40 } }, false },
        // Long enough for the harmonics' DC filter to fall below -120 dBFS too.
        { "after silence", { { 2, 20 }, { 1, 20 }, { 0, 80 }, { 2, 40 } }, true },
    };

    const auto quietMusic = music (160 * blockSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto run = [&] (bool loudFirst)
        {
            Player p;
            audibleHarmonics (p, 2);

            for (int b = 0; b < numBands; ++b)
                p.set (bandParamId (b, "range"), 0.0f);

            auto input = quietMusic;

            for (auto& x : input)
                x *= 0.01f;

            if (loudFirst)
            {
                const auto loud = sine (1000.0, rate, 20 * blockSize, 0.7f);
                std::copy (loud.begin(), loud.end(), input.begin());
            }

            if (c.silenceAfterLoud)
                std::fill (input.begin() + 20 * blockSize, input.begin() + 120 * blockSize, 0.0f);

            for (const auto& step : c.steps)
            {
                p.set ("harmOs", (float) step.harmOs);
                p.play (input, step.blocks * blockSize);
            }

            return p.out;
        };

        const auto afterLoud = run (true);
        const auto quietThroughout = run (false);
        float largestDifference = 0.0f;

        for (size_t i = 120 * blockSize; i < afterLoud.size(); ++i)
            largestDifference = std::max (largestDifference, std::abs (afterLoud[i] - quietThroughout[i]));

        EXPECT_LT (largestDifference, 1.0e-6f);
    }
}

TEST (SwitchWhilePlaying, AChangeDuringASwitchWaitsForIt)
{
    // Presets clicked through quickly, or two program changes from a host: the second change comes in
    // the next block, while the first is still being faded in.
    const auto input = music (80 * blockSize);
    const auto musicStep = largestStep (input, 0, input.size());

    const SwitchCase cases[] {
        { "lookahead 5, then 10 ms", {}, [] (Player& p, int n) { p.set ("lookaheadMs", n == 0 ? 5.0f : 10.0f); } },
        { "oversampling 2x, then 4x", [] (Player& p) { audibleHarmonics (p, 0); },
          [] (Player& p, int n) { p.set ("harmOs", n == 0 ? 1.0f : 2.0f); } },
        { "B, then A",
          [] (Player& p)
          {
              p.set ("band1_thresh", -30.0f);
              p.processor.copyStateToOtherSlot();
              p.processor.setActiveSlot (true);
              p.set ("lookaheadMs", 5.0f);
              p.set ("band2_on", 0.0f);
              p.processor.setActiveSlot (false);
          },
          [] (Player& p, int n) { p.processor.setActiveSlot (n == 0); } },
        { "two factory programs", {}, [] (Player& p, int n) { p.processor.setCurrentProgram (n == 0 ? 3 : 5); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player player;

        if (c.setUp)
            c.setUp (player);

        player.play (input, 60 * blockSize);
        const auto at = player.out.size();
        player.play (input, 20 * blockSize, [&] (int block) { if (block < 2) c.change (player, block); });

        EXPECT_LT (largestStep (player.out, at, player.out.size()) / musicStep, 2.5f);
        EXPECT_LE (longestSilence (player.out, at, player.out.size()), (size_t) (0.001 * rate));
    }
}

namespace
{
// Plays the next block of the music from inside a load, on the load's own thread, the moment the load
// writes `parameterId`: a host's block that comes while the load has written part of its values.
class BlockMidLoad final : public juce::AudioProcessorValueTreeState::Listener
{
public:
    BlockMidLoad (Player& p, const Signal& music, const juce::String& id) : player (p), input (music), parameterId (id)
    {
        player.processor.parameters.addParameterListener (parameterId, this);
    }

    ~BlockMidLoad() override { player.processor.parameters.removeParameterListener (parameterId, this); }

    void parameterChanged (const juce::String&, float) override
    {
        if (played)
            return;

        played = true;
        loadInProgress = player.processor.loadsInProgress.isRaised();
        player.play (input, (size_t) player.hostBlock);
    }

    bool played = false, loadInProgress = false;

private:
    Player& player;
    const Signal& input;
    const juce::String parameterId;
};
} // namespace

TEST (SwitchWhilePlaying, ABlockInTheMiddleOfALoadPlaysOnAndTheLoadArrivesWhole)
{
    // Band 1 compresses hard while the music plays; each load switches it on or off. A block that the
    // audio thread runs once the switch is written, with the rest of the load still to come, must play
    // the settings from before, and the load must then arrive whole, cross-faded: the output is the same,
    // sample for sample, as when that block comes just before the load, whatever the host's block size.
    const auto compressBandOne = [] (Player& p)
    {
        p.set ("band1_thresh", -40.0f);
        p.set ("band1_ratio", 8.0f);
        p.set ("band1_attack", 5.0f);
    };

    const auto bandOneOff = stateOf ([&] (Player& p)
    {
        compressBandOne (p);
        p.set ("band1_on", 0.0f);
        p.set ("band2_thresh", -30.0f);
    });

    const auto loadState = [&bandOneOff] (Player& p)
    {
        p.processor.setStateInformation (bandOneOff.getData(), (int) bandOneOff.getSize());
    };

    struct Case
    {
        const char* name;
        std::function<void (Player&)> setUp;        // before the music starts
        std::function<void (Player&)> beforeLoad;   // while it plays, well before the load
        std::function<void (Player&)> load;
    };

    const Case cases[] {
        // The program turns every parameter back to its default first: band 1 on again, its compressor
        // still holding the gain it had when it was switched off.
        { "factory program", compressBandOne, [] (Player& p) { p.set ("band1_on", 0.0f); },
          [] (Player& p) { p.processor.setCurrentProgram (2); } },
        { "A/B switch",
          [&] (Player& p)
          {
              compressBandOne (p);
              p.processor.copyStateToOtherSlot();
              p.processor.setActiveSlot (true);
              p.set ("band1_on", 0.0f);
              p.set ("band2_thresh", -30.0f);
              p.processor.setActiveSlot (false);
          },
          {}, [] (Player& p) { p.processor.setActiveSlot (true); } },
        { "saved state", compressBandOne, {}, loadState },
        { "saved state on a host thread", compressBandOne, {}, [&] (Player& p) { std::thread (loadState, std::ref (p)).join(); } },
        { "user preset", compressBandOne, {},
          [] (Player& p)
          {
              auto config = p.processor.buildPresetManagerConfig();
              config.beforeLoad();
              p.set ("band1_ratio", 6.0f);
              p.set ("band1_on", 0.0f);
              p.set ("band2_thresh", -30.0f);
              config.afterLoad();
          } },
    };

    constexpr size_t warmUp = 60 * blockSize;
    constexpr size_t settle = 20 * blockSize;
    constexpr size_t afterLoad = 40 * blockSize;
    const auto input = music ((int) (warmUp + settle + afterLoad + blockSize));
    const auto musicStep = largestStep (input, 0, input.size());

    for (const auto& c : cases)
    {
        for (const int hostBlock : { blockSize, 48 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", blocks of " + juce::String (hostBlock));

            const auto run = [&] (bool blockMidLoad)
            {
                Player player (hostBlock);
                c.setUp (player);
                player.play (input, warmUp);

                if (c.beforeLoad)
                    c.beforeLoad (player);

                player.play (input, settle);

                if (blockMidLoad)
                {
                    BlockMidLoad block (player, input, "band1_on");
                    c.load (player);
                    EXPECT_TRUE (block.played && block.loadInProgress) << "a block ran in the middle of the load";
                }
                else
                {
                    player.play (input, (size_t) hostBlock);
                    c.load (player);
                }

                player.play (input, input.size() - player.out.size());
                return player.out;
            };

            const auto midLoad = run (true);
            const auto beforeLoad = run (false);
            ASSERT_EQ (midLoad.size(), beforeLoad.size());

            const auto from = warmUp + settle;
            const auto differs = std::mismatch (midLoad.begin() + (long) from, midLoad.end(), beforeLoad.begin() + (long) from);
            EXPECT_EQ ((size_t) (differs.first - midLoad.begin()), midLoad.size()) << "the first sample that differs";
            EXPECT_LT (largestStep (midLoad, from, midLoad.size()) / musicStep, 2.5f);
        }
    }
}
