// The built VST3 on a host's audio thread, through the wrapper that a host talks to: every allocation
// and system call that this thread makes while the host's process call runs is counted, the host's,
// the wrapper's and the plug-in's, while the test's main thread runs the message loop as the host's
// message thread. JUCE's critical sections are not held against them: JUCE's hosting and its VST3
// wrapper each take one of their own in every process call (the host's MIDI event list, the
// wrapper's callback lock), and the parameters take theirs to tell their listeners; the plug-in's
// own processing takes none (the engine's real-time tests). Any other mutex is a fault.
#include "Vst3Host.h"
#include "support/WatchedAudioThread.h"

#include <cmath>
#include <iostream>
#include <random>

namespace
{
class Vst3HostRealtime : public hosttest::Vst3Host
{
};

// A host's transport as its play head tells it to the plug-in in each block: where the block starts,
// the tempo, the metre and the musical position, playing or stopped. The host's audio thread asks it
// in every process call, so it allocates nothing. JUCE's hosting requires the time in samples: without
// it, it asserts in every call, which in a debug build logs and reads /proc/self/status right there.
class Transport final : public juce::AudioPlayHead
{
public:
    Transport (bool isPlaying, double sampleRate) : playing (isPlaying), rate (sampleRate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto seconds = (double) start / rate;
        const auto ppq = seconds * bpm / 60.0;

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (start);
        info.setTimeInSeconds (seconds);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (4.0 * std::floor (ppq / 4.0));
        return info;
    }

    // Between blocks, on the thread that hands out the work: the audio thread only reads it.
    void advance (int numSamples)
    {
        if (playing)
            start += numSamples;
    }

private:
    static constexpr double bpm = 120.0;
    const bool playing;
    const double rate;
    juce::int64 start = 0;
};

enum class TransportState
{
    stopped,
    playing
};

class Vst3HostRealtimeAutomation : public Vst3HostRealtime, public testing::WithParamInterface<TransportState>
{
};

using audiothread::Counts;
using AudioThread = audiothread::WatchedAudioThread;

// What a test plays the plug-in with: a watched audio thread and blocks of a fixed random signal.
struct Player
{
    explicit Player (int maxBlock) : storage (2, maxBlock), blockSize (1, maxBlock) {}

    AudioThread audioThread;
    juce::AudioBuffer<float> storage;
    juce::MidiBuffer midi;
    std::mt19937 random { 18 };
    std::uniform_real_distribution<float> sample { -0.5f, 0.5f };
    std::uniform_int_distribution<int> blockSize;
};
} // namespace

