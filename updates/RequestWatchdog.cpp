// Runs a callback once after a delay unless cancelled first; cuts off update requests that hang.
#include "updates/RequestWatchdog.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace morlen::updates
{

// Cancelling first clears the flag-wait and joins, so no thread is left joinable by the time the
// check below runs.
RequestWatchdog::~RequestWatchdog()
{
    cancel();

    if (thread.joinable())
        std::terminate();
}

void RequestWatchdog::start (int delayMs, std::function<void()> callback)
{
    // Joins any earlier thread first, so assigning a new std::thread below never replaces a
    // joinable one, which would call std::terminate.
    cancel();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Cleared under the lock so the new waiter does not see the previous cancel().
        cancelled = false;
    }

    thread = std::thread ([this, delayMs, callback = std::move (callback)] { waitThenRun (delayMs, callback); });
}

void RequestWatchdog::cancel()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        cancelled = true;
    }

    condition.notify_all();

    if (thread.joinable())
        thread.join();
}

void RequestWatchdog::waitThenRun (int delayMs, const std::function<void()>& callback)
{
    using Clock = std::chrono::steady_clock;

    const auto now = Clock::now();
    const auto delay = std::chrono::duration_cast<Clock::duration> (std::chrono::milliseconds (std::max (0, delayMs)));
    // Saturates at the latest time point instead of overflowing when `now + delay` would pass it.
    const auto deadline = delay < Clock::time_point::max() - now ? now + delay : Clock::time_point::max();

    std::unique_lock<std::mutex> lock (mutex);

    // The predicate is rechecked on every wake-up, so this returns true only once cancelled is
    // set, and false only at the deadline with it still clear.
    if (condition.wait_until (lock, deadline, [this] { return cancelled; }))
        return;

    // Released so that a concurrent cancel() can take the mutex and set the flag while the
    // callback runs; it then waits in join() until the callback returns.
    lock.unlock();

    if (callback)
        callback();
}

} // namespace morlen::updates
