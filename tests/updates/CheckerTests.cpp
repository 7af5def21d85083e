// The update checker against a scripted local server: the request, the reply, the cache, the
// once-a-day rule, the back-off, the opt-outs, the watchdog and a prompt shut-down.
#include "LocalHttpServer.h"
#include "settings/TempSettingsHome.h"
#include "support/ScopedEnvironment.h"
#include "support/Wine.h"
#include "ui_kit/ui/SettingsFileGuard.h"
#include "updates/Checker.h"
#include "updates/UpdateReply.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <mutex>

namespace
{
using atrium5::ui::detail::SharedSettingsFile;
using korvalo::test::HttpRequest;
using korvalo::test::HttpResponse;
using korvalo::test::LocalHttpServer;
using korvalo::test::TempSettingsHome;
using korvalo::test::useOnlyTheLocalServer;
using morlen::updates::Checker;
using morlen::updates::CheckerClocks;
using morlen::updates::UpdateResult;
using morlen::updates::platformName;
using testsupport::ScopedEnvironment;

// One day in milliseconds (24 × 60 × 60 × 1000), the step the once-a-day tests move the wall clock
// by.
constexpr juce::int64 dayMs = 86400000;

// The spaces around "latest" and "page" are kept on purpose: the tests expect "2.2.0" and the bare
// page address back, so the checker must trim them. "download" holds one address per platform
// name.
const char* const validReply =
    R"({"latest":" 2.2.0 ","page":" https://morlen.example/korvalo/2.2.0 ",)"
    R"("download":{"linux":"https://morlen.example/dl/korvalo-2.2.0.tar.gz","win":"https://morlen.example/dl/korvalo-2.2.0.exe"}})";

// The download the checker should pick from validReply: the "win" entry when platformName() is
// "win", the "linux" entry for any other platform.
const char* const thisPlatformsDownload = std::string (platformName()) == "win" ? "https://morlen.example/dl/korvalo-2.2.0.exe"
                                                                                 : "https://morlen.example/dl/korvalo-2.2.0.tar.gz";

// Builds depth opening brackets followed by as many closing ones, e.g. depth 3 gives "[[[]]]";
// DeepNesting uses depth 65.
std::string nested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}

// "/api/updates?..." answers with a redirect to "/hop1", which redirects to "/hop2", and so on;
// "/hop<hops>" gives the valid reply.
LocalHttpServer::Handler redirectChain (int hops)
{
    return [hops] (const HttpRequest& request)
    {
        // rfind at position 0 is a prefix test. "/hop2" gives index 2. Any other target, such as
        // the first "/api/updates?...", counts as hop 0. With hops 2 the server sees /api/updates,
        // then /hop1, then /hop2, and only /hop2 gets the reply: three requests in all.
        const auto index = request.target.rfind ("/hop", 0) == 0 ? std::stoi (request.target.substr (4)) : 0;
        return index < hops ? HttpResponse::redirect ("/hop" + std::to_string (index + 1))
                            : HttpResponse::json (validReply);
    };
}

// Counts change messages that reach it. Tests expect one after a successful check and none after a
// failed one.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Real elapsed time from the high-resolution counter, unaffected by the fake clocks. It bounds how
// long a check may actually take.
double millisecondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

class CheckerTest : public ::testing::Test
{
protected:
    CheckerTest()
    {
        useOnlyTheLocalServer();
    }

    // The checker's time sources read the fixture's atomics, so whether a check is due moves only
    // when a test changes wallNow or steadyNow. The lambdas capture this, so every checker made
    // from these clocks must be gone before the fixture is.
    CheckerClocks makeClocks()
    {
        CheckerClocks clocks;
        clocks.wallMs = [this] { return wallNow.load(); };
        clocks.steadyMs = [this] { return steadyNow.load(); };
        clocks.jitterMs = [this] (int bound)
        {
            // The mutex guards jitterBounds between this callback and lastJitterBound, which may
            // run on different threads.
            const std::lock_guard<std::mutex> lock (jitterMutex);
            jitterBounds.push_back (bound);
            // Returns either the smallest jitter or bound − 1. With maxJitter set, the first
            // back-off's bound 15001 gives 15000 ms, so the retry comes 75000 ms after the
            // failure.
            return maxJitter ? bound - 1 : 0;
        };
        return clocks;
    }

