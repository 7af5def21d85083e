// The audio callbacks allocate nothing, take no mutex and make no system call: every allocation,
// mutex lock and system call of the audio thread is counted while it runs processBlock, with the
// latency changing under it, while the test's main thread runs the message loop as a host's would.
#include "EngineTestSupport.h"
#include "processor/PluginProcessor.h"
#include "support/AudioThreadCounter.h"
#include "support/LatencyReport.h"
#include "support/WatchedAudioThread.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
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

// With audible harmonics, each entry's latency differs from the one before it, the last from the first
// too: oversampling on and off, Low Latency on and off, lookahead moved.
struct LatencySettings
{
    float harmOs;
    bool lowLatency;
    float lookaheadMs;
};

const LatencySettings latencyCycle[] {
    { 2.0f, false, 0.0f }, { 1.0f, false, 0.0f }, { 1.0f, false, 2.5f },
    { 1.0f, true, 2.5f },  { 2.0f, true, 4.0f },  { 0.0f, false, 1.0f },
};

void changeLatency (KorvaloAudioProcessor& processor, int step)
{
    const auto& s = latencyCycle[(size_t) step % std::size (latencyCycle)];
    setPlain (processor, "harmOs", s.harmOs);
    setPlain (processor, "lowLatency", s.lowLatency ? 1.0f : 0.0f);
    setPlain (processor, "lookaheadMs", s.lookaheadMs);
}

// Runs `blocks` on a thread of its own whose system calls are watched, as a host's audio thread,
// while this thread runs the message loop, as a host's message thread would meanwhile.
void runOnAudioThread (const std::function<void()>& blocks)
{
    std::atomic<bool> done { false };
    bool watching = false;

    std::thread audioThread ([&]
    {
        watching = audiothread::watchSystemCalls();

        if (watching)
            blocks();

        done = true;
    });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    audioThread.join();
    ASSERT_TRUE (watching) << "this machine does not let a thread watch its system calls (seccomp)";
}

struct BufferCase
{
    const char* name;
    int channels, samples;
    bool randomSizes; // each block 1..samples long
    bool audibleOversampled; // harmonics heard, at 4x: the oversamplers run too
};

const BufferCase bufferCases[] {
    { "stereo", 2, 512, false, false },
    { "stereo, random block sizes", 2, 512, true, false },
    { "stereo, short block", 2, 37, false, false },
    { "stereo, block longer than prepared", 2, 2000, false, false },
    { "stereo, audible harmonics at 4x", 2, 512, false, true },
    { "mono", 1, 512, false, false },
    { "32 channels", 32, 512, false, false },
    { "32 channels, random block sizes", 32, 512, true, false },
    { "32 channels, block longer than prepared", 32, 1500, false, false },
    { "32 channels, audible harmonics at 4x", 32, 1500, false, true },
};
} // namespace

