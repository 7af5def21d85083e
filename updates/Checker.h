// The process-wide, at most once-a-day check for a newer release, with its cached result.
#pragma once

#include "ui_kit/ui/SharedSettingsFile.h"
#include "updates/UpdateResult.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace morlen::updates
{

/** The clocks and the random draw that the once-a-day rule and the back-off read; tests replace
    them to move time without waiting. */
struct CheckerClocks
{
    std::function<juce::int64()> wallMs;   // milliseconds since 1970
    std::function<juce::int64()> steadyMs; // milliseconds of a clock that never steps back
    std::function<int (int)> jitterMs;     // a whole number from 0 to bound - 1

    static CheckerClocks system();
};

/** One check's thread and its stop flag; joined when destroyed. */
class CheckThread
{
public:
    CheckThread() = default;
    ~CheckThread();

    bool started = false;
    std::atomic<bool> cancelRequested { false }; // set only under the checker's requestLock
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (CheckThread)
};

class Checker : public juce::ChangeBroadcaster
{
public:
    static constexpr juce::int64 checkIntervalMs = 86400000;
    static constexpr int requestTimeoutMs = 12000;
    static constexpr int connectionTimeoutMs = 5000;
    static constexpr int maxRedirects = 2;
    static constexpr int maxFailureCount = 16;

    explicit Checker (CheckerClocks clocks = CheckerClocks::system());

    /** Stops a request in flight and waits for the check thread, which then ends promptly. */
    ~Checker() override;

    /** The checker shared by every editor of the process, created when no live one exists. */
    static std::shared_ptr<Checker> getShared();

    /** Sets the plug-in code, the running version and the service URL, and takes the cached
        result for that code from the settings file. Message thread. */
    void configure (const juce::String& productCode,
                    const juce::String& currentVersion,
                    const juce::String& endpoint);

    /** Starts a check on its own thread when one is due; true when it did. Message thread. */
    bool checkIfDue();

    /** The last successful result, or the cached one. */
    UpdateResult getResult() const;

    /** The settings key of a cache field: "updates." + plug-in code + "." + field. */
    juce::String settingsKey (const juce::String& field) const;

    /** Aborts the request in flight and tells the check thread to stop. */
    void cancelRequest();

    /** True from the start of a check until its thread has finished. */
    bool isChecking() const noexcept { return running.load(); }

private:
    void run (CheckThread& checkThread);
    bool fetch (CheckThread& checkThread);
    void scheduleNextAttempt (bool succeeded);
    void loadCachedResult();
    void writeCache (const UpdateResult& newResult);

    class ActiveRequest;

    juce::CriticalSection stateLock;
    juce::CriticalSection requestLock;
    juce::WebInputStream* activeRequest = nullptr;
    juce::String productCode;
    juce::String currentVersion;
    juce::String endpoint;
    const juce::String keyPrefix { "updates." };
    juce::int64 nextAttemptMs = 0;
    int failureCount = 0;
    UpdateResult result;
    std::shared_ptr<atrium5::ui::detail::SharedSettingsFile> settings;
    std::atomic<bool> running { false };
    std::unique_ptr<CheckThread> thread;
    const CheckerClocks clocks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Checker)
};

} // namespace morlen::updates
