// Replaces the program's allocation functions and pthread_mutex_lock with counting ones; linked only
// into test programs.
#include "AudioThreadCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local int openScopes = 0;
thread_local long allocationCount = 0;
thread_local long mutexLockCount = 0;

void noteAllocation() noexcept
{
    if (openScopes > 0)
        ++allocationCount;
}

void* allocate (size_t size, size_t alignment, bool throwing)
{
    noteAllocation();

    auto* p = alignment <= alignof (std::max_align_t) ? __libc_malloc (size == 0 ? 1 : size)
                                                      : __libc_memalign (alignment, size == 0 ? 1 : size);

    if (p == nullptr && throwing)
        throw std::bad_alloc();

    return p;
}
} // namespace

namespace audiothread
{
ScopedCount::ScopedCount() noexcept
    : allocationsAtStart (allocationCount), mutexLocksAtStart (mutexLockCount)
{
    ++openScopes;
}

ScopedCount::~ScopedCount() { --openScopes; }
long ScopedCount::allocations() const noexcept { return allocationCount - allocationsAtStart; }
long ScopedCount::mutexLocks() const noexcept { return mutexLockCount - mutexLocksAtStart; }
} // namespace audiothread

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

void free (void* p) { __libc_free (p); }

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static auto realLock = (LockFunction) dlsym (RTLD_NEXT, "pthread_mutex_lock");

    if (openScopes > 0)
        ++mutexLockCount;

    return realLock (mutex);
}
}

void* operator new (size_t size) { return allocate (size, 0, true); }
void* operator new[] (size_t size) { return allocate (size, 0, true); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0, false); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0, false); }
void* operator new (size_t size, std::align_val_t a) { return allocate (size, (size_t) a, true); }
void* operator new[] (size_t size, std::align_val_t a) { return allocate (size, (size_t) a, true); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (size_t) a, false); }
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (size_t) a, false); }

void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }
