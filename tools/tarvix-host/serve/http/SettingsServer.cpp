// The HTTP server of the settings page, on libmicrohttpd: one epoll loop per worker thread, the
// limits and deadlines of a small device, answers from the route table, one log line a request.
#include "SettingsServer.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <memory>
#include <optional>
#include <set>
#include <strings.h>
#include <thread>

#include "ApiIndex.h"
#include "CameraEvents.h"
#include "Discovery.h"
#include "DiscoveryGroup.h"
#include "EventHub.h"
#include "ConnectionDeadlines.h"
#include "DeferredReply.h"
#include "HostCheck.h"
#include "ListenSocket.h"
#include "Onvif.h"
#include "OnvifUsers.h"
#include "Output.h"
#include "RequestChecks.h"
#include "Routes.h"
#include "RtspStream.h"
#include "Session.h"
#include "SignalStop.h"

namespace {

// Well above any pair text or id list of a whole page; a larger body never reaches a route.
constexpr size_t kMaxBodyBytes = 64 * 1024;
// A page's connection stays open between a user's changes; an idle one goes after this.
constexpr std::chrono::seconds kIdleTimeout(60);
// Open connections; more wait in the listen queue until one closes. Each holds at most
// kConnectionMemory of buffers.
constexpr unsigned kMaxConnections = 256;
constexpr size_t kConnectionMemory = 32 * 1024;
// Connections kept open when more come: beyond it the one idle longest goes, so that the
// library's table, split between the worker threads, always has room for a new client.
constexpr size_t kKeptConnections = kMaxConnections - 16;
// Routes are short; a second thread keeps a flush or a reset from holding up the others.
constexpr unsigned kWorkerThreads = 2;
// How often deadlines are looked at, and streams whose clients left are ended; the controller is
// no part of it. Deadlines are of seconds, and each look wakes an otherwise idle server.
constexpr auto kTick = std::chrono::seconds(1);
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
// At the stop, how long the woken parked requests have to send their answers before the library
// closes what is left: their answers are small and ready, so only a client that reads nothing
// takes it all.
constexpr auto kParkedAnswersAtStop = std::chrono::seconds(2);
constexpr size_t kEventBlock = 1024;
constexpr char kEventsPath[] = "/api/events";
constexpr char kTextType[] = "text/plain; charset=utf-8";
constexpr char kEventType[] = "text/event-stream";
constexpr unsigned kBadRequest = 400;
constexpr unsigned kWrongHost = 421;
constexpr unsigned kTooLarge = 413;
constexpr unsigned kWrongMethod = 405;
constexpr unsigned kUnavailable = 503;
constexpr int kOkFirst = 200;
constexpr int kOkLast = 299;

// One request between the library's calls: the request target as it came (the library gives the
// path decoded, cut at a NUL), then the request, and whether its answer changed the camera. The
// change is told once the answer is sent: waking the ticker costs a set as much as the library's
// own work, and the answer need not wait for it. A parked request keeps its waiting answer.
struct Exchange {
    std::string rawTarget;
    std::optional<HttpRequest> request;
    bool changedCamera = false;
    std::shared_ptr<DeferredReply> later = {};
};

struct EventReader {
    CameraEvents& events;
    CameraEvents::Stream* stream;
};

class Server {
public:
    Server(ServedCamera& camera, Output& out, const ServeSettings& settings)
        : m_camera(camera), m_out(out), m_hosts(settings.address, settings.allowedHosts), m_deadlines(kIdleTimeout),
          m_events(camera), m_onvifEvents(camera)
    {
        camera.onvifEvents = &m_onvifEvents;
    }

    // Serves on the socket until stop() is called; false when the library cannot start. notes:
    // lines printed after the address (the address stays the first line).
    bool run(ListenSocket& socket, const std::string& url, const std::vector<std::string>& notes);
    void stop();

private:
    static MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* upload, size_t* uploadSize, void** context);
    static void onCompleted(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode);
    static void onConnection(void* cls, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code);
    static void* onTarget(void* cls, const char* uri, MHD_Connection* connection);
    static ssize_t readEvents(void* cls, uint64_t, char* to, size_t max);
    static void freeEvents(void* cls);

