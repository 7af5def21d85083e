// Replaces the program's allocation functions and pthread_mutex_lock with counting ones, and counts a
// watched thread's system calls through a seccomp filter; linked only into test programs.
#include "AudioThreadCounter.h"

#include <dlfcn.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

// These are glibc's own allocator entry points. The replacements below forward to them, so they
// never call themselves.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void* __libc_valloc (size_t);
extern "C" void* __libc_pvalloc (size_t);
extern "C" void __libc_free (void*);

namespace
{
// This caps both the per-thread lock table and the watch's futex-word table. Anything past the cap
// goes to the unrecorded totals.
constexpr int maxLockAddresses = 256;

// This is the nesting depth of open `ScopedCount`s on this thread; counting happens only while it
// is above zero. Being `thread_local`, other threads' allocations and locks never count.
thread_local int openScopes = 0;
// These totals only grow. Each `ScopedCount` reports the difference from its start.
thread_local long allocationCount = 0;
thread_local long mutexLockCount = 0;

struct LockRecord
{
    const void* address;
    bool criticalSection;
    long locks;
};

// This is a fixed array, not a container: records are made inside `pthread_mutex_lock` and the
// allocators, where an allocation would recurse.
thread_local LockRecord lockRecords[maxLockAddresses];
thread_local int numLockRecords = 0;
thread_local long unrecordedLocks = 0;

// Shared by a watched thread and its supervisor, which counts the thread's calls while the thread
// waits in the kernel: the thread's scopes are mirrored here, where the supervisor can read them.
struct SystemCallWatch
{
    // This mirrors the watched thread's own depth, since the supervisor cannot read that thread's
    // `thread_local`.
    std::atomic<int> openScopes { 0 };
    std::atomic<long> calls { 0 }, futexCalls { 0 };
    std::atomic<long> lastCall { -1 };
    // The supervisor waits while this is -1. A value of -2 makes it free the watch and end.
    std::atomic<int> listener { -1 }; // the filter's notification descriptor; -2: no filter came
    std::atomic<bool> failed { false };
    // The words of the futex calls counted, each once, written by the supervisor alone.
    std::atomic<const void*> futexWords[maxLockAddresses] {};
    std::atomic<long> futexWordCalls[maxLockAddresses] {};
    std::atomic<int> numFutexWords { 0 };
    std::atomic<long> unrecordedFutexCalls { 0 };
};

// This is set only once the filter is in place. While it is null, system and futex counts read 0
// and `lastSystemCall` gives -1.
thread_local SystemCallWatch* systemCallWatch = nullptr;

void noteAllocation() noexcept
{
    if (openScopes > 0)
        ++allocationCount;
}

void* allocate (size_t size, size_t alignment, bool throwing)
{
    noteAllocation();

    // A size of zero becomes 1, so `operator new(0)` still returns a distinct non-null pointer. An
    // alignment of 0 (plain `new`) or up to `alignof(max_align_t)` uses `malloc`; `align_val_t` 64
    // goes to `memalign(64, size)`.
    auto* p = alignment <= alignof (std::max_align_t) ? __libc_malloc (size == 0 ? 1 : size)
                                                      : __libc_memalign (alignment, size == 0 ? 1 : size);

    // Only the nothrow forms return null.
    if (p == nullptr && throwing)
        throw std::bad_alloc();

    return p;
}

// Lookup is a linear search by mutex address; the first lock of an address adds its record.
void noteMutexLock (const pthread_mutex_t* mutex) noexcept
{
    ++mutexLockCount;

    for (int i = 0; i < numLockRecords; ++i)
    {
        if (lockRecords[i].address == mutex)
        {
            ++lockRecords[i].locks;
            return;
        }
    }

    if (numLockRecords < maxLockAddresses)
        lockRecords[numLockRecords++] = { mutex, (mutex->__data.__kind & 3) == PTHREAD_MUTEX_RECURSIVE, 1 };
    else
        ++unrecordedLocks;
}

// Only the supervisor runs this. The word is stored before the count is raised, so a reader that
// sees the new count also sees the filled slot.
void noteFutexWord (SystemCallWatch& watch, const void* word) noexcept
{
    const auto count = watch.numFutexWords.load();

    for (int i = 0; i < count; ++i)
    {
        if (watch.futexWords[i].load() == word)
        {
            ++watch.futexWordCalls[i];
            return;
        }
    }

    if (count < maxLockAddresses)
    {
        watch.futexWords[count] = word;
        watch.futexWordCalls[count] = 1;
        watch.numFutexWords = count + 1;
    }
    else
    {
        ++watch.unrecordedFutexCalls;
    }
}

long systemCallsSoFar() noexcept { return systemCallWatch != nullptr ? systemCallWatch->calls.load() : 0; }
long futexCallsSoFar() noexcept { return systemCallWatch != nullptr ? systemCallWatch->futexCalls.load() : 0; }

// This is called after each scope change, so the supervisor counts only calls made while a scope
// is open.
void mirrorScopes() noexcept
{
    if (systemCallWatch != nullptr)
        systemCallWatch->openScopes.store (openScopes);
}

// Answers each stopped call of the watched thread by letting the kernel make it as it stands, after
// counting it. It takes no lock and allocates nothing while the thread lives: the thread may be
// waiting for it inside the allocator. It ends when no thread uses the filter any more.
void superviseSystemCalls (SystemCallWatch* watch)
{
    int listener;

    // The watched thread makes no call to tell us (that call would wait for us), so we look.
    while ((listener = watch->listener.load()) == -1)
        usleep (200);

    // At -2 no filter was installed. The loop is skipped and the watch is simply deleted, since
    // nobody else owns it.
    if (listener >= 0)
    {
        for (;;)
        {
            pollfd ready { listener, POLLIN, 0 };

            if (poll (&ready, 1, -1) < 0)
            {
                if (errno == EINTR)
                    continue;

                break;
            }

            // With no data ready, a hang-up means no thread uses the filter any more, which ends
            // the loop.
            if ((ready.revents & POLLIN) == 0)
            {
                if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                    break;

                continue;
            }

            seccomp_notif stopped;
            // The kernel rejects a receive into a buffer that is not zeroed.
            std::memset (&stopped, 0, sizeof (stopped));

            if (ioctl (listener, SECCOMP_IOCTL_NOTIF_RECV, &stopped) != 0)
            {
                // `ENOENT` means the stopped call was abandoned, for example by a signal, before
                // it could be received.
                if (errno == EINTR || errno == ENOENT)
                    continue;

                break;
            }

            // Calls outside an open scope are still answered, just not counted.
            if (watch->openScopes.load() > 0)
            {
                watch->lastCall.store (stopped.data.nr);
                ++watch->calls;

                if (stopped.data.nr == SYS_futex)
                {
                    ++watch->futexCalls;
                    // A futex call's first argument is the address of the word it waits on or
                    // wakes.
                    noteFutexWord (*watch, (const void*) stopped.data.args[0]);
                }
            }

            seccomp_notif_resp answer;
            std::memset (&answer, 0, sizeof (answer));
            answer.id = stopped.id;
            // The id ties the answer to its call. The continue flag has the kernel make the call
            // as it stands, with its own result.
            answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;

            // Only if the kernel could not let the call go on after all: it fails, and the watch says so.
            if (ioctl (listener, SECCOMP_IOCTL_NOTIF_SEND, &answer) != 0 && errno != ENOENT)
            {
                watch->failed = true;
                answer.flags = 0;
                answer.error = -ENOSYS;
                ioctl (listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
            }
        }

        close (listener);
    }

    // The supervisor owns the watch and frees it only after the watched thread has stopped using
    // the filter.
    delete watch;
}

// Letting a stopped call go on as it stands came with Linux 5.5.
bool kernelLetsStoppedCallsGoOn() noexcept
{
    utsname system {};
    int major = 0, minor = 0;
    // This parses "major.minor" from the release string: "5.4.0" gives false and "6.1.0" gives
    // true.
    return uname (&system) == 0 && std::sscanf (system.release, "%d.%d", &major, &minor) == 2
        && (major > 5 || (major == 5 && minor >= 5));
}
} // namespace

namespace audiothread
{
// The totals are captured before the depth is raised, so this constructor's own work is not
// counted.
ScopedCount::ScopedCount() noexcept
    : allocationsAtStart (allocationCount), mutexLocksAtStart (mutexLockCount), systemCallsAtStart (systemCallsSoFar()),
      futexCallsAtStart (futexCallsSoFar())
{
    ++openScopes;
    mirrorScopes();
}

ScopedCount::~ScopedCount()
{
    --openScopes;
    mirrorScopes();
}

// Nested scopes share the totals, so an outer scope's count includes its inner ones.
long ScopedCount::allocations() const noexcept { return allocationCount - allocationsAtStart; }
long ScopedCount::mutexLocks() const noexcept { return mutexLockCount - mutexLocksAtStart; }
long ScopedCount::systemCalls() const noexcept { return systemCallsSoFar() - systemCallsAtStart; }
long ScopedCount::futexCalls() const noexcept { return futexCallsSoFar() - futexCallsAtStart; }
long lastSystemCall() noexcept { return systemCallWatch != nullptr ? systemCallWatch->lastCall.load() : -1; }

std::vector<LockUse> lockUses()
{
    std::vector<LockUse> uses;

    for (int i = 0; i < numLockRecords; ++i)
        uses.push_back ({ lockRecords[i].address, lockRecords[i].criticalSection, lockRecords[i].locks, 0 });

    if (systemCallWatch != nullptr)
    {
        for (int i = 0; i < systemCallWatch->numFutexWords.load(); ++i)
        {
            const auto* word = systemCallWatch->futexWords[i].load();
            // A futex word at an address already locked as a mutex joins that entry. For example,
            // three locks and two futex calls on X give { X, …, 3, 2 }; other words get an entry
            // with no locks.
            auto use = std::find_if (uses.begin(), uses.end(), [word] (const LockUse& u) { return u.address == word; });

            if (use == uses.end())
                use = uses.insert (uses.end(), LockUse { word, false, 0, 0 });

            use->futexCalls += systemCallWatch->futexWordCalls[i].load();
        }
    }

    // The overflow entry is added only when something went unrecorded, and always last.
    if (unrecordedLocks > 0 || (systemCallWatch != nullptr && systemCallWatch->unrecordedFutexCalls.load() > 0))
        uses.push_back ({ nullptr, false, unrecordedLocks, systemCallWatch != nullptr ? systemCallWatch->unrecordedFutexCalls.load() : 0 });

    return uses;
}

// This clears only the address records; the running totals behind `ScopedCount` stay.
void clearLockUses() noexcept
{
    numLockRecords = 0;
    unrecordedLocks = 0;

    if (systemCallWatch != nullptr)
    {
        systemCallWatch->numFutexWords = 0;
        systemCallWatch->unrecordedFutexCalls = 0;
    }
}

bool watchSystemCalls() noexcept
{
    // A second call only reports whether the existing watch has seen a call the kernel could not
    // continue.
    if (systemCallWatch != nullptr)
        return ! systemCallWatch->failed;

    if (! kernelLetsStoppedCallsGoOn())
        return false;

    // The supervisor starts first: a thread that this one started after its filter would have its
    // own start stopped, with nobody to answer.
    auto* watch = new SystemCallWatch;
    // This copies the current depth in case the call is made inside an open scope.
    watch->openScopes = openScopes;

    try
    {
        std::thread (superviseSystemCalls, watch).detach();
    }
    catch (...)
    {
        delete watch;
        return false;
    }

    // The one-instruction filter stops every system call of this thread and hands it to the
    // listener.
    sock_filter stopEveryCall[] { BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF) };
    const sock_fprog filter { 1, stopEveryCall };
    auto listener = -1;

