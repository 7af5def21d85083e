// Counts what the current thread allocates (new, malloc, calloc, realloc) and how many mutexes it
// locks while a ScopedCount is open, so a test can prove that an audio callback does neither.
#pragma once

namespace audiothread
{

class ScopedCount
{
public:
    ScopedCount() noexcept;
    ~ScopedCount();

    long allocations() const noexcept;
    long mutexLocks() const noexcept;

private:
    long allocationsAtStart, mutexLocksAtStart;
};

} // namespace audiothread