TEST_F (Vst3HostRealtime, LatencyChangesCostTheAudioThreadNothingAndReachTheHost)
{
    constexpr int maxBlock = 512, numBlocks = 300, latencyEvery = 5;
    auto instance = createInstance (48000.0, maxBlock);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, maxBlock);

    // On Linux the plug-in tells the host from the host's own thread only once a window has handed it
    // the host's run loop, as with a host whose window is open.
    auto window = openWindow (*instance);
    ASSERT_NE (window, nullptr);

    // Every stage at work: audible harmonics, the exciter and a partial mix.
    for (const auto& [name, text] : { std::pair { "Harmonics In Mode", "Audible Pre-Sat" },
                                      std::pair { "Harmonics In", "0.400" }, std::pair { "Harmonics Out", "0.500" },
                                      std::pair { "Mix", "0.70" } })
        setText (*instance, name, text);

    // Each entry's latency differs from the one before it, the last (where each run ends) from the
    // first too, and the last holds the 4x oversampler's delay.
    struct LatencyTexts
    {
        const char *oversampling, *lowLatency, *lookahead;
    };

    const LatencyTexts latencyCycle[] {
        { "Off", "Off", "1.0" }, { "4x", "Off", "0.0" }, { "2x", "Off", "0.0" },
        { "2x", "Off", "2.5" },  { "2x", "On", "2.5" },  { "4x", "Off", "4.0" },
    };

    // A host's automation: the values reach the plug-in's controller on the message thread and its
    // processor in the next process call. Only values that the parameters hold exactly, so that the
    // process call finds each one already in place, as the host's own edit put it there.
    struct Automated
    {
        juce::AudioProcessorParameter* parameter;
        std::vector<float> values;
    };

    const auto automatedBy = [&] (const char* name, std::initializer_list<const char*> texts)
    {
        Automated a { findParameter (*instance, name), {} };

        if (a.parameter != nullptr)
            for (const auto* text : texts)
                a.values.push_back (a.parameter->getValueForText (text));

        return a;
    };

    const Automated everyBlock[] {
        automatedBy ("Threshold 1", { "-20.0", "-30.0", "-12.0" }), automatedBy ("Ratio 2", { "2.0", "4.0" }),
        automatedBy ("Mix", { "0.70", "0.40", "1.00" }), automatedBy ("Output", { "0.0", "-3.0" }),
        automatedBy ("Harmonics Out", { "0.500", "0.000" }), automatedBy ("Harmonics In", { "0.400", "0.000" }),
        automatedBy ("Xover 2", { "350", "500" }), automatedBy ("Solo 3", { "Off", "On" }),
    };

    for (const auto& a : everyBlock)
        ASSERT_NE (a.parameter, nullptr);

    auto* oversampling = findParameter (*instance, "Harmonics OS");
    auto* lowLatency = findParameter (*instance, "Low Latency");
    auto* lookahead = findParameter (*instance, "Lookahead");
    ASSERT_TRUE (oversampling != nullptr && lowLatency != nullptr && lookahead != nullptr);

    const auto automate = [&] (int block)
    {
        for (size_t p = 0; p < std::size (everyBlock); ++p)
        {
            const auto& values = everyBlock[p].values;
            everyBlock[p].parameter->setValue (values[(size_t) (block + (int) p) % values.size()]);
        }

        if (block % latencyEvery == 0)
        {
            const auto& l = latencyCycle[(size_t) (block / latencyEvery) % std::size (latencyCycle)];
            oversampling->setValue (oversampling->getValueForText (l.oversampling));
            lowLatency->setValue (lowLatency->getValueForText (l.lowLatency));
            lookahead->setValue (lookahead->getValueForText (l.lookahead));
        }
    };

    Player player { maxBlock };
    ASSERT_TRUE (player.audioThread.isWatching()) << "this machine does not let a thread watch its system calls (seccomp)";

    // JUCE's hosting sizes its own lists of channel pointers in its first process call.
    player.storage.clear();
    player.audioThread.perform ([&] { instance->processBlock (player.storage, player.midi); });

    for (const auto randomSizes : { false, true })
    {
        const auto* phase = randomSizes ? "random block sizes" : "blocks of 512";
        Counts counts;
        player.audioThread.takeLockUses();

        for (int block = 0; block < numBlocks; ++block)
        {
            automate (block);
            const auto n = randomSizes ? player.blockSize (player.random) : maxBlock;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    player.storage.setSample (c, i, player.sample (player.random));

            player.audioThread.perform ([&]
            {
                juce::AudioBuffer<float> view (player.storage.getArrayOfWritePointers(), 2, n);
                audiothread::ScopedCount count;
                instance->processBlock (view, player.midi);
                counts.add (count, block);
            });
        }

        EXPECT_EQ (counts.allocations, 0) << phase << ", first in block " << counts.firstAllocation;
        EXPECT_EQ (counts.systemCalls, 0) << phase << ", first in block " << counts.firstSystemCall
                                          << ", the last one number " << counts.lastSystemCall;
        EXPECT_EQ (audiothread::locksBeyondCriticalSections (player.audioThread.takeLockUses()), "") << phase;
    }

    // The last settings' latency, measured: an impulse through the dry path alone (mix 0, once its
    // ramp has settled) comes out by it.
    setText (*instance, "Mix", "0.00");
    player.storage.clear();

    for (int block = 0; block < 4; ++block)
        player.audioThread.perform ([&] { instance->processBlock (player.storage, player.midi); });

    int measured = -1;

    for (int block = 0, at = 0; block < 4 && measured < 0; ++block, at += maxBlock)
    {
        player.storage.clear();

        if (block == 0)
            player.storage.setSample (0, 10, 1.0f), player.storage.setSample (1, 10, 1.0f);

        player.audioThread.perform ([&] { instance->processBlock (player.storage, player.midi); });

        for (int i = 0; i < maxBlock && measured < 0; ++i)
            if (std::abs (player.storage.getSample (0, i)) > 0.5f)
                measured = at + i - 10;
    }

    EXPECT_GT (measured, 192) << "lookahead and the 4x oversampler";

    // The host has been told, on its own thread and without waiting for anything else to happen.
    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (instance->getLatencySamples() != measured && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_EQ (instance->getLatencySamples(), measured);

    instance->releaseResources();
    closeWindow (window);
}