    std::unique_ptr<Checker> makeChecker (const juce::String& endpoint = {})
    {
        // Each call builds a new Checker over the same settings file, which is how the tests model
        // a new program start.
        auto checker = std::make_unique<Checker> (makeClocks());
        checker->configure ("Kvo1", "2.1.12", endpoint.isEmpty() ? juce::String (server.urlFor ("/api/updates")) : endpoint);
        return checker;
    }

    // Pumps the message loop until the check thread is done and its change message delivered.
    static bool waitUntilIdle (Checker& checker, double timeoutMs = 20000.0)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        // Pumps the message loop in 5 ms slices so the change message can be delivered. It gives
        // up after the timeout, so a hung check fails the test instead of blocking it.
        while (checker.isChecking())
        {
            if (millisecondsSince (start) > timeoutMs)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        // The check thread sent its change message, if any, before it stopped: delivered now.
        checker.dispatchPendingMessages();
        // True only when the check thread finished within the timeout.
        return true;
    }

    // Starts a check when one is due and runs it to its end; true when one was started.
    static bool runCheckIfDue (Checker& checker)
    {
        // False means no check was started, so there is nothing to wait for.
        if (! checker.checkIfDue())
            return false;

        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE (waitUntilIdle (checker));
        return true;
    }

    int lastJitterBound()
    {
        const std::lock_guard<std::mutex> lock (jitterMutex);
        // -1 means no jitter was asked for yet.
        return jitterBounds.empty() ? -1 : jitterBounds.back();
    }

    // Writes a cached result for version 2.1.13, as an earlier run would. checkedAt is a string so
    // tests can store malformed times too. A failed save aborts only this helper, not the calling
    // test.
    static void writeCache (const juce::String& checkedAt)
    {
        const auto settings = SharedSettingsFile::get();
        auto* user = settings->getUserSettings();
        user->setValue ("updates.Kvo1.latest", "2.1.13");
        user->setValue ("updates.Kvo1.page", "https://morlen.example/korvalo/2.1.13");
        user->setValue ("updates.Kvo1.download", "https://morlen.example/dl/korvalo-2.1.13.tar.gz");
        user->setValue ("updates.Kvo1.checkedAt", checkedAt);
        ASSERT_TRUE (user->saveIfNeeded());
    }

    // Compares every field, to show that a failed check or a restart left the result exactly as it
    // was.
    static void expectSameResult (const UpdateResult& a, const UpdateResult& b)
    {
        EXPECT_EQ (a.productCode, b.productCode);
        EXPECT_EQ (a.currentVersion, b.currentVersion);
        EXPECT_EQ (a.latest, b.latest);
        EXPECT_EQ (a.page, b.page);
        EXPECT_EQ (a.download, b.download);
        EXPECT_EQ (a.checkedAt, b.checkedAt);
    }

    // A temporary settings location for the test's settings file.
    TempSettingsHome home;
    LocalHttpServer server;
    // Fake wall clock in milliseconds; it drives the once-a-day rule and checkedAt.
    std::atomic<juce::int64> wallNow { 1750000000000 };
    // Fake steady clock in milliseconds; it drives the back-off after failures.
    std::atomic<juce::int64> steadyNow { 5000000 };
    // When true, jitterMs returns bound − 1 instead of 0.
    std::atomic<bool> maxJitter { false };
    std::mutex jitterMutex;
    // Every bound the checker passed to jitterMs, in call order.
    std::vector<int> jitterBounds;
};

