// The watchdog that cuts off hanging update requests.
#include "updates/RequestWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace
{
using morlen::updates::RequestWatchdog;
using Clock = std::chrono::steady_clock;

// Elapsed time from `start` as a double count of seconds on the steady clock.
double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

TEST (RequestWatchdog, RunsTheCallbackOnceAfterTheDelay)
{
    std::atomic<int> calls { 0 };
    std::atomic<double> firedAfter { 0.0 };
    const auto start = Clock::now();

    RequestWatchdog watchdog;
    watchdog.start (30, [&] { firedAfter = secondsSince (start); ++calls; });

    // The yield loop caps the wait at 5 seconds, so a callback that never fires fails the count
    // check instead of hanging the test.
    while (calls.load() == 0 && secondsSince (start) < 5.0)
        std::this_thread::yield();

    watchdog.cancel();
    EXPECT_EQ (calls.load(), 1);
    // A start of 30 ms must not fire before 0.030 seconds have passed.
    EXPECT_GE (firedAfter.load(), 0.030);
}

TEST (RequestWatchdog, CancelStopsALongWaitAtOnceAndTheCallbackNeverRuns)
{
    std::atomic<int> calls { 0 };

    {
        RequestWatchdog watchdog;
        watchdog.start (60000, [&] { ++calls; });
        const auto start = Clock::now();
        watchdog.cancel();
        // The wait was 60000 ms, so returning within one second shows cancel interrupts it.
        EXPECT_LT (secondsSince (start), 1.0);
    }

    {
        RequestWatchdog watchdog; // the destructor cancels too
        // With the largest int delay, the test can end only if destruction stops the wait early.
        watchdog.start (std::numeric_limits<int>::max(), [&] { ++calls; });
    }

    EXPECT_EQ (calls.load(), 0);
}

} // namespace