    MHD_Result begin(MHD_Connection* connection, Exchange& exchange, const char* url, const char* method);
    MHD_Result take(MHD_Connection* connection, HttpRequest& request, const char* upload, size_t* uploadSize);
    MHD_Result finish(MHD_Connection* connection, Exchange& exchange);
    MHD_Result send(MHD_Connection* connection, const HttpRequest& request, const Reply& reply);
    // Suspends the connection until the answer's wait wakes it; the library then calls the
    // request's handler again, which answers.
    MHD_Result park(MHD_Connection* connection, Exchange& exchange, std::shared_ptr<DeferredReply> later);
    void refuseMidBody(MHD_Connection* connection, const HttpRequest& request);
    MHD_Result refuse(MHD_Connection* connection, const HttpRequest& request, unsigned status,
                      const std::string& text);
    MHD_Result openEvents(MHD_Connection* connection, const HttpRequest& request);
    void logLine(const HttpRequest& request, unsigned status);
    // The events' look-out tells the change: looking at the whole controller would slow every answer.
    void toldChange();
    // Connection deadlines, keep-alives and left event streams, until the stop.
    void tick();

    ServedCamera& m_camera;
    Output& m_out;
    const HostCheck m_hosts;
    ConnectionDeadlines m_deadlines;
    CameraEvents m_events;
    onvif::EventHub m_onvifEvents;
    std::mutex m_mutex;
    // Wakes the ticker and the serving thread at the stop, and the stop when the last parked
    // request is done.
    std::condition_variable m_wake;
    bool m_bStop = false;
    size_t m_nParked = 0;
};

ConnectionDeadlines::Entry* entryOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info == nullptr ? nullptr : static_cast<ConnectionDeadlines::Entry*>(info->socket_context);
}

MHD_Result addValue(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    auto* map = static_cast<std::map<std::string, std::string, HttpRequest::NoCase>*>(cls);
    map->emplace(key, value == nullptr ? "" : value);
    return MHD_YES;
}

MHD_Result addParam(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    static_cast<std::map<std::string, std::string>*>(cls)->emplace(key, value == nullptr ? "" : value);
    return MHD_YES;
}

HttpRequest requestOf(MHD_Connection* connection, const char* url, const char* method)
{
    HttpRequest request{method, url, {}, {}, ""};
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, addParam, &request.params);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, addValue, &request.headers);
    return request;
}

// The declared length is over the cap (a length that is no number is the library's to refuse).
bool declaresTooMuch(const HttpRequest& request)
{
    const std::string length = request.header("Content-Length");
    return !length.empty() && length.size() <= std::to_string(SIZE_MAX).size() &&
           std::strtoull(length.c_str(), nullptr, 10) > kMaxBodyBytes;
}

// The request target holds an escaped NUL, which the library's decoding cuts the path or a
// query value at.
bool hasEscapedNul(const std::string& target) { return target.find("%00") != std::string::npos; }

// Header names are HTTP tokens: "Transfer-Encoding : chunked" would otherwise pass as a header
// the library does not know, and its body be read as the next request.
bool isToken(const std::string& name)
{
    static const std::string kTokenMarks = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || kTokenMarks.find(static_cast<char>(c)) != std::string::npos;
    });
}

struct HeaderFacts {
    bool badName = false;
    std::set<std::string> lengths;
};

MHD_Result noteHeader(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    auto* facts = static_cast<HeaderFacts*>(cls);
    const std::string name = key == nullptr ? "" : key;
    facts->badName = facts->badName || !isToken(name);
    if (strcasecmp(name.c_str(), MHD_HTTP_HEADER_CONTENT_LENGTH) == 0)
        facts->lengths.insert(value == nullptr ? "" : value);
    return MHD_YES;
}

// Why the head of the request is refused; "" when it is not. Lengths that differ leave the
// body's end open to two readings, so they are refused as HTTP asks.
std::string badHead(MHD_Connection* connection, const std::string& rawTarget)
{
    if (hasEscapedNul(rawTarget))
        return "refused: the request target holds a NUL byte";
    HeaderFacts facts;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, noteHeader, &facts);
    if (facts.badName)
        return "refused: a header name that is not an HTTP token (a blank before the colon?)";
    if (facts.lengths.size() > 1)
        return "refused: Content-Length given twice with different values";
    return "";
}

std::string tooLargeText() { return "request body larger than " + std::to_string(kMaxBodyBytes) + " bytes"; }

MHD_Result Server::onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char* upload, size_t* uploadSize, void** context)
{
    Server& server = *static_cast<Server*>(cls);
    // Made by onTarget for each request.
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange == nullptr)
        return MHD_NO;
    if (!exchange->request)
        return server.begin(connection, *exchange, url, method);
    if (*uploadSize != 0)
        return server.take(connection, *exchange->request, upload, uploadSize);
    return server.finish(connection, *exchange);
}