//==============================================================================
TEST_F (CheckerTest, ValidReplyIsRequestedReadCachedAndAnnouncedOnce)
{
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply); });

    ChangeCounter changes;
    auto checker = makeChecker();
    checker->addChangeListener (&changes);

    ASSERT_TRUE (checker->checkIfDue());
    ASSERT_TRUE (waitUntilIdle (*checker));

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    // The exact request line proves the method, path, query parameters with their order, and the
    // HTTP version.
    EXPECT_EQ (requests[0].requestLine, std::string ("GET /api/updates?product=Kvo1&platform=") + platformName() + "&version=2.1.12 HTTP/1.1");
    EXPECT_EQ (requests[0].headerValues ("Accept"), std::vector<std::string> { "application/json" });

    const auto result = checker->getResult();
    EXPECT_EQ (result.productCode, "Kvo1");
    EXPECT_EQ (result.currentVersion, "2.1.12");
    EXPECT_EQ (result.latest, "2.2.0");
    EXPECT_EQ (result.page, "https://morlen.example/korvalo/2.2.0");
    EXPECT_EQ (result.download, thisPlatformsDownload);
    // checkedAt comes from the wall clock, not from the system time.
    EXPECT_EQ (result.checkedAt, wallNow.load());
    EXPECT_EQ (changes.count, 1);

    // The cache is read back from the file itself, so it must have been saved, not only set in
    // memory.
    const auto onDisk = TempSettingsHome::readFromDisk();
    EXPECT_EQ (onDisk->getValue ("updates.Kvo1.latest"), "2.2.0");
    EXPECT_EQ (onDisk->getValue ("updates.Kvo1.page"), "https://morlen.example/korvalo/2.2.0");
    EXPECT_EQ (onDisk->getValue ("updates.Kvo1.download"), thisPlatformsDownload);
    EXPECT_EQ (onDisk->getValue ("updates.Kvo1.checkedAt"), juce::String (wallNow.load()));
    EXPECT_EQ (checker->settingsKey ("dismissed"), "updates.Kvo1.dismissed");

    // The next program start shows the cached result before any new check.
    expectSameResult (makeChecker()->getResult(), result);

    // Detaches the counter so the checker holds no pointer to it afterwards.
    checker->removeChangeListener (&changes);
}

// The cache goes through the settings' own writer: a settings file marked read-only while the checker
// holds the settings is kept as it is, and the result holds in memory.
TEST_F (CheckerTest, SettingsFileMarkedReadOnlyIsNotWrittenOver)
{
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply); });
    // A cache two days old makes the check due.
    writeCache (juce::String (wallNow.load() - 2 * dayMs));
    const auto file = TempSettingsHome::settingsFile();
    const auto before = file.loadFileAsString();

    {
        auto checker = makeChecker();
        // Marked read-only only after the checker has taken hold of the settings.
        ASSERT_TRUE (file.setReadOnly (true));
        ASSERT_TRUE (runCheckIfDue (*checker));
        EXPECT_EQ (checker->getResult().latest, "2.2.0");
    }

    // The file must be byte for byte unchanged, although the check succeeded.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (atrium5::ui::detail::isMarkedReadOnly (file)) << "and still marked";
    file.setReadOnly (false);
}

TEST_F (CheckerTest, TwoRedirectsAreFollowed)
{
    server.setHandler (redirectChain (2));
    auto checker = makeChecker();

    ASSERT_TRUE (runCheckIfDue (*checker));
    // The first request plus one per redirect.
    EXPECT_EQ (server.getNumRequests(), 3u);
    EXPECT_EQ (checker->getResult().latest, "2.2.0");
}

//==============================================================================
struct FailureCase
{
    // Test name, also used as the printed parameter.
    const char* name;
    LocalHttpServer::Handler handler; // none: the endpoint is a port where nothing listens
    // How many requests the server must record; 0 when nothing listens.
    size_t requests;
    double minMs, maxMs;              // how long the failed check may take
};

// Lets gtest print a parameter by its name instead of as raw bytes.
void PrintTo (const FailureCase& failure, std::ostream* stream)
{
    *stream << failure.name;
}

