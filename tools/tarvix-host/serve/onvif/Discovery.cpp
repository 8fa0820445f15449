// The WS-Discovery responder: one thread polling its datagram socket and a stop pipe.
#include "Discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <tinyxml.h>
#include <unistd.h>
#include <vector>

#include "DiscoveryGroup.h"
#include "OnvifNames.h"
#include "Services.h"
#include "SoapReply.h"
#include "SoapRequest.h"
#include "SoapXml.h"
#include "sensor.h"

namespace onvif {

namespace {

constexpr char kDiscoveryNs[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr char kAddressingNs[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr char kNetworkNs[] = "http://www.onvif.org/ver10/network/wsdl";
constexpr char kAnonymous[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
constexpr char kRfc3986[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc3986";
constexpr char kStrcmp0[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0";
// Larger than any probe; a longer datagram is cut and dropped.
constexpr size_t kMaxDatagram = 8 * 1024;
constexpr size_t kUuidBytes = 16;
constexpr char kDiscoveryUrn[] = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
// Announcements stay on the link, as WS-Discovery's multicast does.
constexpr unsigned char kMulticastHops = 1;
constexpr unsigned kLoopbackShift = 24;
constexpr uint32_t kLoopbackNet = 127;

struct OurType {
    const char* ns;
    const char* name;
};
// matchBody writes these same two types with the prefixes dn and tds, so a type added here must be
// added there too.
const OurType kTypes[] = {{kNetworkNs, "NetworkVideoTransmitter"}, {kDeviceNs, "Device"}};

// Splits at any run of white space. Blank text gives an empty list, so an empty Types or Scopes
// element asks for nothing and matches.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> list;
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

// A Probe matches when each type it names is one of kTypes, or when it names none. Prefixes are
// the sender's own choice, so names are compared by namespace and local part, not as written.
bool typesMatch(const TiXmlElement* types)
{
    if (types == nullptr)
        return true;
    for (const std::string& qname : words(textOf(*types))) {
        const size_t colon = qname.find(':');
        // Resolved at the Types element, where the sender's declarations are in scope. A name
        // without a colon is looked up with the empty prefix, the default namespace.
        const std::string ns = prefixNamespace(*types, colon == std::string::npos ? "" : qname.substr(0, colon));
        const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
        bool ours = false;
        for (const OurType& type : kTypes)
            ours = ours || (ns == type.ns && local == type.name);
        // One type that is not ours is enough to refuse: the list means all of these, not any of
        // them.
        if (!ours)
            return false;
    }
    return true;
}

// RFC 3986 matching: the same scheme and authority, and the probe's path segments a prefix of ours.
bool scopeMatches(const std::string& wanted, const std::string& ours, bool exact)
{
    // An exact rule ends here, as does an equal text under either rule.
    if (exact || wanted == ours)
        return wanted == ours;
    // With wanted ending in /type or /type/, a scope ending in /type/video_encoder matches. One
    // ending in /ty does not, because the character after the prefix must be a slash, which keeps
    // the match to whole segments.
    const std::string trimmed = !wanted.empty() && wanted.back() == '/' ? wanted.substr(0, wanted.size() - 1) : wanted;
    return ours.compare(0, trimmed.size(), trimmed) == 0 && ours.size() > trimmed.size() && ours[trimmed.size()] == '/';
}

bool scopesMatch(const TiXmlElement* scopes, bool streams)
{
    if (scopes == nullptr)
        return true;
    const char* rule = scopes->Attribute("MatchBy");
    // A Scopes element that names no rule is matched by RFC 3986, the default in WS-Discovery.
    const std::string matchBy = rule == nullptr ? kRfc3986 : rule;
    // A rule that is not known here cannot be judged, so the Probe is left unanswered.
    if (matchBy != kRfc3986 && matchBy != kStrcmp0)
        return false;
    const std::vector<std::string> ours = scopeItems(streams);
    // Each scope asked for must match at least one of ours; a single unmatched one refuses the
    // Probe.
    for (const std::string& wanted : words(textOf(*scopes))) {
        bool found = false;
        for (const std::string& scope : ours)
            found = found || scopeMatches(wanted, scope, matchBy == kStrcmp0);
        if (!found)
            return false;
    }
    return true;
}

// "urn:uuid:" and the 16 bytes in the 8-4-4-4-12 form, with the version and variant already set.
std::string uuidText(const unsigned char* bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text = "urn:uuid:";
    // Reads exactly 16 bytes, so a longer hash may be passed and its tail is left unused. The
    // dashes go before bytes 4, 6, 8 and 10.
    for (size_t i = 0; i < kUuidBytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
    }
    return text;
}

std::string newMessageId()
{
    // Zeroed first, so that the bytes the clock does not cover in the fallback are still defined.
    unsigned char bytes[kUuidBytes] = {};
    // A message id need only be unique: should the generator fail, the time keeps it so.
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        const auto now = std::chrono::system_clock::now().time_since_epoch().count();
        std::memcpy(bytes, &now, std::min(sizeof(now), sizeof(bytes)));
    }
    // Version 4, random: the high half of byte 6 becomes 4, so 0xA7 turns into 0x47. The two top
    // bits of byte 8 become 10, so 0xFF turns into 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return uuidText(bytes);
}

// ProbeMatch, ResolveMatch and Hello have the same children, so one function writes all three
// under the name given. The prefixes it uses are declared by envelope(), and the result is valid
// only inside one.
std::string matchBody(const char* match, const std::string& endpoint, const std::string& xAddr, bool streams)
{
    std::string scopes;
    // One space between scopes makes them a list; scopeItems has encoded any space in the model,
    // so it cannot split an entry.
    for (const std::string& scope : scopeItems(streams))
        scopes += (scopes.empty() ? "" : " ") + scope;
    return std::string("<d:") + match + "><wsa:EndpointReference><wsa:Address>" + endpoint +
           "</wsa:Address></wsa:EndpointReference><d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types>"
           "<d:Scopes>" + xmlText(scopes) + "</d:Scopes><d:XAddrs>" + xmlText(xAddr) +
           "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion></d:" + match + ">";
}

// addressing: the header's RelatesTo and To, which differ between answers and announcements.
std::string envelope(const char* action, const std::string& addressing, const std::string& body)
{
    // Each call draws a new MessageID, so two messages do not share one. The action is put after
    // the discovery namespace, so "Hello" becomes the namespace followed by /Hello.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope xmlns:env=\"") + kSoapEnvelope +
           "\" xmlns:wsa=\"" + kAddressingNs + "\" xmlns:d=\"" + kDiscoveryNs + "\" xmlns:dn=\"" + kNetworkNs +
           "\" xmlns:tds=\"" + kDeviceNs + "\"><env:Header><wsa:MessageID>" + newMessageId() + "</wsa:MessageID>" +
           addressing + "<wsa:Action>" + kDiscoveryNs + "/" + action + "</wsa:Action>"
           "<d:AppSequence InstanceId=\"1\" MessageNumber=\"1\"/></env:Header><env:Body>" + body +
           "</env:Body></env:Envelope>\n";
}

std::string discoveryEnvelope(const char* action, const std::string& relatesTo, const std::string& body)
{
    // relatesTo is the sender's own text and so goes through xmlText. The anonymous To means the
    // reply goes back to where the request came from.
    return envelope(action, "<wsa:RelatesTo>" + xmlText(relatesTo) + "</wsa:RelatesTo><wsa:To>" + kAnonymous + "</wsa:To>",
                    body);
}

// Hello and Bye go to every client on the link, addressed to discovery's well-known URN.
std::string announcementEnvelope(const char* action, const std::string& body)
{
    return envelope(action, std::string("<wsa:To>") + kDiscoveryUrn + "</wsa:To>", body);
}

// An address whose announcements reach a network: IPv4 beyond 127.0.0.0/8. The multicast group
// is IPv4's, so an IPv6 address is not announced.
bool announcedFrom(const sockaddr_storage& local)
{
    if (local.ss_family != AF_INET)
        return false;
    const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in&>(local).sin_addr.s_addr);
    return address >> kLoopbackShift != kLoopbackNet;
}

// The header's MessageID of the request whose operation this is.
std::string messageIdOf(const TiXmlElement& operation)
{
    // Climbs from the operation to Body and on to Envelope, then down into Header, so the
    // operation must still be in its parsed document. A missing step gives an empty text, on which
    // discoveryAnswer stays silent.
    const TiXmlNode* body = operation.Parent();
    const TiXmlElement* envelope = body != nullptr && body->Parent() != nullptr ? body->Parent()->ToElement() : nullptr;
    const TiXmlElement* header = envelope != nullptr ? childElement(*envelope, kSoapEnvelope, "Header") : nullptr;
    return header != nullptr ? childText(*header, kAddressingNs, "MessageID").value_or("") : "";
}

// The socket's multicast leaves by the interface of the address it is bound to, one hop only.
bool joinAnnouncements(int fd, const sockaddr_in& local)
{
    // Sets options for sending only; receiving the group's datagrams is left to the socket from
    // openDiscoveryGroup. If either call fails, the camera sends no Hello, opens no group socket
    // and sends no Bye.
    return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof(local.sin_addr)) == 0 &&
           setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &kMulticastHops, sizeof(kMulticastHops)) == 0;
}

void sendHeld(int fd, const std::vector<DelayedReplies::Held>& replies)
{
    // A failed send loses that one answer, and the rest still go out.
    for (const DelayedReplies::Held& held : replies)
        sendto(fd, held.message.data(), held.message.size(), 0, reinterpret_cast<const sockaddr*>(&held.to), held.size);
}

} // namespace

// Returns the whole reply, or an empty text when nothing should be sent. Each refusal is silent:
// text that does not parse, no MessageID, a Probe that does not match, a Resolve for another
// endpoint.
std::string discoveryAnswer(const std::string& datagram, const std::string& endpoint, const std::string& xAddr,
                            bool streams)
{
    const SoapReading reading = readSoapRequest(datagram);
    if (!reading.request)
        return "";
    const TiXmlElement& operation = reading.request->operation();
    const std::string relatesTo = messageIdOf(operation);
    // A reply must name the message it answers, and without an id the sender could not pair the
    // two.
    if (relatesTo.empty())
        return "";
    if (isElement(operation, kDiscoveryNs, "Probe")) {
        // Both filters must pass; each one accepts when its element is absent.
        if (!typesMatch(childElement(operation, kDiscoveryNs, "Types")) ||
            !scopesMatch(childElement(operation, kDiscoveryNs, "Scopes"), streams))
            return "";
        return discoveryEnvelope("ProbeMatches", relatesTo,
            "<d:ProbeMatches>" + matchBody("ProbeMatch", endpoint, xAddr, streams) + "</d:ProbeMatches>");
    }
    if (isElement(operation, kDiscoveryNs, "Resolve")) {
        const TiXmlElement* reference = childElement(operation, kAddressingNs, "EndpointReference");
        // A Resolve asks for one endpoint by its id, so only the exact text of ours is answered.
        if (reference == nullptr || childText(*reference, kAddressingNs, "Address").value_or("") != endpoint)
            return "";
        return discoveryEnvelope("ResolveMatches", relatesTo,
            "<d:ResolveMatches>" + matchBody("ResolveMatch", endpoint, xAddr, streams) + "</d:ResolveMatches>");
    }
    // Other operations end here, among them the Hello and Bye of other devices that arrive through
    // the group.
    return "";
}

// The id is derived, not drawn, so it stays the same over restarts while the device root and the
// hardware code do. Cameras served from different roots get different ids even with equal codes.
std::string endpointUuid()
{
    char resolved[PATH_MAX] = {};
    const std::string root = sensorDevicePath("/");
    // realpath makes different spellings of one directory, links included, give one id; if it
    // fails, the path is used as it stands. The line break keeps path and code apart in the hashed
    // text.
    const std::string name = std::string(realpath(root.c_str(), resolved) ? resolved : root.c_str()) + "\n" + hardwareCode();
    unsigned char hash[SHA_DIGEST_LENGTH];
    // The hash has 20 bytes, of which uuidText uses the first 16.
    SHA1(reinterpret_cast<const unsigned char*>(name.data()), name.size(), hash);
    // Version 5 (name-based, SHA-1), RFC 4122 variant.
    hash[6] = static_cast<unsigned char>((hash[6] & 0x0F) | 0x50);
    hash[8] = static_cast<unsigned char>((hash[8] & 0x3F) | 0x80);
    return uuidText(hash);
}

// A failure on the way returns early with no thread started, leaving a responder that answers
// nothing and can still be destroyed.
DiscoveryResponder::DiscoveryResponder(const std::string& address, int port, std::string xAddr, bool streams)
    : m_xAddr(std::move(xAddr)), m_endpoint(endpointUuid()), m_streams(streams)
{
    addrinfo hints {};
    hints.ai_socktype = SOCK_DGRAM;
    // AI_NUMERICHOST takes a literal address only, so no name lookup can hold up the start.
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return;
    const int fd = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && bind(fd, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    sockaddr_storage local {};
    socklen_t size = sizeof(local);
    // The pipe comes last, so an earlier failure leaves no pipe to close. The address is read back
    // because port 0 lets the system choose, and m_nPort must hold the real one.
    if (!bound || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        if (fd >= 0)
            close(fd);
        return;
    }
    m_nPort = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    // Stored only now that everything needed is open: on the failure path above, the local fd was
    // closed and the member left alone.
    m_nSocket = fd;
    // announcedFrom must come first: it refuses anything but IPv4, which is what makes the cast to
    // sockaddr_in valid.
    m_announced = announcedFrom(local) && joinAnnouncements(fd, reinterpret_cast<const sockaddr_in&>(local));
    if (m_announced) {
        // Without the group a recorder still finds the camera by a unicast Probe.
        m_nGroupSocket = openDiscoveryGroup(reinterpret_cast<const sockaddr_in&>(local).sin_addr);
        // Sent from the constructor's thread, with the socket already bound, so a Probe that
        // follows at once waits in the socket until serve() reads it.
        announce(announcementEnvelope("Hello", matchBody("Hello", m_endpoint, m_xAddr, m_streams)));
    }
    // Last, because serve() reads the sockets, the pipe and the texts without a lock; they must
    // not change once it runs.
    m_thread = std::thread([this] { serve(); });
}

void DiscoveryResponder::announce(const std::string& message) const
{
    // Sent from the bound socket, so that clients see the camera's own address as the sender.
    const sockaddr_in group = discoveryGroupAddress();
    // A lost announcement costs only a client's early notice: it still finds the camera by a Probe.
    sendto(m_nSocket, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&group), sizeof(group));
}

DiscoveryResponder::~DiscoveryResponder()
{
    if (m_thread.joinable()) {
        const char stop = 0;
        // A write cut short by a signal is tried again. Without this byte the thread could stay in
        // a poll with no timeout, and join would wait for ever.
        while (write(m_stopPipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
        // The held replies belong to the thread until it has ended, so they are touched only after
        // this.
        m_thread.join();
    }
    // Answers already decided go out before the Bye, which is the last word.
    sendHeld(m_nSocket, m_replies.takeAll());
    if (m_announced)
        announce(announcementEnvelope("Bye", "<d:Bye><wsa:EndpointReference><wsa:Address>" + m_endpoint +
                                                 "</wsa:Address></wsa:EndpointReference></d:Bye>"));
    // Closed after the last sends. Descriptors that were not opened are negative and passed over.
    for (int fd : {m_nSocket, m_nGroupSocket, m_stopPipe[0], m_stopPipe[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

void DiscoveryResponder::serve()
{
    std::vector<char> buffer(kMaxDatagram);
    for (;;) {
        // The group's socket stands last, so that a count of 2 leaves it out when there is none.
        pollfd fds[] = {{m_stopPipe[0], POLLIN, 0}, {m_nSocket, POLLIN, 0}, {m_nGroupSocket, POLLIN, 0}};
        const nfds_t count = m_nGroupSocket >= 0 ? 3 : 2;
        // Sleeps until the next held answer is due, or without limit when none is held. The
        // timeout is computed anew each turn, since the last one may have added or sent answers.
        if (poll(fds, count, m_replies.timeoutMs(DelayedReplies::Clock::now())) < 0) {
            if (errno == EINTR)
                continue;
            // Other errors end the thread; the destructor still joins it and sends what is held.
            return;
        }
        // Looked at before the sockets, so a stop is not put off by waiting datagrams, and those
        // are left unanswered.
        if (fds[0].revents != 0)
            return;
        // One datagram from each socket per turn. poll reports again whatever is still waiting, so
        // a busy socket cannot keep the other, or the due answers, from their turn.
        for (nfds_t i = 1; i < count; ++i) {
            if (fds[i].revents != 0)
                answerFrom(fds[i].fd, buffer);
        }
        // Runs after each wake-up, whether by a datagram or by the timeout, so arriving traffic
        // does not delay answers that are due.
        sendDue(DelayedReplies::Clock::now());
    }
}

void DiscoveryResponder::answerFrom(int fd, std::vector<char>& buffer)
{
    sockaddr_storage from {};
    socklen_t size = sizeof(from);
    // MSG_TRUNC returns the datagram's full length even when it did not fit: one of 9000 bytes
    // returns 9000, more than the 8192 of the buffer, and is dropped below. MSG_DONTWAIT keeps the
    // loop from blocking if the datagram poll reported is gone.
    const ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
        reinterpret_cast<sockaddr*>(&from), &size);
    if (got <= 0 || static_cast<size_t>(got) > buffer.size())
        return;
    // The buffer is not zero-terminated and may hold the rest of an earlier datagram, so the
    // length is given.
    std::string answer = discoveryAnswer(std::string(buffer.data(), static_cast<size_t>(got)), m_endpoint, m_xAddr, m_streams);
    if (answer.empty())
        return;
    // Always from the bound address: the sender learns where the camera is, and the group's
    // socket has no unicast address of its own.
    if (fd == m_nGroupSocket)
        m_replies.hold(std::move(answer), from, size, DelayedReplies::Clock::now());
    else
        sendto(m_nSocket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
}

// takeDue removes what it returns, so an answer is sent once and is not left over for the
// destructor.
void DiscoveryResponder::sendDue(DelayedReplies::Clock::time_point now) { sendHeld(m_nSocket, m_replies.takeDue(now)); }

} // namespace onvif
