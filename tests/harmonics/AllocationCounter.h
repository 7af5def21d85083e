// Counts heap allocations made by the current thread while a scope is open.
#pragma once

namespace allocation_counter
{
long allocationsOnThisThread() noexcept;

struct ScopedCount
{
    ScopedCount() noexcept;
    ~ScopedCount();
    long count() const noexcept;

private:
    long start;
};
} // namespace allocation_counter
