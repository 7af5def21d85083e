// A scripted HTTP/1.1 server on 127.0.0.1 for the update checker's tests: it records each request
// and answers as the test's handler says (a reply, silence, or a body trickled out forever).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvalo::test
{

struct HttpRequest
{
    std::string requestLine;                                  // e.g. "GET /api/updates?x=1 HTTP/1.1"
    std::string target;                                       // the path and query of that line
    std::vector<std::pair<std::string, std::string>> headers; // in the order received

    /** Every value of a header, matched without regard to case. */
    std::vector<std::string> headerValues (const std::string& name) const;
};

struct HttpResponse
{
    enum class Kind
    {
        reply,   // status line, headers and the whole body, then close
        silent,  // accept the request and never say anything
        trickle  // a 200 header, then a few body bytes every 100 ms until the client goes away
    };

    Kind kind = Kind::reply;
    int status = 200;
    std::string body;
    std::vector<std::string> extraHeaders; // whole lines without CRLF, e.g. "Location: /next"

    static HttpResponse json (std::string body, int status = 200);
    static HttpResponse redirect (const std::string& location);
    static HttpResponse silence();
    static HttpResponse trickleForever();
};

class LocalHttpServer
{
public:
    /** A socket: a file descriptor, or a Winsock SOCKET on Windows. */
    using Socket = std::intptr_t;

    using Handler = std::function<HttpResponse (const HttpRequest&)>;

    /** Listens on 127.0.0.1 at a port the system picks. */
    LocalHttpServer();
    ~LocalHttpServer();

    int getPort() const noexcept { return port; }
    std::string urlFor (const std::string& path) const;

    void setHandler (Handler newHandler);
    std::vector<HttpRequest> getRequests() const;
    size_t getNumRequests() const;

    /** Waits (without pumping any message loop) until `count` requests have arrived. */
    bool waitForRequests (size_t count, int timeoutMs) const;

    /** A port on 127.0.0.1 where nothing listens. */
    static int closedPort();

private:
    void acceptLoop();
    void serve (Socket socket);

    Socket listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    Handler handler;
    std::vector<HttpRequest> requests;
    std::vector<std::thread> connections;
    std::thread acceptThread;
};

/** Keeps requests to 127.0.0.1 off any proxy and clears the user's own opt-out of update checks, so
    the tests reach the local server and nothing else. */
void useOnlyTheLocalServer();

} // namespace korvalo::test
