// The HTTP server of the settings page, on cpp-httplib: limits, answers, one log line a request.
#include "SettingsServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include "Output.h"
#include "RequestChecks.h"
#include "Routes.h"
#include "Session.h"
#include "SignalStop.h"

namespace {

// Well above any pair text or id list of a whole page; a larger body never reaches a route.
constexpr size_t kMaxBodyBytes = 64 * 1024;
// An idle browser connection is closed soon, so that stopping never waits long for it.
constexpr time_t kKeepAliveSeconds = 2;
// The listening thread waits for connections in slices: a sanitizer that holds a signal back
// until the thread's call returns still lets Ctrl-C through.
constexpr auto kListenSlice = std::chrono::milliseconds(100);
constexpr char kTextType[] = "text/plain; charset=utf-8";
constexpr int kInternalError = 500;

struct LibraryStatus {
    int status;
    std::string message;
};

// Refusals that the HTTP library makes itself, before a route sees the request.
const LibraryStatus kLibraryStatuses[] = {
    {400, "malformed HTTP request"},
    {413, "request body larger than " + std::to_string(kMaxBodyBytes) + " bytes"},
    {414, "request line too long"},
};

std::string libraryMessage(int status)
{
    for (const LibraryStatus& row : kLibraryStatuses) {
        if (row.status == status)
            return row.message;
    }
    return "request refused (HTTP " + std::to_string(status) + ")";
}

void send(const Reply& reply, httplib::Response& response)
{
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
    if (!reply.allow.empty())
        response.set_header("Allow", reply.allow);
    // The page shows live state: nothing it reads may come from a cache.
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
}

// SO_REUSEADDR only: the library's default SO_REUSEPORT would let a second server share the port.
void socketOptions(int socket)
{
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

HttpRequest routed(const httplib::Request& request)
{
    HttpRequest routed{request.method, request.path, {}, {}, request.body};
    for (const auto& param : request.params)
        routed.params.emplace(param.first, param.second);
    for (const auto& header : request.headers)
        routed.headers.emplace(header.first, header.second);
    return routed;
}

void configure(httplib::Server& server, ServedCamera& camera, Output& out)
{
    const httplib::Server::Handler route = [&camera](const httplib::Request& request, httplib::Response& response) {
        send(answer(camera, routed(request)), response);
    };
    // Every method reaches the route table, which tells an unknown route from a wrong method.
    const std::string everyPath = ".*";
    server.Get(everyPath, route);
    server.Post(everyPath, route);
    server.Put(everyPath, route);
    server.Patch(everyPath, route);
    server.Delete(everyPath, route);
    server.Options(everyPath, route);
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            response.set_content(libraryMessage(response.status) + "\n", kTextType);
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = kInternalError;
        response.set_content("internal error\n", kTextType);
    });
    server.set_logger([&out](const httplib::Request& request, const httplib::Response& response) {
        out.line("serve: " + printable(request.method) + " " + printable(request.path) + " " +
                 std::to_string(response.status));
    });
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    server.set_idle_interval(kListenSlice);
    server.set_socket_options(socketOptions);
}

// The port listened on, or -1.
int bindTo(httplib::Server& server, const ServeSettings& settings)
{
    if (settings.port == 0)
        return server.bind_to_any_port(settings.address);
    return server.bind_to_port(settings.address, settings.port) ? settings.port : -1;
}

std::string urlOf(const std::string& address, int port)
{
    const bool ipv6 = address.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

} // namespace

bool serveSettingsPage(Context& context, const ServeSettings& settings)
{
    ServedCamera camera{context.session.channels().front()->sensor(), context.camera, settings.schemeSum};
    httplib::Server server;
    configure(server, camera, context.out);
    const int port = bindTo(server, settings);
    if (port < 0) {
        context.out.line("serve: failed, cannot listen on " + urlOf(settings.address, settings.port));
        return false;
    }
    {
        // Caught before the address is printed: whoever reads it may stop the server at once.
        const SignalStop stop([&server] { server.stop(); });
        context.out.line("serve: " + urlOf(settings.address, port) + " (Ctrl-C ends)");
        server.listen_after_bind();
    }
    context.out.line("serve: stopped");
    return true;
}
