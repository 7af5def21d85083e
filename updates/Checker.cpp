// The process-wide, at most once-a-day check for a newer release, with its cached result.
#include "updates/Checker.h"

#include "updates/RequestWatchdog.h"
#include "updates/UpdateReply.h"
#include "untrusted/WindowsApi.h"

#include <chrono>
#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#elif ! JUCE_WINDOWS
 #include <pthread.h>
#endif

namespace morlen::updates
{

namespace
{
    using atrium5::ui::detail::SharedSettingsFile;

    void lowerCurrentThreadPriority()
    {
       #if JUCE_WINDOWS
        SetThreadPriority (GetCurrentThread(), THREAD_PRIORITY_LOWEST);
       #elif JUCE_LINUX || JUCE_BSD
        // Linux keeps a nice value per thread; the highest one is the lowest priority.
        setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 19);
       #else
        sched_param param {};
        int policy = 0;

        if (pthread_getschedparam (pthread_self(), &policy, &param) == 0)
        {
            param.sched_priority = sched_get_priority_min (policy);
            pthread_setschedparam (pthread_self(), policy, &param);
        }
       #endif
    }

    // A cached time longer than any we write (18 digits reach past the year 30000) is not trusted.
    juce::int64 parseCheckedAt (const juce::String& text)
    {
        const auto trimmed = text.trim();
        return trimmed.length() > 18 ? 0 : trimmed.getLargeIntValue();
    }

    // Ends the connection phase early once the check thread has been told to stop.
    struct StopListener : juce::WebInputStream::Listener
    {
        explicit StopListener (const std::atomic<bool>& flag) : cancelRequested (flag) {}

        bool postDataSendProgress (juce::WebInputStream&, int, int) override
        {
            return ! cancelRequested.load();
        }

        const std::atomic<bool>& cancelRequested;
    };
}

//==============================================================================
CheckerClocks CheckerClocks::system()
{
    CheckerClocks clocks;
    clocks.wallMs = [] { return juce::Time::currentTimeMillis(); };
    clocks.steadyMs = []
    {
        const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
        return (juce::int64) std::chrono::duration_cast<std::chrono::milliseconds> (sinceStart).count();
    };
    clocks.jitterMs = [] (int bound) { return juce::Random().nextInt (bound); };
    return clocks;
}

// Joins the check thread so it never outlives the CheckThread holding its flag; this blocks until
// run has returned.
CheckThread::~CheckThread()
{
    if (thread.joinable())
        thread.join();
}

//==============================================================================
/** Publishes a stream as the request in flight for as long as it is in scope. */
class Checker::ActiveRequest
{
public:
    // The stream is published and cleared under requestLock, so cancelRequest on another thread
    // sees either the live stream or null. The registration is declared after the stream in fetch,
    // so it is destroyed first and clears the pointer before the stream goes away.
    ActiveRequest (Checker& c, juce::WebInputStream& stream) : checker (c)
    {
        const juce::ScopedLock lock (checker.requestLock);
        checker.activeRequest = &stream;
    }

    ~ActiveRequest()
    {
        const juce::ScopedLock lock (checker.requestLock);
        checker.activeRequest = nullptr;
    }

private:
    Checker& checker;

    JUCE_DECLARE_NON_COPYABLE (ActiveRequest)
};

//==============================================================================
Checker::Checker (CheckerClocks clocksToUse)
    : settings (SharedSettingsFile::get()),
      clocks (std::move (clocksToUse))
{
}

// Cancels first so a request in flight ends, then moves the thread out under requestLock and
// destroys it outside. Destroying it joins, and the check thread can itself need requestLock
// through cancelRequest, so joining while holding the lock could leave both waiting.
Checker::~Checker()
{
    cancelRequest();

    std::unique_ptr<CheckThread> last;

    {
        const juce::ScopedLock lock (requestLock);
        last = std::move (thread);
    }

    last.reset();
}

// The weak pointer keeps one checker alive only while a caller holds it; after the last owner
// releases it, the next call creates a fresh one. The spin lock makes concurrent first calls share
// a single instance.
std::shared_ptr<Checker> Checker::getShared()
{
    static juce::SpinLock lock;
    static std::weak_ptr<Checker> instance;

    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (auto live = instance.lock())
        return live;

    auto created = std::make_shared<Checker>();
    instance = created;
    return created;
}

