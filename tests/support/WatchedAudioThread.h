// A host's audio thread, with its system calls watched: it makes one call at a time when asked, while
// the asking thread keeps the message loop running, as a host's message thread does meanwhile.
#pragma once

#include "support/AudioThreadCounter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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
} // namespace audiothread
