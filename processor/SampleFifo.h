// Single-producer single-consumer ring of float samples that carries audio to the spectrum display.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// The audio thread pushes and publishes writeIndex; the editor pulls and publishes readIndex.
// Equal indices mean empty, so the ring holds at most capacity - 1 samples; what does not fit is
// dropped and the producer never waits.
//
// Consumers must drain through pull(): resize() (prepareToPlay, on a host thread) may replace the
// storage while the editor is open, and pull() is kept off the storage meanwhile by a lock that
// only those two take. The audio thread never takes it: a host never runs prepareToPlay while
// processing.
class SampleFifo
{
public:
    static constexpr int32_t initialCapacity = 16384;

    // Producer side (audio thread). Never allocates or blocks.
    void push (const float* source, int numSamples) noexcept;

    // Consumer side: copies at most maxSamples of the oldest samples into dest, oldest first, and
    // returns how many it took.
    int pull (float* dest, int maxSamples);

    // Empties the ring and gives it new zero-filled storage. Not concurrent with push().
    void resize (int32_t newCapacity);

    // Consumer side; the ring holds at most one sample less.
    int32_t getCapacity();

private:
    int32_t capacity = initialCapacity;

public:
    // Published positions, readable from any thread; only push(), pull() and resize() move them.
    std::atomic<int32_t> readIndex { 0 };
    std::atomic<int32_t> writeIndex { 0 };

private:
    std::vector<float> buffer;
    std::mutex storageLock;
};