class CheckerFailureTest : public CheckerTest,
                           public ::testing::WithParamInterface<FailureCase>
{
};

// Wine's WinINet neither ends a request whose handle is closed while it waits for the reply's
// head nor applies the receive time-out there; Windows does both. Under Wine such a check would
// hang the test instead of showing anything about the checker.
bool wineCannotAbortAWaitForHeaders()
{
    return testsupport::runningUnderWine();
}

TEST_P (CheckerFailureTest, ChangesNothingAndWaitsForTheBackOff)
{
    const auto& failure = GetParam();

    // Both shut-down and failure tests use this skip only for a server that stays silent.
    if (std::string (failure.name) == "SilentServer" && wineCannotAbortAWaitForHeaders())
        GTEST_SKIP() << "Wine cannot abort a request that waits for the reply's head";
    // A two-day-old cache makes the check due and gives a result to compare against afterwards.
    writeCache (juce::String (wallNow.load() - 2 * dayMs));
    const auto fileBefore = TempSettingsHome::settingsFile().loadFileAsString();

    // A case with no handler points at a port where nothing listens, so no request reaches the
    // server.
    const auto endpoint = failure.handler != nullptr
                              ? juce::String (server.urlFor ("/api/updates"))
                              : "http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()) + "/api/updates";

    if (failure.handler != nullptr)
        server.setHandler (failure.handler);

    ChangeCounter changes;
    auto checker = makeChecker (endpoint);
    checker->addChangeListener (&changes);
    // The constructor has already loaded the cached 2.1.13 result.
    const auto cached = checker->getResult();
    EXPECT_EQ (cached.latest, "2.1.13");

    // Maximum jitter makes the back-off end at a known moment.
    maxJitter = true;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (checker->checkIfDue());
    ASSERT_TRUE (waitUntilIdle (*checker));
    const auto elapsed = millisecondsSince (start);

    // Elapsed real time shows the request was ended by the checker's own time limits, not by luck.
    EXPECT_GE (elapsed, failure.minMs);
    EXPECT_LE (elapsed, failure.maxMs);
    EXPECT_EQ (server.getNumRequests(), failure.requests);
    expectSameResult (checker->getResult(), cached);
    EXPECT_EQ (TempSettingsHome::settingsFile().loadFileAsString(), fileBefore);
    EXPECT_EQ (changes.count, 0);

    // The first failure holds the next attempt off for one minute plus at most a quarter of it.
    EXPECT_EQ (lastJitterBound(), 15001);
    // 60000 + 15000 − 1 ms after the failure the check is still held off; one more millisecond
    // makes it due.
    steadyNow += 75000 - 1;
    EXPECT_FALSE (checker->checkIfDue());
    steadyNow += 1;
    EXPECT_TRUE (checker->checkIfDue());

    checker->removeChangeListener (&changes);
}

