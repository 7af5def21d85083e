// Counts what the current thread allocates (new, malloc, calloc, realloc and the aligned allocators),
// how many mutexes it locks and, on a thread that watches them, its system calls while a ScopedCount
// is open, so a test can prove that an audio callback does none of these.
#pragma once

#include <vector>

namespace audiothread
{

class ScopedCount
{
public:
    ScopedCount() noexcept;
    ~ScopedCount();

    long allocations() const noexcept;
    long mutexLocks() const noexcept;
    // Only counted on a thread that called watchSystemCalls.
    long systemCalls() const noexcept;
    // Those of them that wait for a lock held elsewhere, or wake its waiters (futex).
    long futexCalls() const noexcept;

private:
    long allocationsAtStart, mutexLocksAtStart, systemCallsAtStart, futexCallsAtStart;
};

// From now on every system call of the calling thread is seen and still made, with its own result:
// a seccomp filter stops each one in the kernel, where a thread of this program counts it (when a
// ScopedCount of the watched thread is open) and lets it go on. It cannot be undone and slows each
// call down, so call it on a thread of the test's own. Returns false where the kernel cannot do this
// (before Linux 5.5, or seccomp filters not allowed).
bool watchSystemCalls() noexcept;

// The number of the last system call counted on this thread (see <sys/syscall.h>), or -1.
long lastSystemCall() noexcept;

// A mutex that the thread locked while a ScopedCount was open, or a word that it made futex calls on
// (on a watched thread): a contended mutex is waited for, and its waiters woken, on its own address.
struct LockUse
{
    const void* address = nullptr;
    bool criticalSection = false; // recursive, as JUCE makes every CriticalSection; a std::mutex is not
    long locks = 0, futexCalls = 0;
};

// What the calling thread locked and made futex calls on in its open scopes since it last cleared
// them, by address. Locks and calls past the first 256 addresses come last, under a null address.
// Allocates: call it with no scope open.
std::vector<LockUse> lockUses();
void clearLockUses() noexcept;

} // namespace audiothread