// Reloads the cache for the new product under stateLock. loadCachedResult calls settingsKey, which
// takes stateLock again; juce::CriticalSection is re-entrant, so this does not deadlock.
void Checker::configure (const juce::String& newProductCode,
                         const juce::String& newCurrentVersion,
                         const juce::String& newEndpoint)
{
    const juce::ScopedLock lock (stateLock);
    productCode = newProductCode;
    currentVersion = newCurrentVersion;
    endpoint = newEndpoint;
    loadCachedResult();
}

// Returns true only when a check thread was actually started. Cheap refusals come first: the
// environment variable, the setting, a check already running, a missing product or version, the
// daily interval, then the failure backoff.
bool Checker::checkIfDue()
{
    if (std::getenv ("MORLEN_NO_UPDATE_CHECK") != nullptr)
        return false;

    if (! SharedSettingsFile::getBool (settings, "checkForUpdates"))
        return false;

    if (running.load())
        return false;

    {
        const juce::ScopedLock lock (stateLock);

        if (productCode.isEmpty() || currentVersion.isEmpty())
            return false;

        if (result.checkedAt > 0)
        {
            // A stored time in the future (clock set back, edited file) must not hold checks off
            // for good, so it counts as due.
            const auto now = clocks.wallMs();

            // For example, if checkedAt is 1000 and now is 500, now is below checkedAt, so the
            // check is due.
            if (now >= result.checkedAt && now - result.checkedAt < checkIntervalMs)
                return false;
        }

        // A zero nextAttemptMs means no failure backoff is pending.
        if (nextAttemptMs > 0 && clocks.steadyMs() < nextAttemptMs)
            return false;
    }

    try
    {
        std::unique_ptr<CheckThread> previous;

        {
            // The old CheckThread is swapped out under the lock and destroyed outside it. running
            // was false, so its run has finished or is just returning, and the join is short.
            const juce::ScopedLock lock (requestLock);
            previous = std::move (thread);
            thread = std::make_unique<CheckThread>();
        }

        previous.reset();

        auto* checkThread = thread.get();
        // Set before the thread exists, so a second call meanwhile returns false; if creating the
        // thread throws, the catch resets it and schedules a backoff.
        running = true;
        checkThread->thread = std::thread ([this, checkThread] { run (*checkThread); });
        checkThread->started = true;
        return true;
    }
    catch (...)
    {
        running = false;
        scheduleNextAttempt (false);
        return false;
    }
}

UpdateResult Checker::getResult() const
{
    const juce::ScopedLock lock (stateLock);
    return result;
}

juce::String Checker::settingsKey (const juce::String& field) const
{
    const juce::ScopedLock lock (stateLock);
    return keyPrefix + productCode + "." + field;
}

// Only the first call per thread acts. It aborts the live stream, if any, and sets the flag that
// fetch and StopListener poll.
void Checker::cancelRequest()
{
    const juce::ScopedLock lock (requestLock);

    if (thread == nullptr || thread->cancelRequested.load())
        return;

    if (activeRequest != nullptr)
        activeRequest->cancel();

    thread->cancelRequested = true;
}

//==============================================================================
void Checker::run (CheckThread& checkThread)
{
    // Any exception from fetch counts as a failed check.
    lowerCurrentThreadPriority();

    bool succeeded = false;

    try
    {
        succeeded = fetch (checkThread);
    }
    catch (...)
    {
        succeeded = false;
    }

    // The backoff is stored before running drops, so a checkIfDue that sees running false already
    // sees the new nextAttemptMs.
    scheduleNextAttempt (succeeded);
    running = false;
}

