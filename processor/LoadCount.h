// How many loads are writing parameter values right now, so that the audio thread keeps playing what it
// played before and takes each load whole, in the first block after the last one has ended.
#pragma once

#include "processor/ScopedCount.h"

#include <atomic>

// Loads on host threads and on the message thread may overlap or nest; the audio thread only reads.
// Lock-free, so the audio thread may ask every block.
class LoadCount
{
public:
    // Before the load's first value. The fence keeps the raise ahead of every value written after it, so
    // that an audio thread that has read one of those values finds the count raised (raisedWhileReading).
    void begin() noexcept
    {
        count.fetch_add (1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
    }

    // After the load's engine reset request. Release: an audio thread that finds the count lowered (an
    // acquire) also finds the request and every value of this load and of any load that ended before it,
    // so it never takes the values without the request. An end without its begin must not hide the next
    // load.
    void end() noexcept { lowerCountAboveZero (count, std::memory_order_release); }

    // Audio thread, before it reads the values.
    bool isRaised() const noexcept { return count.load (std::memory_order_acquire) > 0; }

    // Audio thread, after it has read the values with the count lowered: whether a load began meanwhile,
    // so that what was read may hold part of it. The fence pairs with begin()'s.
    bool raisedWhileReading() const noexcept
    {
        std::atomic_thread_fence (std::memory_order_acquire);
        return count.load (std::memory_order_relaxed) > 0;
    }

    using Scope = ScopedCount<LoadCount>;

private:
    std::atomic<int> count { 0 };
};
