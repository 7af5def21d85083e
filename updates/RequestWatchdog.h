// Runs a callback once after a delay unless cancelled first; cuts off update requests that hang.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace morlen::updates
{

class RequestWatchdog
{
public:
    RequestWatchdog() = default;

    /** Cancels and joins; a thread that is still joinable afterwards is a fatal error. */
    ~RequestWatchdog();

    /** Starts the thread that runs `callback` once, `delayMs` from now, unless cancel() comes first. */
    void start (int delayMs, std::function<void()> callback);

    /** Stops the wait and joins the thread, so the callback can no longer start. Calling it from
        the callback itself throws std::system_error. */
    void cancel();

private:
    void waitThenRun (int delayMs, const std::function<void()>& callback);

    std::mutex mutex;
    std::condition_variable condition;
    bool cancelled = false;
    std::thread thread;
};

} // namespace morlen::updates
