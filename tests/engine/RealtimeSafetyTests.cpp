// The audio callbacks allocate nothing and take no mutex: every allocation and mutex lock of this
// program is counted while the test thread runs processBlock.
#include "EngineTestSupport.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool countingHere = false;
int allocations = 0;
int mutexLocks = 0;

void noteAllocation() noexcept
{
    if (countingHere)
        ++allocations;
}

void* allocateOrThrow (size_t size)
{
    noteAllocation();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

struct CountingScope
{
    CountingScope()
    {
        allocations = mutexLocks = 0;
        countingHere = true;
    }

    ~CountingScope() { countingHere = false; }
};
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static auto realLock = (LockFunction) dlsym (RTLD_NEXT, "pthread_mutex_lock");

    if (countingHere)
        ++mutexLocks;

    return realLock (mutex);
}
}

void* operator new (size_t size) { return allocateOrThrow (size); }
void* operator new[] (size_t size) { return allocateOrThrow (size); }
void* operator new (size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }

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
        case 5: setPlain (processor, "mix", step % 16 == 5 ? 0.4f : 1.3f); break;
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
        CountingScope scope;
        auto probe = std::make_unique<juce::AudioBuffer<float>> (2, 64);
        probe.reset();
        std::mutex m;
        m.lock();
        m.unlock();
        ASSERT_GT (allocations, 0);
        ASSERT_GT (mutexLocks, 0);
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

        // The first block reports the new latency through the message queue; that is allowed once.
        refill();
        processor.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        for (int step = 0; step < 96; ++step)
        {
            changeSomething (processor, step);
            refill();

            // A program, slot or preset applied from another thread: the next chunk resets the engine.
            if (step % 10 == 9)
                processor.requestEngineReset();

            {
                CountingScope scope;

                if (step % 12 == 11)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);

                ASSERT_EQ (allocations, 0) << c.name << ", step " << step;
                ASSERT_EQ (mutexLocks, 0) << c.name << ", step " << step;
            }
        }

        EXPECT_GT (buffer.getRMSLevel (0, 0, c.samples), 0.0f) << c.name;
    }
}