TEST_P (Vst3HostRealtimeAutomation, WithTheWindowOpenCostsTheAudioThreadNothing)
{
    constexpr int maxBlock = 512;

    // The host's play head, which JUCE's hosting asks in every process call and turns into the
    // process context, and which the wrapper turns back into the plug-in's position.
    Transport transport (GetParam() == TransportState::playing, 48000.0);
    auto instance = createInstance (48000.0, maxBlock);
    ASSERT_NE (instance, nullptr);
    instance->setPlayHead (&transport);
    instance->prepareToPlay (48000.0, maxBlock);

    // Every stage at work: audible harmonics at 4x, lookahead, the exciter and a partial mix.
    for (const auto& [name, text] : { std::pair { "Harmonics In Mode", "Audible Pre-Sat" }, std::pair { "Harmonics OS", "4x" },
                                      std::pair { "Lookahead", "2.0" }, std::pair { "Harmonics In", "0.400" },
                                      std::pair { "Harmonics Out", "0.500" }, std::pair { "Mix", "0.70" } })
        setText (*instance, name, text);

    // Moved before every block on the audio thread, as a host's automation arrives with the block; none
    // of them changes the latency. Each has a control in the window: knobs, selectors, switches and the
    // display's crossovers.
    std::vector<juce::AudioProcessorParameter*> automated;

    for (const auto* name : { "Threshold 1", "Threshold 4", "Ratio 2", "Mix", "Output", "Harmonics Out",
                              "Harmonics In", "Xover 2", "Attack 6", "Solo 3", "Band 5 On" })
    {
        automated.push_back (findParameter (*instance, name));
        ASSERT_NE (automated.back(), nullptr) << name;
    }

    Player player { maxBlock };
    ASSERT_TRUE (player.audioThread.isWatching()) << "this machine does not let a thread watch its system calls (seccomp)";

    const auto processBlock = [&] (int block, bool automation, int numSamples, Counts* counts)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                player.storage.setSample (c, i, player.sample (player.random));

        player.audioThread.perform ([&]
        {
            if (automation)
                for (size_t p = 0; p < automated.size(); ++p)
                    automated[p]->setValue (0.5f + 0.4f * std::sin (0.1f * (float) block + (float) p));

            juce::AudioBuffer<float> view (player.storage.getArrayOfWritePointers(), 2, numSamples);
            audiothread::ScopedCount count;
            instance->processBlock (view, player.midi);

            if (counts != nullptr)
                counts->add (count, block);
        });

        transport.advance (numSamples);
    };

    // The window stays open throughout: every value the plug-in takes on the audio thread reaches the
    // window's controls through JUCE's parameter attachments. The settings above change the latency,
    // which the plug-in tells the host, on Linux from the host's thread only while a window has handed
    // it the host's run loop.
    auto window = openWindow (*instance);
    ASSERT_NE (window, nullptr);

    // JUCE's hosting sizes its lists of channel pointers in its first process call, and the first
    // value applied on a thread makes glibc allocate that thread's copy of the wrapper's thread-local
    // flag: a host's audio thread pays both once in its life.
    processBlock (-1, true, maxBlock, nullptr);
    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (instance->getLatencySamples() == 0 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_GT (instance->getLatencySamples(), 96);

    struct Phase
    {
        const char* name;
        bool automation, randomSizes;
    };

    for (const auto& phase : { Phase { "steady", false, false }, Phase { "automated", true, false },
                               Phase { "automated, random block sizes", true, true } })
    {
        Counts counts;
        player.audioThread.takeLockUses();

        for (int block = 0; block < 300; ++block)
            processBlock (block, phase.automation, phase.randomSizes ? player.blockSize (player.random) : maxBlock, &counts);

        EXPECT_EQ (counts.allocations, 0) << phase.name << ", first in block " << counts.firstAllocation;
        std::cout << phase.name << ": " << counts.mutexLocks << " mutex locks, " << counts.systemCalls
                  << " system calls, " << counts.otherThanFutex << " of them other than futex, in 300 blocks" << std::endl;

        // JUCE's hosting hands each automated value to the plug-in's controller too, on the message
        // thread, where the wrapper applies it to the parameter once more while the transport is
        // stopped: that holds the parameter's listener lock, which this thread then finds held now
        // and then and waits for in the kernel. No other lock, and nothing else may reach the kernel.
        EXPECT_EQ (audiothread::locksBeyondCriticalSections (player.audioThread.takeLockUses()), "") << phase.name;

        if (phase.automation)
            EXPECT_EQ (counts.otherThanFutex, 0) << phase.name << ", the last one number " << counts.lastSystemCall;
        else
            EXPECT_EQ (counts.systemCalls, 0) << phase.name << ", first in block " << counts.firstSystemCall
                                              << ", the last one number " << counts.lastSystemCall;
    }

    closeWindow (window);

    // The counter sees what this thread allocates, so it would see the plug-in's allocations.
    {
        audiothread::ScopedCount count;
        const auto* volatile probe = new int (1);
        delete probe;
        ASSERT_EQ (count.allocations(), 1);
    }

    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Transport, Vst3HostRealtimeAutomation,
                          testing::Values (TransportState::stopped, TransportState::playing),
                          [] (const testing::TestParamInfo<TransportState>& info)
                          { return info.param == TransportState::playing ? "Playing" : "Stopped"; });
