// A listening TCP socket: SO_REUSEADDR only (SO_REUSEPORT would let a second server share the
// port), non-blocking, and a backlog that holds a burst of connections.
#include "ListenSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The kernel caps it at net.core.somaxconn.
constexpr int kBacklog = 4096;

// The address in either family; false when it is not numeric.
bool socketAddress(const std::string& address, int port, sockaddr_storage& storage, socklen_t& length)
{
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Reads errno, so it must run before any other call, such as close, can change it.
std::string failed(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

int boundPort(int fd)
{
    // Asks the kernel rather than repeating the requested port: for port 0 only the kernel knows
    // which one it picked.
    sockaddr_storage bound{};
    socklen_t length = sizeof(bound);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return -1;
    if (bound.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
}

} // namespace

ListenSocket::ListenSocket(const std::string& address, int port)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (!socketAddress(address, port, storage, length)) {
        m_strProblem = "not a numeric IPv4 or IPv6 address";
        return;
    }
    // Close-on-exec keeps a program this process starts from inheriting the listening socket and
    // holding the port.
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_strProblem = failed("socket");
        return;
    }
    const int yes = 1;
    // Both options must be set before bind to count for it. V6ONLY keeps "::" to IPv6, leaving the
    // same port free for an IPv4 socket. The chain ends at its first failure.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0 ||
        (storage.ss_family == AF_INET6 && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof(yes)) != 0))
        m_strProblem = failed("setsockopt");
    else if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0)
        m_strProblem = failed("bind");
    else if (::listen(fd, kBacklog) != 0)
        m_strProblem = failed("listen");
    else if ((m_nPort = boundPort(fd)) < 0)
        m_strProblem = failed("getsockname");
    if (!m_strProblem.empty()) {
        m_nPort = -1;
        ::close(fd);
        return;
    }
    // Set last, so valid() holds only for a socket that is already listening, and the destructor
    // never closes a descriptor closed above.
    m_nFd = fd;
}

ListenSocket::~ListenSocket()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

int ListenSocket::release()
{
    // Afterwards valid() is false and the destructor closes nothing, while port() still tells the
    // port; a second call returns -1.
    const int fd = m_nFd;
    m_nFd = -1;
    return fd;
}