TEST (RealtimeSafety, CountersSeeEveryAllocatorLockAndSystemCall)
{
    // A passing test proves nothing unless each way of allocating is seen. Called through volatile
    // pointers, so that the compiler can neither see nor leave out the calls.
    using Allocator = void* (*) ();
    using Release = void (*) (void*);
    struct Case { const char* name; Allocator allocate; Release release; };

    const Release freeIt = [] (void* p) { std::free (p); };
    const Case allocators[] {
        { "new", [] { return (void*) new int (1); }, [] (void* p) { delete static_cast<int*> (p); } },
        { "aligned new", [] { return (void*) new (std::align_val_t (64)) int (1); },
          [] (void* p) { ::operator delete (p, std::align_val_t (64)); } },
        { "malloc", [] { return std::malloc (16); }, freeIt },
        { "calloc", [] { return std::calloc (4, 4); }, freeIt },
        { "realloc", [] { return std::realloc (nullptr, 16); }, freeIt },
        { "posix_memalign", [] { void* p = nullptr; return posix_memalign (&p, 64, 16) == 0 ? p : nullptr; }, freeIt },
        { "aligned_alloc", [] { return aligned_alloc (64, 64); }, freeIt },
        { "memalign", [] { return memalign (64, 16); }, freeIt },
        { "valloc", [] { return valloc (16); }, freeIt },
        { "pvalloc", [] { return pvalloc (16); }, freeIt },
    };

    for (const auto& c : allocators)
    {
        const volatile Allocator allocate = c.allocate;
        const volatile Release release = c.release;
        audiothread::ScopedCount counter;
        auto* p = allocate();
        ASSERT_NE (p, nullptr) << c.name;
        release (p);
        EXPECT_EQ (counter.allocations(), 1) << c.name;
    }

    {
        std::mutex m;
        audiothread::ScopedCount counter;
        m.lock();
        m.unlock();
        EXPECT_EQ (counter.mutexLocks(), 1);
        EXPECT_EQ (counter.systemCalls(), 0) << "only a watched thread counts them";
    }

    // A watched thread sees each call, and each still does its work and returns its result.
    int pipeEnds[2] {};
    ASSERT_EQ (pipe (pipeEnds), 0);
    long calls[3] {};
    long results[3] {};
    int writeError = 0;
    char received = 0;

    runOnAudioThread ([&]
    {
        {
            audiothread::ScopedCount counter;
            results[0] = syscall (SYS_getpid);
            calls[0] = counter.systemCalls();
        }
        {
            audiothread::ScopedCount counter;
            results[1] = write (pipeEnds[1], "k", 1);
            calls[1] = counter.systemCalls();
        }
        {
            audiothread::ScopedCount counter;
            results[2] = write (-1, "k", 1);
            writeError = errno;
            calls[2] = counter.systemCalls();
        }

        // The write above went through: its byte is in the pipe.
        if (read (pipeEnds[0], &received, 1) != 1)
            received = 0;
    });

    EXPECT_EQ (calls[0], 1);
    EXPECT_EQ (results[0], (long) getpid());
    EXPECT_EQ (calls[1], 1);
    EXPECT_EQ (results[1], 1);
    EXPECT_EQ (calls[2], 1);
    EXPECT_EQ (results[2], -1);
    EXPECT_EQ (writeError, EBADF);
    EXPECT_EQ (received, 'k');
    close (pipeEnds[0]);
    close (pipeEnds[1]);
}

