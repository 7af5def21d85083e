// Global operator new and delete that count, per thread, what is allocated inside a ScopedCount.
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// Nesting depth of open ScopedCount objects on this thread; counting runs while it is above zero,
// so nested scopes add to one shared total instead of counting an allocation twice.
thread_local int openScopes = 0;
// Running total for the thread that is never reset; each ScopedCount saves it at construction and
// subtracts that start, so a scope opened at 10 that ends at 13 reports 3.
thread_local long allocations = 0;

// Shared body of every replaced operator new; the unaligned forms pass alignment 0, which takes
// the malloc path.
void* allocate (std::size_t size, std::size_t alignment, bool throwing)
{
    // Counted before the request is tried, so a failed allocation still counts; deallocations are
    // never counted.
    if (openScopes > 0)
        ++allocations;

    void* p = nullptr;

    // A zero-size request asks for one byte so that a usable non-null pointer comes back;
    // alignments above max_align_t go to posix_memalign, whose nonzero return leaves the result
    // null.
    if (alignment <= alignof (std::max_align_t))
        p = std::malloc (size == 0 ? 1 : size);
    else if (posix_memalign (&p, alignment, size == 0 ? 1 : size) != 0)
        p = nullptr;

    // Throwing forms turn failure into bad_alloc; nothrow forms return the null pointer.
    if (p == nullptr && throwing)
        throw std::bad_alloc();

    return p;
}
} // namespace

namespace allocation_counter
{
long allocationsOnThisThread() noexcept { return allocations; }

ScopedCount::ScopedCount() noexcept : start (allocations) { ++openScopes; }
ScopedCount::~ScopedCount() { --openScopes; }
long ScopedCount::count() const noexcept { return allocations - start; }
} // namespace allocation_counter

void* operator new (std::size_t size) { return allocate (size, 0, true); }
void* operator new[] (std::size_t size) { return allocate (size, 0, true); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0, false); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0, false); }
void* operator new (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a, true); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a, true); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a, false); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a, false); }

// Every delete form ends in std::free, which releases blocks from both malloc and posix_memalign;
// size and alignment arguments are ignored.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