void* Server::onTarget(void*, const char* uri, MHD_Connection*)
{
    return new Exchange{uri == nullptr ? "" : uri, {}, false};
}

MHD_Result Server::begin(MHD_Connection* connection, Exchange& exchange, const char* url, const char* method)
{
    exchange.request = requestOf(connection, url, method);
    const HttpRequest& request = *exchange.request;
    if (ConnectionDeadlines::Entry* entry = entryOf(connection))
        m_deadlines.enter(entry, ConnectionDeadlines::Phase::Body);
    if (const std::string bad = badHead(connection, exchange.rawTarget); !bad.empty())
        return refuse(connection, request, kBadRequest, bad);
    if (!m_hosts.answersFor(request.header("Host")))
        return refuse(connection, request, kWrongHost,
                      "refused: this server does not answer for the host \"" + printable(request.header("Host")) +
                          "\" (serve --allow-host NAME adds a name)");
    if (declaresTooMuch(request))
        return refuse(connection, request, kTooLarge, tooLargeText());
    return MHD_YES;
}

// Refused the moment the body passes the cap, whatever its framing; the rest is not read.
MHD_Result Server::take(MHD_Connection* connection, HttpRequest& request, const char* upload, size_t* uploadSize)
{
    const size_t size = *uploadSize;
    *uploadSize = 0;
    if (request.body.size() + size <= kMaxBodyBytes) {
        request.body.append(upload, size);
        return MHD_YES;
    }
    refuseMidBody(connection, request);
    return MHD_NO;
}

// The library queues no answer once a body has begun, only closes the connection; the refusal
// is written ahead of that close, on a socket that has sent nothing for this request.
void Server::refuseMidBody(MHD_Connection* connection, const HttpRequest& request)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr)
        return;
    const std::string body = tooLargeText() + "\n";
    const std::string bytes = "HTTP/1.1 " + std::to_string(kTooLarge) + " " + MHD_get_reason_phrase_for(kTooLarge) +
                              "\r\nConnection: close\r\nContent-Type: " + kTextType +
                              "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
    // Far smaller than an idle socket's send buffer: one non-blocking send takes it all.
    ::send(info->connect_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(info->connect_fd, SHUT_WR);
    logLine(request, kTooLarge);
}

MHD_Result Server::finish(MHD_Connection* connection, Exchange& exchange)
{
    const HttpRequest& request = *exchange.request;
    if (exchange.later)
        return send(connection, request, exchange.later->reply());
    if (request.path == kEventsPath)
        return openEvents(connection, request);
    const Reply reply = answer(m_camera, request);
    if (reply.later)
        return park(connection, exchange, reply.later);
    const ApiRoute* route = findApiRoute(request.method, request.path);
    // A service path changes the camera by some of its operations only: the answer tells.
    const bool changes = onvif::isOnvifPath(request.path) ? reply.changes : route != nullptr && route->changes;
    exchange.changedCamera = changes && reply.status >= kOkFirst && reply.status <= kOkLast;
    return send(connection, request, reply);
}

MHD_Result Server::send(MHD_Connection* connection, const HttpRequest& request, const Reply& reply)
{
    MHD_Response* response = MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    if (!reply.allow.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, reply.allow.c_str());
    if (!reply.authenticate.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, reply.authenticate.c_str());
    // The page shows live state: nothing it reads may come from a cache.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    if (ConnectionDeadlines::Entry* entry = entryOf(connection))
        m_deadlines.answering(entry);
    logLine(request, static_cast<unsigned>(reply.status));
    return queued;
}

MHD_Result Server::park(MHD_Connection* connection, Exchange& exchange, std::shared_ptr<DeferredReply> later)
{
    exchange.later = std::move(later);
    // No deadline while it waits: the wait is bounded by its own timeout.
    if (ConnectionDeadlines::Entry* entry = entryOf(connection))
        m_deadlines.enter(entry, ConnectionDeadlines::Phase::Answering);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nParked;
    }
    m_out.line("serve: " + printable(exchange.request->method) + " " + printable(exchange.request->path) + " waits");
    // Suspended before the wait begins, so that its wake always finds it suspended.
    MHD_suspend_connection(connection);
    if (!exchange.later->wait([connection] { MHD_resume_connection(connection); }))
        MHD_resume_connection(connection);
    return MHD_YES;
}

