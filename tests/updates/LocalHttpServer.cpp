// A scripted HTTP/1.1 server on 127.0.0.1 for the update checker's tests: it records each request
// and answers as the test's handler says (a reply, silence, or a body trickled out forever).
#include "LocalHttpServer.h"

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <poll.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace korvalo::test
{

namespace
{
    std::string lowerCase (std::string text)
    {
        // The cast to unsigned char keeps tolower defined for bytes above 127.
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    std::string trimmed (const std::string& text)
    {
        // Strips spaces and tabs in front, and spaces, tabs and a stray CR behind, e.g. " a\r"
        // gives "a". A line of only blanks gives an empty string.
        const auto first = text.find_first_not_of (" \t");
        const auto last = text.find_last_not_of (" \t\r");
        return first == std::string::npos ? std::string() : text.substr (first, last - first + 1);
    }

    const char* reasonFor (int status)
    {
        // Any other status gets the placeholder phrase "Status".
        switch (status)
        {
            case 200: return "OK";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default:  return "Status";
        }
    }

   #if defined (_WIN32)
    // Winsock: the same calls under other names, sizes as int, no SIGPIPE to suppress.
    using PollEntry = WSAPOLLFD;
    // Winsock's send raises no SIGPIPE, so no flag is needed.
    constexpr int noSignal = 0;
    // Winsock has no MSG_DONTWAIT.
    constexpr int peekNow = MSG_PEEK; // only used once poll said data is there, so it cannot block

    int pollSockets (PollEntry* entries, unsigned long count, int timeoutMs) { return WSAPoll (entries, count, timeoutMs); }
    void closeSocket (LocalHttpServer::Socket socket) { closesocket (static_cast<SOCKET> (socket)); }
    LocalHttpServer::Socket openSocket() { return static_cast<LocalHttpServer::Socket> (socket (AF_INET, SOCK_STREAM, 0)); }
    bool isValid (LocalHttpServer::Socket socket) { return static_cast<SOCKET> (socket) != INVALID_SOCKET; }

    void startWinsock()
    {
        // WSAStartup runs once per process. A failed start throws on every call, not only the
        // first.
        static const bool started = []
        {
            WSADATA data {};
            return WSAStartup (MAKEWORD (2, 2), &data) == 0;
        }();

        if (! started)
            throw std::runtime_error ("cannot start Winsock");
    }
   #else
    using PollEntry = pollfd;
    // A send to a peer that has left returns an error instead of raising SIGPIPE and ending the
    // test process.
    constexpr int noSignal = MSG_NOSIGNAL;
    // Peeks without blocking and without taking the byte from the socket.
    constexpr int peekNow = MSG_PEEK | MSG_DONTWAIT;

    int pollSockets (PollEntry* entries, unsigned long count, int timeoutMs) { return poll (entries, count, timeoutMs); }
    void closeSocket (LocalHttpServer::Socket socket) { close (static_cast<int> (socket)); }
    LocalHttpServer::Socket openSocket() { return socket (AF_INET, SOCK_STREAM, 0); }
    bool isValid (LocalHttpServer::Socket socket) { return socket >= 0; }
    void startWinsock() {}
   #endif

    // Casts the socket to the platform's own handle type, SOCKET or int, for the poll entry.
    template <typename Native = decltype (PollEntry::fd)>
    PollEntry pollEntry (LocalHttpServer::Socket socket, short events)
    {
        PollEntry entry {};
        entry.fd = static_cast<Native> (socket);
        entry.events = events;
        return entry;
    }

    // Waits up to 50 ms for the socket; false when it is not ready yet.
    bool waitFor (LocalHttpServer::Socket socket, short events)
    {
        auto fd = pollEntry (socket, events);
        // The 50 ms limit lets the loops check stopping about twenty times a second.
        return pollSockets (&fd, 1, 50) > 0;
    }

    template <typename Native = decltype (PollEntry::fd)>
    Native native (LocalHttpServer::Socket socket) { return static_cast<Native> (socket); }
}

std::vector<std::string> HttpRequest::headerValues (const std::string& name) const
{
    // Matches header names case-insensitively and returns every value in the order received; none
    // gives an empty vector.
    std::vector<std::string> values;

    for (const auto& [key, value] : headers)
        if (lowerCase (key) == lowerCase (name))
            values.push_back (value);

    return values;
}

HttpResponse HttpResponse::json (std::string body, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move (body);
    // Every JSON reply, whatever its status, claims application/json.
    response.extraHeaders.push_back ("Content-Type: application/json");
    return response;
}

HttpResponse HttpResponse::redirect (const std::string& location)
{
    HttpResponse response;
    // A 302 with an empty body, so the client must follow Location.
    response.status = 302;
    response.extraHeaders.push_back ("Location: " + location);
    return response;
}

HttpResponse HttpResponse::silence()
{
    HttpResponse response;
    // No reply at all: serve holds the connection open.
    response.kind = Kind::silent;
    return response;
}

HttpResponse HttpResponse::trickleForever()
{
    HttpResponse response;
    // A head and then an endless body, sent by serve.
    response.kind = Kind::trickle;
    return response;
}

//==============================================================================
LocalHttpServer::LocalHttpServer()
{
    // Winsock must be started before the first socket call.
    startWinsock();
    listener = openSocket();

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname reads it back.
    address.sin_port = 0;

    socklen_t length = sizeof (address);

    if (! isValid (listener)
        || bind (native (listener), reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || listen (native (listener), 16) != 0
        || getsockname (native (listener), reinterpret_cast<sockaddr*> (&address), &length) != 0)
        throw std::runtime_error ("cannot listen on 127.0.0.1");

    port = ntohs (address.sin_port);
    // Until a test sets its own, every request gets "{}".
    handler = [] (const HttpRequest&) { return HttpResponse::json ("{}"); };
    // The accept thread starts last, after port and handler are set.
    acceptThread = std::thread ([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // Every loop polls in slices of at most 50 ms, so each thread notices this flag soon.
    stopping = true;
    acceptThread.join();

    // Only the accept thread adds to connections, so the list is read here only after that thread
    // has ended.
    for (auto& connection : connections)
        connection.join();

    closeSocket (listener);
}

std::string LocalHttpServer::urlFor (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (port) + path;
}

void LocalHttpServer::setHandler (Handler newHandler)
{
    // serve reads handler under the same mutex.
    const std::lock_guard<std::mutex> lock (mutex);
    handler = std::move (newHandler);
}

std::vector<HttpRequest> LocalHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return requests;
}

size_t LocalHttpServer::getNumRequests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return requests.size();
}

bool LocalHttpServer::waitForRequests (size_t count, int timeoutMs) const
{
    // Polls every 5 ms; false once the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (getNumRequests() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

int LocalHttpServer::closedPort()
{
    startWinsock();
    const auto probe = openSocket();

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    // Binds to port 0 only to learn a free port, then closes the socket, leaving nothing that
    // listens there.
    bind (native (probe), reinterpret_cast<sockaddr*> (&address), sizeof (address));
    getsockname (native (probe), reinterpret_cast<sockaddr*> (&address), &length);
    closeSocket (probe);
    return ntohs (address.sin_port);
}

void LocalHttpServer::acceptLoop()
{
    while (! stopping)
    {
        // Wakes every 50 ms, so it notices stopping.
        if (! waitFor (listener, POLLIN))
            continue;

        const auto connection = static_cast<Socket> (accept (native (listener), nullptr, nullptr));

        if (isValid (connection))
            connections.emplace_back ([this, connection] { serve (connection); });
    }
}

void LocalHttpServer::serve (Socket connection)
{
    std::string received;
    char buffer[4096];

    // The request head; the checker sends no body.
    while (! stopping && received.find ("\r\n\r\n") == std::string::npos)
    {
        if (! waitFor (connection, POLLIN))
            continue;

        const auto numRead = recv (native (connection), buffer, sizeof (buffer), 0);

        // 0 means the client closed; a negative value is an error.
        if (numRead <= 0)
            break;

        received.append (buffer, (size_t) numRead);
    }

    const auto headEnd = received.find ("\r\n\r\n");

    // A head that never ended gets no reply and is not recorded.
    if (headEnd == std::string::npos)
    {
        closeSocket (connection);
        return;
    }

    HttpRequest request;
    size_t lineStart = 0;

    // The first line is the request line; its target lies between the first and last spaces, e.g.
    // "GET /hop2 HTTP/1.1" gives "/hop2".
    while (lineStart < headEnd)
    {
        const auto lineEnd = received.find ("\r\n", lineStart);
        const auto line = received.substr (lineStart, lineEnd - lineStart);

        if (request.requestLine.empty())
        {
            request.requestLine = line;
            const auto firstSpace = line.find (' ');
            const auto lastSpace = line.rfind (' ');

            if (firstSpace != std::string::npos && lastSpace > firstSpace)
                request.target = line.substr (firstSpace + 1, lastSpace - firstSpace - 1);
        }
        else if (const auto colon = line.find (':'); colon != std::string::npos)
        {
            request.headers.emplace_back (line.substr (0, colon), trimmed (line.substr (colon + 1)));
        }

        // + 2 steps over the CRLF.
        lineStart = lineEnd + 2;
    }

    HttpResponse response;

    {
        // Recording and calling the handler under one lock keeps requests in order and stops
        // setHandler from swapping the handler mid-call.
        const std::lock_guard<std::mutex> lock (mutex);
        requests.push_back (request);
        response = handler (request);
    }

    // Sends everything unless the client leaves or the server stops first.
    const auto sendAll = [this, connection] (const std::string& data)
    {
        size_t sent = 0;

        while (! stopping && sent < data.size())
        {
            if (! waitFor (connection, POLLOUT))
                continue;

            const auto numSent = send (native (connection), data.data() + sent, static_cast<int> (data.size() - sent), noSignal);

            if (numSent <= 0)
                return false;

            sent += (size_t) numSent;
        }

        // False when the client left or the server stopped before all was sent.
        return sent == data.size();
    };

    // Waits while the client keeps the connection open.
    const auto clientStillThere = [connection]
    {
        // A zero timeout: nothing to read means the client is still there.
        auto fd = pollEntry (connection, POLLIN);

        if (pollSockets (&fd, 1, 0) <= 0)
            return true;

        char probe;
        // Readable with data means still there. A peek of 0 means the client closed; below 0 means
        // an error.
        return recv (native (connection), &probe, 1, peekNow) > 0;
    };

    switch (response.kind)
    {
        case HttpResponse::Kind::reply:
        {
            std::string head = "HTTP/1.1 " + std::to_string (response.status) + " " + reasonFor (response.status) + "\r\n";

            for (const auto& line : response.extraHeaders)
                head += line + "\r\n";

            // The body's length and Connection: close let the client know where the reply ends.
            head += "Content-Length: " + std::to_string (response.body.size()) + "\r\nConnection: close\r\n\r\n";

            // The body goes out only if the whole head did.
            if (sendAll (head))
                sendAll (response.body);

            break;
        }

        case HttpResponse::Kind::silent:
            // Sends nothing and keeps the connection open until the client closes it or the server
            // stops.
            while (! stopping && clientStillThere())
                std::this_thread::sleep_for (std::chrono::milliseconds (20));

            break;

        case HttpResponse::Kind::trickle:
        {
            // 50 bytes every 100 ms stays above curl's own low-speed limit, so only the checker's
            // watchdog can end the request.
            if (! sendAll ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n["))
                break;

            // Fifty spaces per piece. The opening "[" is never closed, so the JSON body stays
            // incomplete.
            const std::string piece (50, ' ');

            while (! stopping && clientStillThere() && sendAll (piece))
                std::this_thread::sleep_for (std::chrono::milliseconds (100));

            break;
        }
    }

    closeSocket (connection);
}

void useOnlyTheLocalServer()
{
   #if defined (_WIN32)
    // Sets both spellings of the variable, because clients differ in which one they read.
    _putenv_s ("NO_PROXY", "127.0.0.1");
    _putenv_s ("no_proxy", "127.0.0.1");
    // The existing comment notes that an empty value removes the variable here, just as unsetenv
    // does on other systems.
    _putenv_s ("MORLEN_NO_UPDATE_CHECK", ""); // an empty value removes the variable
   #else
    setenv ("NO_PROXY", "127.0.0.1", 1);
    setenv ("no_proxy", "127.0.0.1", 1);
    unsetenv ("MORLEN_NO_UPDATE_CHECK");
   #endif
}

} // namespace korvalo::test