// Every case must leave the result, the cache and listeners untouched. TooManyRedirects records
// three requests, because the redirect to /hop3 is not followed. LatestLongerThanAnyVersion sends
// a 12001-character version. OneMebibyteBody pads 1 << 20 bytes before a plausible "latest". The
// last two get longer time bounds, because only the checker's time-outs can end them.
const FailureCase failureCases[] = {
    { "NotFound", [] (const HttpRequest&) { return HttpResponse::json (validReply, 404); }, 1, 0.0, 3000.0 },
    { "ServerError", [] (const HttpRequest&) { return HttpResponse::json (validReply, 500); }, 1, 0.0, 3000.0 },
    { "EmptyBody", [] (const HttpRequest&) { return HttpResponse::json (""); }, 1, 0.0, 3000.0 },
    { "Html", [] (const HttpRequest&) { return HttpResponse::json ("<!DOCTYPE html><html><body>2.2.0</body></html>"); }, 1, 0.0, 3000.0 },
    { "EmptyArray", [] (const HttpRequest&) { return HttpResponse::json ("[]"); }, 1, 0.0, 3000.0 },
    { "EmptyObject", [] (const HttpRequest&) { return HttpResponse::json ("{}"); }, 1, 0.0, 3000.0 },
    { "LatestIsAnObject", [] (const HttpRequest&) { return HttpResponse::json (R"({"latest":{"version":"9.9.9"},"page":"https://x.example/"})"); }, 1, 0.0, 3000.0 },
    { "LatestIsAnArray", [] (const HttpRequest&) { return HttpResponse::json (R"({"latest":["9.9.9"]})"); }, 1, 0.0, 3000.0 },
    { "LatestLongerThanAnyVersion", [] (const HttpRequest&) { return HttpResponse::json (R"({"latest":"9.)" + std::string (11999, '9') + R"("})"); }, 1, 0.0, 3000.0 },
    { "DeepNesting", [] (const HttpRequest&) { return HttpResponse::json (R"({"latest":"9.9.9","x":)" + nested (65) + "}"); }, 1, 0.0, 3000.0 },
    { "OneMebibyteBody", [] (const HttpRequest&) { return HttpResponse::json (R"({"pad":")" + std::string (1 << 20, 'x') + R"(","latest":"9.9.9"})"); }, 1, 0.0, 3000.0 },
    { "TooManyRedirects", redirectChain (3), 3, 0.0, 3000.0 },
    { "ClosedPort", nullptr, 0, 0.0, 3000.0 },
    { "SilentServer", [] (const HttpRequest&) { return HttpResponse::silence(); }, 1, 0.0, 12500.0 },
    { "EndlessTrickle", [] (const HttpRequest&) { return HttpResponse::trickleForever(); }, 1, 11500.0, 15000.0 },
};

// Each instance is named after the case's name field.
INSTANTIATE_TEST_SUITE_P (Replies, CheckerFailureTest, ::testing::ValuesIn (failureCases),
                          [] (const ::testing::TestParamInfo<FailureCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (CheckerTest, ChecksAtMostOnceADay)
{
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply); });
    auto checker = makeChecker();
    const auto checkedAt = wallNow.load();

    ASSERT_TRUE (runCheckIfDue (*checker));
    // The same checker is not due right after a success.
    EXPECT_FALSE (checker->checkIfDue());

    // Also across program starts, since the time comes back from the cache.
    wallNow = checkedAt + dayMs - 1;
    // A fresh checker reads checkedAt back from the cache and agrees.
    EXPECT_FALSE (makeChecker()->checkIfDue());
    EXPECT_FALSE (checker->checkIfDue());

    // Exactly one day later the check is due again.
    wallNow = checkedAt + dayMs;
    EXPECT_TRUE (runCheckIfDue (*checker));
    EXPECT_EQ (server.getNumRequests(), 2u);
    EXPECT_EQ (checker->getResult().checkedAt, checkedAt + dayMs);
}

TEST_F (CheckerTest, CachedCheckTimeDecidesWhetherACheckIsDue)
{
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply); });
    const auto now = wallNow.load();

    // Any cache time the checker cannot trust, such as a missing time, one in the future, one too
    // large for an int64, text or a negative number, makes a check due. Only a time less than a
    // day in the past holds it off.
    const struct { juce::String checkedAt; bool due; } cases[] = {
        { {}, true },
        { juce::String (now - dayMs + 1), false },
        { juce::String (now - dayMs), true },
        { juce::String (now + 1), true },          // a clock set back must not stop checks for good
        { juce::String (now + 3650 * dayMs), true },
        { "99999999999999999999999999", true },
        { "not a time", true },
        { "-5", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.checkedAt);
        // Each case rewrites the cache and uses a new checker, so no case sees the one before it.
        writeCache (c.checkedAt);
        auto checker = makeChecker();
        EXPECT_EQ (runCheckIfDue (*checker), c.due);
    }
}

