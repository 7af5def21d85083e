// The built VST3 on the audio thread, through the wrapper that a host talks to: every allocation
// this thread makes while the host's process call runs is counted, the wrapper's and the plug-in's.
#include "Vst3Host.h"
#include "support/AudioThreadCounter.h"

#include <random>

namespace
{
class Vst3HostRealtime : public hosttest::Vst3Host
{
};
} // namespace

TEST_F (Vst3HostRealtime, ProcessingAllocatesNothing)
{
    constexpr int maxBlock = 512;
    auto instance = createInstance (48000.0, maxBlock);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, maxBlock);

    // The settings below change the latency. On Linux the plug-in tells the host from the host's own
    // thread only once a window has handed it the host's run loop, as with a host whose window is open.
    auto window = openWindow (*instance);
    ASSERT_NE (window, nullptr);

    // Every stage at work: audible harmonics at 4x, lookahead, the exciter and a partial mix.
    const std::pair<const char*, const char*> texts[] = {
        { "Harmonics In Mode", "Audible Pre-Sat" }, { "Harmonics OS", "4x" }, { "Lookahead", "2.0" },
        { "Harmonics In", "0.400" }, { "Harmonics Out", "0.500" }, { "Mix", "0.70" },
    };

    for (const auto& [name, text] : texts)
    {
        auto* parameter = findParameter (*instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }

    // Moved every block; none of them changes the latency.
    std::vector<juce::AudioProcessorParameter*> automated;

    for (const auto* name : { "Threshold 1", "Threshold 4", "Ratio 2", "Mix", "Output", "Harmonics Out",
                              "Harmonics In", "Xover 2", "Attack 6", "Solo 3", "Band 5 On" })
    {
        automated.push_back (findParameter (*instance, name));
        ASSERT_NE (automated.back(), nullptr) << name;
    }

    juce::AudioBuffer<float> storage (2, maxBlock);
    juce::MidiBuffer midi;
    std::mt19937 random (18);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);

    // Returns the allocations made during the process call.
    const auto processBlock = [&] (int numSamples)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                storage.setSample (c, i, sample (random));

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, numSamples);
        audiothread::ScopedCount count;
        instance->processBlock (block, midi);
        return count.allocations();
    };

    // The first blocks tell the host the new latency through the plug-in's message thread.
    for (int i = 0; i < 20; ++i)
        processBlock (maxBlock);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    // A host processes on its audio thread, but here the blocks run on the window's own thread: the
    // editor would take each automated value there at once (a value box repainting itself), work that
    // a host's message thread does. The window has told the host the latency, so it closes here.
    closeWindow (window);

    const auto automate = [&] (int blockIndex)
    {
        for (size_t p = 0; p < automated.size(); ++p)
        {
            const auto phase = 0.1f * (float) blockIndex + (float) p;
            automated[p]->setValue (0.5f + 0.4f * std::sin (phase));
        }
    };

    struct Phase
    {
        const char* name;
        bool automation, randomSizes;
    };

    std::uniform_int_distribution<int> blockSize (1, maxBlock);

    for (const auto& phase : { Phase { "steady", false, false }, Phase { "automated", true, false },
                               Phase { "automated, random block sizes", true, true } })
    {
        long allocations = 0;

        for (int b = 0; b < 200; ++b)
        {
            if (phase.automation)
                automate (b);

            allocations += processBlock (phase.randomSizes ? blockSize (random) : maxBlock);
        }

        EXPECT_EQ (allocations, 0) << phase.name << ": 200 blocks";
    }

    // The counter sees what this thread allocates, so it would see the plug-in's allocations.
    {
        audiothread::ScopedCount count;
        const auto* volatile probe = new int (1);
        delete probe;
        ASSERT_EQ (count.allocations(), 1);
    }

    instance->releaseResources();
}