// Copies the configuration under stateLock, so a configure call during the request cannot change
// the strings mid-read.
bool Checker::fetch (CheckThread& checkThread)
{
    juce::String code, version, serviceUrl;

    {
        const juce::ScopedLock lock (stateLock);
        code = productCode;
        version = currentVersion;
        serviceUrl = endpoint;
    }

    const auto url = juce::URL (serviceUrl).withParameter ("product", code)
                                           .withParameter ("platform", platformName())
                                           .withParameter ("version", version);
    juce::String body;

    {
        // The stream lives in this block, so it is closed and unregistered before the reply is
        // parsed.
        juce::WebInputStream stream (url, false);
        stream.withExtraHeaders ("Accept: application/json")
              .withConnectionTimeout (connectionTimeoutMs)
              .withNumRedirectsToFollow (maxRedirects);

        const ActiveRequest registration (*this, stream);

        RequestWatchdog watchdog;
        // The connection timeout covers only connecting; the watchdog bounds the whole request by
        // cancelling it after requestTimeoutMs.
        watchdog.start (requestTimeoutMs, [this] { cancelRequest(); });

        if (! checkThread.cancelRequested.load())
        {
            StopListener listener (checkThread.cancelRequested);

            // Any status other than 200 leaves the body empty, which fetch reports as a failure.
            if (stream.connect (&listener) && stream.getStatusCode() == 200)
                body = readCappedBody (stream, checkThread.cancelRequested);
        }

        watchdog.cancel();
    }

    // A cancelled request counts as a failure even if a body arrived, so it leads to a backoff.
    if (checkThread.cancelRequested.load() || body.isEmpty())
        return false;

    auto parsed = parseUpdateReply (body, code, version);

    if (parsed.latest.isEmpty())
        return false;

    // The time comes from the local wall clock, not from the reply.
    parsed.checkedAt = clocks.wallMs();

    {
        const juce::ScopedLock lock (stateLock);
        result = parsed;
    }

    writeCache (parsed);
    sendChangeMessage();
    return true;
}

void Checker::scheduleNextAttempt (bool succeeded)
{
    const juce::ScopedLock lock (stateLock);

    if (succeeded)
    {
        failureCount = 0;
        nextAttemptMs = 0;
        return;
    }

    const auto previousFailures = failureCount;
    failureCount = juce::jmin (previousFailures + 1, maxFailureCount);

    // The delay is 60 s doubled per earlier failure, with the shift capped at 9 and the result
    // capped at six hours. For example, 0 failures gives 60000 ms plus up to 15000 ms of jitter,
    // and 3 failures gives 480000 ms.
    const auto delay = juce::jmin ((juce::int64) 60000 << juce::jmin (previousFailures, 9),
                                   (juce::int64) 21600000);
    const auto jitter = clocks.jitterMs ((int) (delay / 4 + 1));
    nextAttemptMs = clocks.steadyMs() + delay + jitter;
}

// Called from configure with stateLock held; keys take the product code set just before.
void Checker::loadCachedResult()
{
    UpdateResult cached;
    cached.productCode = productCode;
    cached.currentVersion = currentVersion;

    auto* user = settings != nullptr ? settings->getUserSettings() : nullptr;

    // No check writes a version this long: such a cache is read as none, so a check is due at once.
    if (user != nullptr && user->getValue (settingsKey ("latest")).length() <= maxVersionLength)
    {
        cached.latest = user->getValue (settingsKey ("latest"));
        cached.page = user->getValue (settingsKey ("page"));
        cached.download = user->getValue (settingsKey ("download"));
        // A missing time defaults to "0", which checkIfDue reads as never checked.
        cached.checkedAt = parseCheckedAt (user->getValue (settingsKey ("checkedAt"), "0"));
    }

    result = cached;
}

void Checker::writeCache (const UpdateResult& newResult)
{
    // Without a settings file the result stays only in memory, and the next configure finds no
    // cache.
    if (settings == nullptr)
        return;

    // Through the settings' own writer, which keeps a file that was marked read-only while open.
    const auto write = [&] (const char* field, const juce::String& value)
    {
        // Keys use the result's own product code, not the checker's current one.
        settings->store (keyPrefix + newResult.productCode + "." + field, value);
    };

    write ("latest", newResult.latest);
    write ("page", newResult.page);
    write ("download", newResult.download);
    write ("checkedAt", juce::String (newResult.checkedAt));
}

} // namespace morlen::updates