TEST_F (CheckerTest, CachedVersionLongerThanAnyReleaseIsNoCache)
{
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply); });
    const auto recently = juce::String (wallNow.load() - 1000);

    for (const int length : { 32, 33, 12001 })
    {
        SCOPED_TRACE (length);
        writeCache (recently);
        // "2.1.13-" has 7 characters, so length − 7 x's make the whole version exactly length
        // characters long.
        const auto latest = "2.1.13-" + juce::String::repeatedString ("x", length - 7);
        SharedSettingsFile::get()->getUserSettings()->setValue ("updates.Kvo1.latest", latest);

        auto checker = makeChecker();
        const auto cached = checker->getResult();
        // 32 characters are kept; 33 and 12001 make the whole cache, its check time included,
        // count as absent.
        const auto kept = length <= 32;

        EXPECT_EQ (cached.latest, kept ? latest : juce::String());
        EXPECT_EQ (cached.page, kept ? "https://morlen.example/korvalo/2.1.13" : "");
        EXPECT_EQ (cached.checkedAt, kept ? recently.getLargeIntValue() : 0);
        EXPECT_EQ (runCheckIfDue (*checker), ! kept) << "a cache that is none is checked again at once";
    }
}

TEST_F (CheckerTest, BackOffDoublesUpToSixHoursWithAQuarterOfJitter)
{
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply, 404); });
    auto checker = makeChecker();
    maxJitter = true;

    ASSERT_TRUE (runCheckIfDue (*checker));

    for (int failures = 1; failures <= 12; ++failures)
    {
        SCOPED_TRACE (failures);
        // The back-off starts at one minute and doubles with each failure: failure 9 waits 60000
        // << 8 = 15,360,000 ms. Failure 10 would be 30,720,000 ms, so it is capped at 21,600,000
        // (six hours). The inner jmin stops the shift from growing past 9.
        const auto delay = juce::jmin ((juce::int64) 60000 << juce::jmin (failures - 1, 9), (juce::int64) 6 * 3600000);
        // The jitter bound is a quarter of the delay plus one, e.g. 60000 / 4 + 1 = 15001.
        EXPECT_EQ (lastJitterBound(), delay / 4 + 1);

        // With maximum jitter, one millisecond before delay + delay / 4 the check is still held
        // off.
        steadyNow += delay + delay / 4 - 1;
        EXPECT_FALSE (checker->checkIfDue());
        steadyNow += 1;
        ASSERT_TRUE (runCheckIfDue (*checker));
    }

    // The first check plus twelve retries.
    EXPECT_EQ (server.getNumRequests(), 13u);
}

TEST_F (CheckerTest, SuccessClearsTheBackOff)
{
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply, 500); });
    auto checker = makeChecker();

    ASSERT_TRUE (runCheckIfDue (*checker));
    // Without maxJitter the jitter is 0, so the first back-off is exactly 60000 ms.
    steadyNow += 59999;
    EXPECT_FALSE (checker->checkIfDue());
    steadyNow += 1;
    ASSERT_TRUE (runCheckIfDue (*checker)); // second failure: two minutes
    // Waits out the second failure's 120000 ms back-off.
    steadyNow += 120000;

    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply); });
    ASSERT_TRUE (runCheckIfDue (*checker));
    EXPECT_EQ (checker->getResult().latest, "2.2.0");

    // A day later the next failure starts again from one minute.
    wallNow += dayMs;
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply, 500); });
    ASSERT_TRUE (runCheckIfDue (*checker));
    // Bound 15001 means the delay is back at one minute.
    EXPECT_EQ (lastJitterBound(), 15001);
    steadyNow += 59999;
    EXPECT_FALSE (checker->checkIfDue());
    steadyNow += 1;
    EXPECT_TRUE (runCheckIfDue (*checker));
}

