// The audio callbacks allocate nothing and take no mutex: every allocation and mutex lock of this
// program is counted while the test thread runs processBlock.
#include "EngineTestSupport.h"
#include "processor/PluginProcessor.h"
#include "support/AudioThreadCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
void setPlain (KorvaloAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Parameter moves between blocks, as a user or host would make them; none changes the latency.
void changeSomething (KorvaloAudioProcessor& processor, int step)
{
    switch (step % 8)
    {
        case 0: setPlain (processor, "xover2", step % 16 == 0 ? 500.0f : 300.0f); break;
        case 1: setPlain (processor, bandParamId (step % 6, "solo"), (float) ((step / 8) % 2)); break;
        case 2: setPlain (processor, bandParamId (step % 6, "mute"), (float) ((step / 8) % 2)); break;
        case 3: setPlain (processor, bandParamId (step % 6, "detector"), (float) ((step / 8) % 2)); break;
        case 4: setPlain (processor, "harmIn", step % 16 == 4 ? 0.6f : 0.0f); break;
        case 5: setPlain (processor, "mix", step % 24 == 5 ? 0.4f : step % 24 == 13 ? 0.0f : 1.3f); break;
        case 6: setPlain (processor, bandParamId (step % 6, "on"), (float) ((step / 8) % 2)); break;
        default: setPlain (processor, "harmOut", step % 16 == 7 ? 0.8f : 0.0f); break;
    }
}

struct BufferCase
{
    const char* name;
    int channels, samples;
    bool audibleOversampled; // harmonics heard, at 4x: the oversamplers run too
};

const BufferCase bufferCases[] {
    { "stereo", 2, 512, false },
    { "stereo, short block", 2, 37, false },
    { "stereo, block longer than prepared", 2, 2000, false },
    { "stereo, audible harmonics at 4x", 2, 512, true },
    { "mono", 1, 512, false },
    { "32 channels", 32, 512, false },
    { "32 channels, block longer than prepared", 32, 1500, false },
    { "32 channels, audible harmonics at 4x", 32, 1500, true },
};
} // namespace

TEST (RealtimeSafety, CallbacksNeitherAllocateNorLock)
{
    // The counters themselves must see allocations, or a passing test proves nothing.
    {
        audiothread::ScopedCount counter;
        // Through volatile pointers, so the compiler cannot leave the pairs out.
        int* volatile fromNew = new int (1);
        delete fromNew;
        void* volatile fromMalloc = std::malloc (16);
        std::free (fromMalloc);
        std::mutex m;
        m.lock();
        m.unlock();
        ASSERT_EQ (counter.allocations(), 2);
        ASSERT_EQ (counter.mutexLocks(), 1);
    }

    for (const auto& c : bufferCases)
    {
        KorvaloAudioProcessor processor;
        setPlain (processor, "lookaheadMs", 4.0f);

        if (c.audibleOversampled)
        {
            setPlain (processor, "harmInMode", 1.0f);
            setPlain (processor, "harmOs", 2.0f);
        }

        processor.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (c.channels, c.samples);
        juce::MidiBuffer midi;
        const auto signal = enginetest::noise (c.samples, 0.8f, (unsigned) c.channels);

        const auto refill = [&]
        {
            for (int ch = 0; ch < c.channels; ++ch)
                buffer.copyFrom (ch, 0, signal.data(), c.samples);
        };

        // The first block reports the new latency through the message queue; that is allowed once. The
        // next change is left undelivered, so that the later ones find a report pending and post nothing.
        refill();
        processor.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        setPlain (processor, "lookaheadMs", 3.0f);
        refill();
        processor.processBlock (buffer, midi);

        for (int step = 0; step < 96; ++step)
        {
            changeSomething (processor, step);
            refill();

            // Latency changes while the noise plays: cross-faded from one signal path to another.
            if (step % 16 == 3)
            {
                setPlain (processor, "lookaheadMs", step % 32 == 3 ? 4.0f : 3.0f);

                if (c.audibleOversampled)
                    setPlain (processor, "harmOs", step % 32 == 3 ? 1.0f : 2.0f);
            }

            // A program, slot or preset applied from another thread: the next chunk resets the engine.
            if (step % 10 == 9)
                processor.requestEngineReset();

            {
                audiothread::ScopedCount counter;

                if (step % 12 == 11)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);

                ASSERT_EQ (counter.allocations(), 0) << c.name << ", step " << step;
                ASSERT_EQ (counter.mutexLocks(), 0) << c.name << ", step " << step;
            }
        }

        EXPECT_GT (buffer.getRMSLevel (0, 0, c.samples), 0.0f) << c.name;
    }
}

TEST (RealtimeSafety, ParameterChangesOnTheAudioThreadTakeNoLock)
{
    // A wrapper delivers automation on the audio thread, where LINK ALL must only find out that it has
    // nothing to do.
    KorvaloAudioProcessor processor;
    processor.setLinkAll (true);
    std::vector<juce::String> ids;

    for (int band = 0; band < numBands; ++band)
        ids.push_back (bandParamId (band, "thresh"));

    long allocations = -1, mutexLocks = -1;

    std::thread audioThread ([&]
    {
        audiothread::ScopedCount counter;

        for (size_t i = 0; i < 60; ++i)
            processor.parameterChanged (ids[i % ids.size()], -20.0f - (float) i);

        allocations = counter.allocations();
        mutexLocks = counter.mutexLocks();
    });

    audioThread.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (mutexLocks, 0);

    for (int band = 0; band < numBands; ++band)
        EXPECT_EQ (processor.bandParamValues[band][bandThresh]->load(), -18.0f) << "nothing linked from the audio thread";
}
