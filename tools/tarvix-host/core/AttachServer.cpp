// Accepting attached calls, one thread per call, each checked to come from this user.
#include "AttachServer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

#include "BadInput.h"
#include "CallerDirectory.h"

namespace {

constexpr int kBacklog = 16;
// Calls at once; more are refused (each is a thread, and they take turns anyway).
constexpr size_t kMaxCalls = 16;
// A client sends its call as soon as it is connected.
constexpr int kCallTimeoutMs = 2000;
constexpr mode_t kOwnerOnly = 0600;
constexpr char kStopByte = 'q';
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM};
constexpr char kProgram[] = "tarvix-host: ";

// The paths a signal's end removes, kept where a handler can read them.
constexpr size_t kPathBytes = 4096;
char g_socketPath[kPathBytes];
char g_alsoRemoved[kPathBytes];

void removeAndEnd(int signal)
{
    ::unlink(g_socketPath);
    ::unlink(g_alsoRemoved);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void copyPath(char* to, const std::string& path)
{
    const size_t size = std::min(path.size(), kPathBytes - 1);
    std::memcpy(to, path.data(), size);
    to[size] = '\0';
}

// Only where nothing else handles the signal: the prompt and the server end in their own way.
void cleanOnSignals(const std::string& socketPath, const std::string& alsoRemoved)
{
    copyPath(g_socketPath, socketPath);
    copyPath(g_alsoRemoved, alsoRemoved);
    for (int signal : kCleanedSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = removeAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void uncleanOnSignals()
{
    for (int signal : kCleanedSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != removeAndEnd)
            continue;
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
    }
}

std::system_error systemError(const std::string& what) { return {errno, std::generic_category(), what}; }

int listeningSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        throw std::system_error(ENAMETOOLONG, std::generic_category(), path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw systemError("socket");
    ::unlink(path.c_str());
    // No one connects before listen; the mode is set first.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.c_str(), kOwnerOnly) != 0 || ::listen(fd, kBacklog) != 0) {
        const std::system_error error = systemError("cannot listen on " + path);
        ::close(fd);
        throw error;
    }
    return fd;
}

// Output frames into the connection; a client gone ends nothing but its own output.
class ConnectionSink : public OutputSink {
public:
    explicit ConnectionSink(int fd) : m_nFd(fd) {}
    void results(const std::string& bytes) override { attach::sendFrame(m_nFd, attach::Frame::out, bytes); }
    void errors(const std::string& bytes) override { attach::sendFrame(m_nFd, attach::Frame::err, bytes); }

private:
    int m_nFd;
};

void refuse(int connection, const std::string& why)
{
    attach::sendFrame(connection, attach::Frame::err, kProgram + why + "\n");
    attach::sendFrame(connection, attach::Frame::exit, attach::encodeStatus(kExitFailure));
    ::close(connection);
}

} // namespace

AttachServer::AttachServer(const std::string& path, const std::string& alsoRemoved)
    : m_strPath(path), m_nListenFd(listeningSocket(path))
{
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        ::close(m_nListenFd);
        ::unlink(path.c_str());
        throw systemError("pipe");
    }
    cleanOnSignals(path, alsoRemoved);
    m_acceptor = std::thread(&AttachServer::acceptCalls, this);
}

AttachServer::~AttachServer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
    }
    m_opened.notify_all();
    const ssize_t written = ::write(m_stopPipe[1], &kStopByte, 1);
    (void)written; // a failed write leaves the pipe as it was: the acceptor is gone already
    m_acceptor.join();
    ::close(m_nListenFd);
    ::unlink(m_strPath.c_str());
    uncleanOnSignals();
    for (Worker& worker : m_workers)
        worker.thread.join();
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
}

void AttachServer::open(Handler handler)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handler = std::move(handler);
    }
    m_opened.notify_all();
}

void AttachServer::acceptCalls()
{
    for (;;) {
        struct pollfd fds[2] = {{m_nListenFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        const int connection = ::accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            take(connection);
    }
}

void AttachServer::take(int connection)
{
    const std::optional<uid_t> uid = attach::peerUid(connection);
    if (!uid || *uid != ::geteuid()) {
        refuse(connection, "refused: the running camera takes calls from its own user only");
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    reapDone();
    if (m_workers.size() >= kMaxCalls) {
        refuse(connection, "refused: the running camera has " + std::to_string(kMaxCalls) + " calls already");
        return;
    }
    Worker& worker = m_workers.emplace_back();
    worker.fd = connection;
    worker.thread = std::thread(&AttachServer::serveCall, this, std::ref(worker));
}

void AttachServer::reapDone()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (!it->done) {
            ++it;
            continue;
        }
        it->thread.join();
        it = m_workers.erase(it);
    }
}

AttachServer::Handler AttachServer::handlerWhenOpen()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_opened.wait(lock, [this] { return m_bStopping || m_handler; });
    return m_bStopping ? Handler() : m_handler;
}

void AttachServer::serveCall(Worker& worker)
{
    const int connection = worker.fd;
    std::optional<attach::Received> received = attach::receiveFrame(connection, kCallTimeoutMs);
    const std::optional<attach::Call> call =
        received && received->type == attach::Frame::call ? attach::decodeCall(received->payload) : std::nullopt;
    const int dirFd = received ? received->fd : -1;
    if (!call || dirFd < 0) {
        refuse(connection, "refused: not a call with its working directory");
    } else if (attach::sendFrame(connection, attach::Frame::started, "")) {
        const Handler handler = handlerWhenOpen();
        ConnectionSink sink(connection);
        int status = kExitFailure;
        if (handler) {
            DivertedOutput diverted(sink);
            const CallerDirectory directory(dirFd);
            status = handler(*call, diverted);
        } else {
            sink.errors(std::string(kProgram) + "the running camera stopped before the call ran\n");
        }
        attach::sendFrame(connection, attach::Frame::exit, attach::encodeStatus(status));
        ::close(connection);
    } else {
        ::close(connection);
    }
    if (dirFd >= 0)
        ::close(dirFd);
    std::lock_guard<std::mutex> lock(m_mutex);
    worker.done = true;
}
