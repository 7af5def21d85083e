// The parts that counts of operations in progress share: a scope that counts one operation, and the
// lowering that never goes below zero.
#pragma once

#include <atomic>

// Counts one operation for its lifetime, so that every way out of it lowers the count.
template <typename Counter>
class ScopedCount
{
public:
    explicit ScopedCount (Counter& c) noexcept : counter (c) { counter.begin(); }
    ~ScopedCount() { counter.end(); }

    ScopedCount (const ScopedCount&) = delete;
    ScopedCount& operator= (const ScopedCount&) = delete;

private:
    Counter& counter;
};

// An end without its begin must not hide the next operation.
inline void lowerCountAboveZero (std::atomic<int>& count, std::memory_order order) noexcept
{
    auto current = count.load (std::memory_order_relaxed);

    while (current > 0 && ! count.compare_exchange_weak (current, current - 1, order, std::memory_order_relaxed))
    {
    }
}
