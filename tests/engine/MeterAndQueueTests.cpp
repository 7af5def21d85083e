// Sample queue: capacity, dropping, wrap-around, draining, and resizing while the editor drains.
#include "processor/EngineMeters.h"
#include "processor/SampleFifo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
std::vector<float> ramp (int n, float start = 0.0f)
{
    std::vector<float> v ((size_t) n);
    std::iota (v.begin(), v.end(), start);
    return v;
}
} // namespace

TEST (SampleFifo, HoldsOneLessThanItsCapacityAndDropsTheRest)
{
    SampleFifo fifo;
    fifo.resize (16384);

    const auto data = ramp (20000);
    fifo.push (data.data(), 20000);
    EXPECT_EQ (fifo.writeIndex.load(), 16383);
    EXPECT_EQ (fifo.readIndex.load(), 0);

    // Full: a further push stores nothing and moves nothing.
    fifo.push (data.data(), 10);
    EXPECT_EQ (fifo.writeIndex.load(), 16383);
    EXPECT_EQ (fifo.readIndex.load(), 0);

    std::vector<float> out (20000);
    EXPECT_EQ (fifo.pull (out.data(), 20000), 16383);

    for (int i = 0; i < 16383; ++i)
        ASSERT_EQ (out[(size_t) i], (float) i) << "the oldest samples are kept, the tail is dropped";

    EXPECT_EQ (fifo.pull (out.data(), 100), 0);
    EXPECT_EQ (fifo.readIndex.load(), 16383) << "pulling from an empty queue moves nothing";
}

TEST (SampleFifo, WrapsAroundTheEndInOrder)
{
    SampleFifo fifo;
    fifo.resize (16);

    const auto first = ramp (12);
    fifo.push (first.data(), 12);
    float out[16];
    ASSERT_EQ (fifo.pull (out, 10), 10);

    // 2 left at 10..11; 10 more run past the end to index 6.
    const auto second = ramp (10, 100.0f);
    fifo.push (second.data(), 10);
    EXPECT_EQ (fifo.writeIndex.load(), 6);

    ASSERT_EQ (fifo.pull (out, 16), 12);
    const float expected[] { 10, 11, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109 };

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (out[i], expected[i]) << i;
}

TEST (SampleFifo, PushBeforeStorageExistsIsDropped)
{
    SampleFifo fifo;
    const auto data = ramp (100);
    fifo.push (data.data(), 100);
    EXPECT_EQ (fifo.writeIndex.load(), 0);
    float out[8];
    EXPECT_EQ (fifo.pull (out, 8), 0);
}

TEST (SampleFifo, ResizeWhileTheConsumerDrainsIsSafe)
{
    // The producer and the resize share one thread, as the audio callback and prepareToPlay never
    // overlap; the consumer drains on its own thread throughout.
    SampleFifo fifo;
    fifo.resize (4096);
    std::atomic<bool> done { false };
    std::atomic<long> pulled { 0 };
    std::atomic<bool> orderBroken { false };

    std::thread consumer ([&]
    {
        std::vector<float> out (1024);

        while (! done.load())
        {
            const auto n = fifo.pull (out.data(), 1024);

            for (int i = 1; i < n; ++i)
                if (out[(size_t) i] != out[(size_t) i - 1] + 1.0f && out[(size_t) i] != 0.0f)
                    orderBroken = true;

            pulled += n;
        }
    });

    std::vector<float> block (256);

    for (int round = 0; round < 300; ++round)
    {
        fifo.resize (round % 2 == 0 ? 1024 : 8192);

        for (int b = 0; b < 20; ++b)
        {
            std::iota (block.begin(), block.end(), 0.0f);
            fifo.push (block.data(), 256);
        }
    }

    // A slow thread start (under Wine, say) can leave the consumer nothing drained yet; what the
    // last round pushed is still there for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (pulled.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    done = true;
    consumer.join();

    EXPECT_GT (pulled.load(), 0);
    EXPECT_FALSE (orderBroken.load()) << "every run pulled is a run that was pushed";
}

TEST (EngineMeters, LevelConversions)
{
    EXPECT_EQ (levelToDb (0.0), -100.0f);
    EXPECT_EQ (levelToDb (-1.0), -100.0f);
    EXPECT_EQ (levelToDb (1.0e-7), -100.0f);
    EXPECT_NEAR (levelToDb (1.0), 0.0f, 1.0e-6f);
    EXPECT_NEAR (levelToDb (0.5), -6.0206f, 1.0e-4f);
    EXPECT_EQ (dbToLevel (-100.0f), 0.0f);
    EXPECT_NEAR (dbToLevel (-6.0206f), 0.5f, 1.0e-5f);

    const EngineMeters fresh;
    EXPECT_EQ (fresh.outPeakDb.load(), -100.0f);
    EXPECT_EQ (fresh.maxReductionDb.load(), 0.0f);
    EXPECT_FALSE (fresh.outputClipped.load());
}