MHD_Result Server::refuse(MHD_Connection* connection, const HttpRequest& request, unsigned status,
                          const std::string& text)
{
    return send(connection, request, Reply{static_cast<int>(status), kTextType, text + "\n", ""});
}

MHD_Result Server::openEvents(MHD_Connection* connection, const HttpRequest& request)
{
    if (request.method != MHD_HTTP_METHOD_GET) {
        return send(connection, request,
                    Reply{static_cast<int>(kWrongMethod), kTextType,
                          printable(request.method) + " is not allowed on " + kEventsPath + "; it takes GET\n",
                          MHD_HTTP_METHOD_GET});
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr)
        return MHD_NO;
    CameraEvents::Stream* stream = m_events.open({[connection] { MHD_suspend_connection(connection); },
                                                  [connection] { MHD_resume_connection(connection); }},
                                                 info->connect_fd);
    if (stream == nullptr)
        return refuse(connection, request, kUnavailable, "too many event streams are open");
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kEventBlock, readEvents,
                                                               new EventReader{m_events, stream}, freeEvents);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kEventType);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    if (ConnectionDeadlines::Entry* entry = entryOf(connection))
        m_deadlines.answering(entry);
    logLine(request, MHD_HTTP_OK);
    return queued;
}

ssize_t Server::readEvents(void* cls, uint64_t, char* to, size_t max)
{
    auto* reader = static_cast<EventReader*>(cls);
    const ssize_t n = reader->events.read(reader->stream, to, max);
    return n < 0 ? MHD_CONTENT_READER_END_OF_STREAM : n;
}

void Server::freeEvents(void* cls)
{
    auto* reader = static_cast<EventReader*>(cls);
    reader->events.close(reader->stream);
    delete reader;
}

void Server::onCompleted(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode)
{
    Server& server = *static_cast<Server*>(cls);
    auto* exchange = static_cast<Exchange*>(*context);
    const bool changed = exchange != nullptr && exchange->changedCamera;
    if (exchange != nullptr && exchange->later) {
        std::lock_guard<std::mutex> lock(server.m_mutex);
        --server.m_nParked;
        server.m_wake.notify_all();
    }
    delete exchange;
    *context = nullptr;
    if (ConnectionDeadlines::Entry* entry = entryOf(connection))
        server.m_deadlines.answered(entry);
    if (changed)
        server.toldChange();
}

// Each accepted socket sends a response's last segment at once (no Nagle wait for the client's
// delayed acknowledgement) and gets its deadlines.
void Server::onConnection(void* cls, MHD_Connection* connection, void** socketContext,
                          MHD_ConnectionNotificationCode code)
{
    ConnectionDeadlines& deadlines = static_cast<Server*>(cls)->m_deadlines;
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        deadlines.closed(static_cast<ConnectionDeadlines::Entry*>(*socketContext));
        return;
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr)
        return;
    const int yes = 1;
    setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    *socketContext = deadlines.opened(info->connect_fd);
    deadlines.shutIdleBeyond(kKeptConnections);
}

void Server::logLine(const HttpRequest& request, unsigned status)
{
    m_out.line("serve: " + printable(request.method) + " " + printable(request.path) + " " + std::to_string(status));
}

void Server::toldChange() { m_events.tell(); }

void Server::tick()
{
    auto keepAliveDue = std::chrono::steady_clock::now() + kKeepAliveEvery;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, kTick, [this] { return m_bStop; });
        if (m_bStop)
            return;
        lock.unlock();
        m_deadlines.shutOverdue();
        m_events.dropLeft();
        if (std::chrono::steady_clock::now() >= keepAliveDue) {
            m_events.keepAlive();
            keepAliveDue += kKeepAliveEvery;
        }
        lock.lock();
    }
}

bool Server::run(ListenSocket& socket, const std::string& url, const std::vector<std::string>& notes)
{
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    MHD_Daemon* daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, onRequest, this, MHD_OPTION_LISTEN_SOCKET, socket.release(),
        MHD_OPTION_THREAD_POOL_SIZE, kWorkerThreads, MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(kIdleTimeout.count()), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        kConnectionMemory, MHD_OPTION_NOTIFY_COMPLETED, onCompleted, this, MHD_OPTION_NOTIFY_CONNECTION, onConnection,
        this, MHD_OPTION_URI_LOG_CALLBACK, onTarget, this, MHD_OPTION_END);
    if (daemon == nullptr)
        return false;
    std::thread ticker([this] { tick(); });
    {
        // Caught before the address is printed: whoever reads it may stop the server at once.
        const SignalStop signals([this] { stop(); });
        m_out.line("serve: " + url + " (Ctrl-C ends)");
        for (const std::string& note : notes)
            m_out.line(note);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_bStop; });
    }
    ticker.join();
    // Open event streams and waiting pulls end first: the library cannot stop with a connection
    // suspended. The pulls are answered (with what they have) before it closes them.
    m_events.stop();
    m_onvifEvents.stop();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait_for(lock, kParkedAnswersAtStop, [this] { return m_nParked == 0; });
    }
    MHD_stop_daemon(daemon);
    return true;
}