    // No-new-privileges must be set before an unprivileged thread can install a seccomp filter.
    if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        listener = (int) syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);

    if (listener < 0)
    {
        // This releases the supervisor waiting for a descriptor.
        watch->listener = -2;
        return false;
    }

    systemCallWatch = watch;
    watch->listener = listener;

    // The first watched call shows whether this kernel lets a stopped call go on.
    syscall (SYS_getpid);
    // `getpid` above was stopped and answered, so `failed` now reflects this kernel.
    return ! watch->failed;
}
} // namespace audiothread

// Defining these C functions in the program makes its allocation calls land here. Each one notes
// the allocation and forwards to glibc's own.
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

void* memalign (size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    noteAllocation();

    // Checks for a power of two no smaller than a pointer: 24 gives `EINVAL`, 32 goes through.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void* valloc (size_t size) noexcept
{
    noteAllocation();
    return __libc_valloc (size);
}

void* pvalloc (size_t size) noexcept
{
    noteAllocation();
    return __libc_pvalloc (size);
}

// Frees are not counted; only allocations are.
void free (void* p) { __libc_free (p); }

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    // The real lock is found once, as the next definition after this one, and the same pointer is
    // reused by every later call.
    static auto realLock = (LockFunction) dlsym (RTLD_NEXT, "pthread_mutex_lock");

    // A lock is recorded only inside an open scope. The real lock is taken either way.
    if (openScopes > 0)
        noteMutexLock (mutex);

    return realLock (mutex);
}
}

// Alignment 0 selects the default path in `allocate`.
void* operator new (size_t size) { return allocate (size, 0, true); }
void* operator new[] (size_t size) { return allocate (size, 0, true); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0, false); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0, false); }
void* operator new (size_t size, std::align_val_t a) { return allocate (size, (size_t) a, true); }
void* operator new[] (size_t size, std::align_val_t a) { return allocate (size, (size_t) a, true); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (size_t) a, false); }
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (size_t) a, false); }

// Every delete form goes to glibc's `free`, which also releases `memalign`ed blocks. Deletes are
// not counted.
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