TEST_F (CheckerTest, OptOutsAndMissingInputsSendNoRequest)
{
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply); });

    // Windows' C runtime cannot hold a variable with an empty value: setting one removes it.
   #if JUCE_WINDOWS
    for (const char* value : { "0", "1" })
   #else
    for (const char* value : { "", "0", "1" })
   #endif
    {
        SCOPED_TRACE (value);
        const ScopedEnvironment optOut ("MORLEN_NO_UPDATE_CHECK", value);
        EXPECT_FALSE (makeChecker()->checkIfDue());
    }

    {
        const auto settings = SharedSettingsFile::get();
        auto* user = settings->getUserSettings();
        // The user's setting turns checks off, saved so that a new checker reads it.
        user->setValue ("checkForUpdates", false);
        user->saveIfNeeded();
        EXPECT_FALSE (makeChecker()->checkIfDue());
        // Restored so the final check below can run.
        user->setValue ("checkForUpdates", true);
        user->saveIfNeeded();
    }

    {
        // With no configure call, or with an empty current version, no check can start.
        Checker unconfigured (makeClocks());
        EXPECT_FALSE (unconfigured.checkIfDue());
        unconfigured.configure ("Kvo1", {}, server.urlFor ("/api/updates"));
        EXPECT_FALSE (unconfigured.checkIfDue());
    }

    // Gives any check started by mistake time to reach the server.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (server.getNumRequests(), 0u);

    // With every opt-out lifted, the one request shows the server was reachable all along.
    auto checker = makeChecker();
    EXPECT_TRUE (runCheckIfDue (*checker));
    EXPECT_EQ (server.getNumRequests(), 1u);
}

TEST_F (CheckerTest, EditorsShareOneCheckerAndOneRequest)
{
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (validReply); });

    auto first = Checker::getShared();
    auto second = Checker::getShared();
    // getShared hands every caller the same instance.
    ASSERT_EQ (first, second);

    first->configure ("Kvo1", "2.1.12", server.urlFor ("/api/updates"));
    second->configure ("Kvo1", "2.1.12", server.urlFor ("/api/updates"));

    EXPECT_TRUE (first->checkIfDue());
    // While the first check runs, the same instance reports that none is due.
    EXPECT_FALSE (second->checkIfDue());
    ASSERT_TRUE (waitUntilIdle (*first));
    EXPECT_FALSE (second->checkIfDue());
    EXPECT_FALSE (first->checkIfDue());

    EXPECT_EQ (server.getNumRequests(), 1u);
    EXPECT_EQ (second->getResult().latest, "2.2.0");

    // The instance expires once the callers release it, so getShared keeps no lasting strong
    // reference.
    std::weak_ptr<Checker> watcher = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (watcher.expired());
}

//==============================================================================
class CheckerShutdownTest : public CheckerTest,
                            public ::testing::WithParamInterface<bool>
{
};

TEST_P (CheckerShutdownTest, DestructorReturnsPromptlyWhileARequestHangs)
{
    // true sends a trickled body forever; false sends nothing after the request is read.
    const auto trickle = GetParam();

    if (! trickle && wineCannotAbortAWaitForHeaders())
        GTEST_SKIP() << "Wine cannot abort a request that waits for the reply's head";
    server.setHandler ([trickle] (const HttpRequest&) { return trickle ? HttpResponse::trickleForever() : HttpResponse::silence(); });

    auto checker = makeChecker();
    ASSERT_TRUE (checker->checkIfDue());
    // Waits until the request has reached the server, so the check is really in flight.
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    juce::Thread::sleep (300); // well into the wait for headers, or into the body

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroying the checker must cancel the request that is still running.
    checker.reset();
    EXPECT_LT (millisecondsSince (start), 2500.0); // a join without the cancel would wait up to 12 s

    // Nothing was cached by the aborted check.
    EXPECT_EQ (TempSettingsHome::readFromDisk()->getValue ("updates.Kvo1.latest"), juce::String());
}

// Instances are named "Silent" and "Trickling" after the parameter.
INSTANTIATE_TEST_SUITE_P (Servers, CheckerShutdownTest, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& info) { return std::string (info.param ? "Trickling" : "Silent"); });

} // namespace