void Server::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
    m_wake.notify_all();
}

std::string urlOf(const std::string& address, int port)
{
    const bool ipv6 = address.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

std::string rtspUrlOf(const std::string& address, int port)
{
    const bool ipv6 = address.find(':') != std::string::npos;
    return "rtsp://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + rtsp::kStreamPath;
}

// The live stream for the ONVIF users, its URL a note; nothing when this program has no stream to
// offer, or (a warning note) when it cannot listen: like discovery's, a port taken by another
// camera on the machine leaves this one unstreamed, not unserved.
std::unique_ptr<rtsp::LiveStream> startStream(Context& context, const ServeSettings& settings, Channel& channel,
                                            std::vector<std::string>& notes)
{
    if (!rtsp::streamBuilt())
        return nullptr;
    // Read at each request, as the ONVIF services read the file.
    const rtsp::StreamUsers users = [] {
        std::vector<rtsp::StreamUser> list;
        for (const onvif::OnvifUser& user : onvif::users())
            list.push_back({user.name, user.password});
        return list;
    };
    auto stream = std::make_unique<rtsp::LiveStream>(
        context.camera, rtsp::StreamSettings{settings.address, settings.rtspPort, channel.number() - 1, users});
    if (!stream->valid()) {
        notes.push_back("serve: warning, no stream: " + rtspUrlOf(settings.address, settings.rtspPort) + " (" +
                        stream->problem() + ")");
        return nullptr;
    }
    notes.push_back("serve: " + rtspUrlOf(settings.address, stream->port()));
    return stream;
}

} // namespace

bool serveSettingsPage(Context& context, const ServeSettings& settings)
{
    Channel& channel = *context.session.channels().front();
    ServedCamera camera{channel.sensor(), context.camera, settings.schemeSum, context.settings, channel.cameraId()};
    camera.processorChannel = channel.number() - 1;
    camera.deviceChannels = context.session.deviceChannels();
    ListenSocket socket(settings.address, settings.port);
    if (!socket.valid()) {
        context.out.line("serve: failed, cannot listen on " + urlOf(settings.address, settings.port) + " (" +
                         socket.problem() + ")");
        return false;
    }
    const std::string url = urlOf(settings.address, socket.port());
    // The stream first: whether it serves is in the scopes discovery announces.
    std::vector<std::string> streamNotes;
    const std::unique_ptr<rtsp::LiveStream> stream = startStream(context, settings, channel, streamNotes);
    camera.rtspPort = stream ? stream->port() : 0;
    // A port taken (another camera's responder) leaves the camera without discovery, not unserved.
    std::optional<onvif::DiscoveryResponder> discovery;
    std::vector<std::string> notes;
    if (settings.discovery) {
        discovery.emplace(settings.address, settings.discoveryPort, url + "onvif/device_service", onvif::streams(camera));
        notes.push_back(discovery->valid() ? "serve: discovery on UDP port " + std::to_string(discovery->port())
                                  : "serve: warning, no discovery: UDP port " + std::to_string(settings.discoveryPort) +
                                        " cannot be bound");
        if (discovery->announces())
            notes.push_back(discovery->hearsGroup()
                                ? std::string("serve: discovery also on the group ") + onvif::kDiscoveryGroup + ":" +
                                      std::to_string(onvif::kDiscoveryGroupPort)
                                : "serve: warning, no multicast Probes answered: the group's port " +
                                      std::to_string(onvif::kDiscoveryGroupPort) + " cannot be bound");
    }
    notes.insert(notes.end(), streamNotes.begin(), streamNotes.end());
    Server server(camera, context.out, settings);
    if (!server.run(socket, url, notes)) {
        context.out.line("serve: failed, the HTTP server did not start");
        return false;
    }
    context.out.line("serve: stopped");
    return true;
}
