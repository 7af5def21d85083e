// A host's audio thread, with its system calls watched: it makes one call at a time when asked, while
// the asking thread keeps the message loop running, as a host's message thread does meanwhile.
#pragma once

#include "support/AudioThreadCounter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace audiothread
{
class WatchedAudioThread
{
public:
    WatchedAudioThread() : thread ([this] { run(); })
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return started; });
    }

    ~WatchedAudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quitting = true;
        }

        changed.notify_all();
        thread.join();
    }

    bool isWatching() const { return watching; }

    // The mutexes that the thread locked and the futex words it called on in its counted scopes since
    // the last time they were taken.
    std::vector<LockUse> takeLockUses()
    {
        std::vector<LockUse> uses;
        perform ([&uses]
        {
            uses = lockUses();
            clearLockUses();
        });
        return uses;
    }

    // Runs `call` there and returns once it is done, the message loop having run meanwhile.
    void perform (std::function<void()> call)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            job = std::move (call);
            done = false;
        }

        changed.notify_all();

        while (! done.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

private:
    void run()
    {
        watching = watchSystemCalls();

        {
            const std::lock_guard<std::mutex> lock (mutex);
            started = true;
        }

        changed.notify_all();

        for (;;)
        {
            std::function<void()> next;

            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait (lock, [this] { return quitting || job != nullptr; });

                if (quitting)
                    return;

                next = std::move (job);
                job = nullptr;
            }

            next();
            done = true;
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;
    bool started = false, quitting = false, watching = false;
    std::atomic<bool> done { true };
    std::thread thread;
};

// What the calls of a run did on the audio thread.
struct Counts
{
    long allocations = 0, systemCalls = 0, otherThanFutex = 0, mutexLocks = 0, lastSystemCall = -1;
    int firstAllocation = -1, firstSystemCall = -1;

    void add (const ScopedCount& count, int block)
    {
        allocations += count.allocations();
        systemCalls += count.systemCalls();
        otherThanFutex += count.systemCalls() - count.futexCalls();
        mutexLocks += count.mutexLocks();

        if (firstAllocation < 0 && count.allocations() > 0)
            firstAllocation = block;

        if (count.systemCalls() > 0)
        {
            lastSystemCall = audiothread::lastSystemCall();

            if (firstSystemCall < 0)
                firstSystemCall = block;
        }
    }
};

// What of `uses` an audio thread may not do, one line each. It may lock JUCE's critical sections (the
// parameters' listener locks, a wrapper's callback lock) and wait in the kernel for one that another
// thread holds; any other mutex, the message manager's thread-id lock (a std::mutex) among them, or a
// futex call on anything but a critical section that it locked, is a fault.
inline std::string locksBeyondCriticalSections (const std::vector<LockUse>& uses)
{
    std::ostringstream faults;

    for (const auto& use : uses)
    {
        if (use.address == nullptr)
            faults << use.locks << " locks and " << use.futexCalls << " futex calls past the addresses recorded, not looked at\n";
        else if (use.locks > 0 && ! use.criticalSection)
            faults << "a mutex other than a critical section at " << use.address << " locked " << use.locks
                   << " times, " << use.futexCalls << " futex calls on it\n";
        else if (use.locks == 0)
            faults << use.futexCalls << " futex calls on " << use.address << ", which is no mutex this thread locked\n";
    }

    return faults.str();
}
} // namespace audiothread
