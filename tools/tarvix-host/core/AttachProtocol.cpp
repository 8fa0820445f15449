// Frames on a local stream socket: a type byte, a four-byte little-endian length, the payload.
#include "AttachProtocol.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace attach {
namespace {

constexpr size_t kHeader = 5;
constexpr size_t kLengthBytes = 4;
constexpr int kByteBits = 8;
constexpr uint32_t kByteMask = 0xff;
constexpr uint8_t kNoScript = 0;
constexpr uint8_t kScript = 1;
// The most strings in one list of a call: arguments or script lines.
constexpr uint32_t kMaxStrings = 1u << 20;

using Clock = std::chrono::steady_clock;

void putLength(std::string& to, uint32_t value)
{
    for (size_t i = 0; i < kLengthBytes; ++i)
        to += static_cast<char>((value >> (kByteBits * i)) & kByteMask);
}

uint32_t lengthAt(const std::string& from, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < kLengthBytes; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(from[at + i])) << (kByteBits * i);
    return value;
}

// Reads a call's bytes front to back; a short or overlong field ends it as broken.
class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    bool broken() const { return m_bBroken; }
    bool done() const { return m_nAt == m_bytes.size(); }

    uint32_t length()
    {
        if (m_bBroken || m_bytes.size() - m_nAt < kLengthBytes) {
            m_bBroken = true;
            return 0;
        }
        const uint32_t value = lengthAt(m_bytes, m_nAt);
        m_nAt += kLengthBytes;
        return value;
    }
    uint8_t byte()
    {
        if (m_bBroken || m_nAt >= m_bytes.size()) {
            m_bBroken = true;
            return 0;
        }
        return static_cast<uint8_t>(m_bytes[m_nAt++]);
    }
    std::vector<std::string> strings()
    {
        const uint32_t count = length();
        std::vector<std::string> list;
        if (count > kMaxStrings) {
            m_bBroken = true;
            return list;
        }
        for (uint32_t i = 0; i < count && !m_bBroken; ++i) {
            const uint32_t size = length();
            if (m_bBroken || m_bytes.size() - m_nAt < size) {
                m_bBroken = true;
                break;
            }
            list.push_back(m_bytes.substr(m_nAt, size));
            m_nAt += size;
        }
        return list;
    }

private:
    const std::string& m_bytes;
    size_t m_nAt = 0;
    bool m_bBroken = false;
};

void putStrings(std::string& to, const std::vector<std::string>& list)
{
    putLength(to, static_cast<uint32_t>(list.size()));
    for (const std::string& text : list) {
        putLength(to, static_cast<uint32_t>(text.size()));
        to += text;
    }
}

// Milliseconds left to the deadline for poll; -1 without one, 0 once it passed.
int leftOf(const std::optional<Clock::time_point>& deadline)
{
    if (!deadline)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool readable(int socket, const std::optional<Clock::time_point>& deadline)
{
    for (;;) {
        struct pollfd ready = {socket, POLLIN, 0};
        const int n = ::poll(&ready, 1, leftOf(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Reads exactly size bytes; keeps a descriptor that comes with them in fd.
bool readExactly(int socket, char* to, size_t size, const std::optional<Clock::time_point>& deadline, int& fd)
{
    size_t done = 0;
    while (done < size) {
        if (!readable(socket, deadline))
            return false;
        struct iovec part = {to + done, size - done};
        alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        struct msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        for (struct cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
                int passed = -1;
                std::memcpy(&passed, CMSG_DATA(c), sizeof(int));
                if (fd >= 0)
                    ::close(fd);
                fd = passed;
            }
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool sendAll(int socket, const char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(socket, bytes + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool sendFrame(int socket, Frame type, const std::string& payload, int fd)
{
    std::string header(1, static_cast<char>(type));
    putLength(header, static_cast<uint32_t>(payload.size()));
    if (fd < 0)
        return sendAll(socket, header.data(), header.size()) && sendAll(socket, payload.data(), payload.size());
    // The descriptor rides on the header's bytes.
    struct iovec part = {header.data(), header.size()};
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    struct msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    struct cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    ssize_t n = -1;
    do {
        n = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    const size_t sent = static_cast<size_t>(n);
    return sendAll(socket, header.data() + sent, header.size() - sent) &&
           sendAll(socket, payload.data(), payload.size());
}

std::optional<Received> receiveFrame(int socket, int timeoutMs)
{
    std::optional<Clock::time_point> deadline;
    if (timeoutMs >= 0)
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char header[kHeader];
    Received received{Frame::exit, "", -1};
    const auto fail = [&received]() -> std::optional<Received> {
        if (received.fd >= 0)
            ::close(received.fd);
        return std::nullopt;
    };
    if (!readExactly(socket, header, kHeader, deadline, received.fd))
        return fail();
    const uint32_t size = lengthAt(std::string(header + 1, kLengthBytes), 0);
    if (size > kMaxFrame)
        return fail();
    received.type = static_cast<Frame>(header[0]);
    received.payload.resize(size);
    if (size > 0 && !readExactly(socket, received.payload.data(), size, deadline, received.fd))
        return fail();
    return received;
}

std::string encodeCall(const Call& call)
{
    std::string bytes;
    putStrings(bytes, call.arguments);
    bytes += static_cast<char>(call.script ? kScript : kNoScript);
    if (call.script)
        putStrings(bytes, *call.script);
    return bytes;
}

std::optional<Call> decodeCall(const std::string& bytes)
{
    Reader reader(bytes);
    Call call;
    call.arguments = reader.strings();
    const uint8_t script = reader.byte();
    if (script == kScript)
        call.script = reader.strings();
    else if (script != kNoScript)
        return std::nullopt;
    if (reader.broken() || !reader.done())
        return std::nullopt;
    return call;
}

std::string encodeStatus(int status)
{
    std::string bytes;
    putLength(bytes, static_cast<uint32_t>(status));
    return bytes;
}

std::optional<int> decodeStatus(const std::string& bytes)
{
    if (bytes.size() != kLengthBytes)
        return std::nullopt;
    return static_cast<int>(lengthAt(bytes, 0));
}

std::optional<uid_t> peerUid(int socket)
{
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

} // namespace attach