TEST (RealtimeSafety, CallbacksNeitherAllocateNorLockNorCallTheSystemWhileTheLatencyChanges)
{
    constexpr int numBlocks = 300, latencyEvery = 5;

    for (const auto& c : bufferCases)
    {
        SCOPED_TRACE (c.name);
        KorvaloAudioProcessor processor;
        setPlain (processor, "lookaheadMs", 4.0f);
        setPlain (processor, "harmInMode", 1.0f);

        if (c.audibleOversampled)
            setPlain (processor, "harmOs", 2.0f);

        processor.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (c.channels, c.samples);
        juce::MidiBuffer midi;
        const auto signal = enginetest::noise (c.samples, 0.8f, (unsigned) c.channels);
        std::mt19937 random ((unsigned) c.samples);
        std::uniform_int_distribution<int> blockSize (1, c.samples);

        long allocations = 0, mutexLocks = 0, systemCalls = 0, lastSystemCall = -1;
        int firstFault = -1, latencyChanges = 0;
        float level = 0.0f;

        runOnAudioThread ([&]
        {
            auto latency = processor.engine.latencySamples.load();

            for (int block = 0; block < numBlocks; ++block)
            {
                // As a host's automation, delivered on the audio thread before the block.
                changeSomething (processor, block);

                if (block % latencyEvery == 0)
                    changeLatency (processor, block / latencyEvery);

                // A program, slot or preset applied from another thread, one that turns a band upward
                // or back, with a block in the middle of it, which plays on with the settings from
                // before: the chunk after the load cross-fades to it from a copy of the running state.
                if (block % 10 == 8)
                {
                    processor.loadsInProgress.begin();
                    setPlain (processor, bandParamId ((block + 1) % 6, "mode"), (float) (((block + 1) / 10) % 2));
                }

                if (block % 10 == 9)
                {
                    processor.requestEngineReset();
                    processor.loadsInProgress.end();
                }

                const auto n = c.randomSizes ? blockSize (random) : c.samples;
                buffer.setSize (c.channels, n, false, false, true);

                for (int ch = 0; ch < c.channels; ++ch)
                    buffer.copyFrom (ch, 0, signal.data(), n);

                {
                    audiothread::ScopedCount counter;

                    if (block % 12 == 11)
                        processor.processBlockBypassed (buffer, midi);
                    else
                        processor.processBlock (buffer, midi);

                    allocations += counter.allocations();
                    mutexLocks += counter.mutexLocks();
                    systemCalls += counter.systemCalls();

                    if (firstFault < 0 && (counter.allocations() + counter.mutexLocks() + counter.systemCalls()) > 0)
                        firstFault = block;
                }

                lastSystemCall = audiothread::lastSystemCall();
                latencyChanges += processor.engine.latencySamples.load() != latency ? 1 : 0;
                latency = processor.engine.latencySamples.load();
                level = std::max (level, buffer.getMagnitude (0, 0, n));
            }
        });

        EXPECT_EQ (allocations, 0) << "first at block " << firstFault;
        EXPECT_EQ (mutexLocks, 0) << "first at block " << firstFault;
        EXPECT_EQ (systemCalls, 0) << "first at block " << firstFault << ", the last one number " << lastSystemCall;
        // A bypassed block leaves the latency as it is; the block after it takes the change. A change made
        // while an earlier one is still being faded in waits for that fade, which five short blocks do
        // not outlast.
        if (c.samples * latencyEvery >= 512)
            EXPECT_EQ (latencyChanges, numBlocks / latencyEvery);
        else
            EXPECT_GE (latencyChanges, numBlocks / latencyEvery / 4);

        EXPECT_GT (level, 0.0f);

        // The host is told the latency of the last settings.
        ASSERT_TRUE (testsupport::deliverLatency (processor));
        EXPECT_EQ (processor.getLatencySamples(), processor.engine.getLatencySamples (processor.makeEngineSettings()));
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

TEST (RealtimeSafety, AttachedParametersSetOnTheAudioThreadLockOnlyTheirOwnListenerLocks)
{
    // A control's attachment hears every value that automation sets on the audio thread. There it
    // may only note the value for the message thread: the parameter's own listener lock is all that
    // this thread may take, and the value still reaches the control.
    KorvaloAudioProcessor processor;
    std::vector<juce::RangedAudioParameter*> thresholds;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments;
    std::vector<float> shown ((size_t) numBands, 0.0f);
    std::vector<float> set ((size_t) numBands, 0.0f);

    for (int band = 0; band < numBands; ++band)
    {
        thresholds.push_back (processor.parameters.getParameter (bandParamId (band, "thresh")));
        attachments.push_back (std::make_unique<juce::ParameterAttachment> (
            *thresholds.back(), [&shown, band] (float value) { shown[(size_t) band] = value; }));
        attachments.back()->sendInitialUpdate();
    }

    long allocations = -1;
    std::vector<audiothread::LockUse> uses;

    runOnAudioThread ([&]
    {
        audiothread::clearLockUses();

        {
            audiothread::ScopedCount counter;

            for (int i = 0; i < 120; ++i)
            {
                auto& threshold = *thresholds[(size_t) (i % numBands)];
                threshold.setValueNotifyingHost (threshold.convertTo0to1 (-20.0f - (float) (i % 30)));
                set[(size_t) (i % numBands)] = threshold.convertFrom0to1 (threshold.getValue());
            }

            allocations = counter.allocations();
        }

        uses = audiothread::lockUses();
    });

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (audiothread::locksBeyondCriticalSections (uses), "");

    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (shown != set && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_EQ (shown, set) << "the message thread hands each control its last value";
}
