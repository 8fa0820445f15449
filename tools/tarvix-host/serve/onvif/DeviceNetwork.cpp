// The network answers on getifaddrs, gethostname and the resolver's configuration file.
#include "DeviceNetwork.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits.h>
#include <memory>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "SoapReply.h"

namespace onvif {

namespace {

constexpr char kResolverFile[] = "/etc/resolv.conf";
// More than any resolver configuration holds; a longer file is read this far.
constexpr size_t kMaxResolverBytes = 64 * 1024;
// The resolver's own limits (glibc's MAXNS and MAXDNSRCH).
constexpr size_t kMaxNameservers = 3;
constexpr size_t kMaxSearchDomains = 6;
// More than a camera has; bounds the answer whatever the machine has.
constexpr size_t kMaxInterfaces = 64;
constexpr int kBitsPerByte = 8;

// The words an XML boolean takes; std::to_string on a bool would give 1 or 0 instead.
std::string boolText(bool value) { return value ? "true" : "false"; }

// True for a literal address of the given family, not for a host name: inet_pton returns 1 only
// when the whole text parses.
bool isAddress(int family, const std::string& text)
{
    // Sized for the longer family, since inet_pton writes 4 bytes for IPv4 and 16 for IPv6.
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(family, text.c_str(), bytes) == 1;
}

// Expects text that readResolverConfig has already checked: whatever does not parse as IPv4 is
// labelled IPv6 here.
std::string ipAddress(const std::string& text)
{
    const bool v4 = isAddress(AF_INET, text);
    return xmlElement("tt:Type", v4 ? "IPv4" : "IPv6") +
           xmlElement(v4 ? "tt:IPv4Address" : "tt:IPv6Address", xmlText(text));
}

// Two lower-case digits, high half first, with the leading zero kept: 0x0a gives "0a".
std::string hexByte(unsigned char byte)
{
    static const char kHex[] = "0123456789abcdef";
    return std::string {kHex[byte >> 4], kHex[byte & 0xF]};
}

int prefixLength(const sockaddr* mask)
{
    if (mask == nullptr || mask->sa_family != AF_INET)
        return 0;
    // Host order puts the first octet in the top bits, where the loop tests.
    uint32_t bits = ntohl(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr);
    int length = 0;
    while (bits & 0x80000000u) {
        ++length;
        bits <<= 1;
    }
    return length;
}

// One interface as getifaddrs lists it, entry by entry.
struct Interface {
    // Set once an entry carries IFF_UP; later entries do not clear it.
    bool up = false;
    // Stays empty without a link-level address, and interfaceElement then leaves out tt:Info.
    std::string hwAddress;
    std::vector<std::pair<std::string, int>> ipv4; // address, prefix length
};

// Folds one entry into its interface. getifaddrs gives a separate entry for each address, so the
// hardware address and the IPv4 addresses arrive in different calls. An IPv6 entry adds only its
// flags.
void addEntry(Interface& item, const ifaddrs& entry)
{
    item.up = item.up || (entry.ifa_flags & IFF_UP) != 0;
    // An interface may be listed with no address at all; its flags have been taken by now.
    if (entry.ifa_addr == nullptr)
        return;
    if (entry.ifa_addr->sa_family == AF_PACKET) {
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
        std::string text;
        // sll_addr holds 8 bytes, while sll_halen may state more for some link types, so both
        // bound the loop.
        for (size_t i = 0; i < link->sll_halen && i < sizeof(link->sll_addr); ++i)
            text += (i == 0 ? "" : ":") + hexByte(link->sll_addr[i]);
        item.hwAddress = text;
    } else if (entry.ifa_addr->sa_family == AF_INET) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr, text, sizeof(text));
        item.ipv4.emplace_back(text, prefixLength(entry.ifa_netmask));
    }
}

// The machine's interfaces by name, in the order getifaddrs first names them.
std::vector<std::pair<std::string, Interface>> machineInterfaces()
{
    ifaddrs* list = nullptr;
    // An empty list is how networkInterfaces learns of the failure.
    if (getifaddrs(&list) != 0)
        return {};
    // Frees the list on every way out; names and addresses are copied into the result before that.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);
    std::vector<std::pair<std::string, Interface>> interfaces;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr)
            continue;
        // A vector searched by name, not a map, keeps the order of first appearance;
        // kMaxInterfaces keeps the search short.
        auto found = std::find_if(interfaces.begin(), interfaces.end(),
            [entry](const auto& item) { return item.first == entry->ifa_name; });
        if (found == interfaces.end()) {
            // Goes on instead of stopping: later entries may still belong to interfaces already
            // taken in.
            if (interfaces.size() == kMaxInterfaces)
                continue;
            // insert may move the vector's storage, so found is taken from its result.
            found = interfaces.insert(interfaces.end(), {entry->ifa_name, Interface {}});
        }
        addEntry(found->second, *entry);
    }
    return interfaces;
}

std::string interfaceElement(const std::string& name, const Interface& item)
{
    // The schema's tt:Info requires a hardware address, so the name goes with it; the token
    // carries the name in either case.
    const std::string info = item.hwAddress.empty()
                                 ? ""
                                 : xmlElement("tt:Info", xmlElement("tt:Name", xmlText(name)) +
                                                             xmlElement("tt:HwAddress", item.hwAddress));
    std::string manual;
    for (const auto& [address, prefix] : item.ipv4)
        manual += xmlElement("tt:Manual",
            xmlElement("tt:Address", address) + xmlElement("tt:PrefixLength", std::to_string(prefix)));
    // With no IPv4 address the element stays, disabled and without a tt:Manual entry.
    const std::string ipv4 = xmlElement("tt:IPv4", xmlElement("tt:Enabled", boolText(!item.ipv4.empty())) +
                                                       xmlElement("tt:Config", manual + xmlElement("tt:DHCP", "false")));
    return "<tds:NetworkInterfaces token=\"" + xmlText(name) + "\">" + xmlElement("tt:Enabled", boolText(item.up)) +
           info + ipv4 + "</tds:NetworkInterfaces>";
}

// A regular file only: a FIFO or a device there is no configuration, and never a wait.
std::string resolverText()
{
    // O_NONBLOCK keeps open from waiting for a FIFO's writer. The file type is checked on the open
    // descriptor, so what is checked is what is read.
    const int fd = open(kResolverFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "";
    struct stat status {};
    std::string text;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        text.resize(kMaxResolverBytes);
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = read(fd, &text[got], text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file or an error ends the reading; what was read so far is kept.
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
    }
    close(fd);
    return text;
}

} // namespace

ResolverConfig readResolverConfig(const std::string& text)
{
    // The keyword must be a line's first word, so comment lines starting with # or ; match
    // nothing, and blank lines leave it empty.
    ResolverConfig config;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string word;
        words >> keyword;
        if (keyword == "nameserver" && words >> word && config.nameservers.size() < kMaxNameservers &&
            (isAddress(AF_INET, word) || isAddress(AF_INET6, word)))
            config.nameservers.push_back(word);
        // The last search or domain line wins, as in the resolver.
        if (keyword == "search" || keyword == "domain") {
            // Cleared before any word is read: a bare "search" line leaves no domains.
            config.searchDomains.clear();
            while (words >> word && config.searchDomains.size() < kMaxSearchDomains)
                config.searchDomains.push_back(word);
        }
    }
    return config;
}

SoapAnswer hostname(const OnvifCall&)
{
    // One byte more than gethostname is given, and zeroed, so the name is terminated even if the
    // call cuts it without a terminator.
    char name[HOST_NAME_MAX + 1] = {};
    const bool named = gethostname(name, sizeof(name) - 1) == 0 && name[0] != '\0';
    return answerEnvelope(xmlElement("tds:GetHostnameResponse",
        xmlElement("tds:HostnameInformation",
            xmlElement("tt:FromDHCP", "false") + (named ? xmlElement("tt:Name", xmlText(name)) : ""))));
}

SoapAnswer networkInterfaces(const OnvifCall&)
{
    const std::vector<std::pair<std::string, Interface>> interfaces = machineInterfaces();
    // Also the answer when getifaddrs succeeds but names no interface, since the two look alike
    // here.
    if (interfaces.empty())
        return faultEnvelope(Fault::ActionFailed, "the machine's interfaces cannot be read");
    std::string list;
    for (const auto& [name, item] : interfaces)
        list += interfaceElement(name, item);
    return answerEnvelope(xmlElement("tds:GetNetworkInterfacesResponse", list));
}

// The clock is the machine's own, set by whatever sets the machine's: the camera names no server.
SoapAnswer ntp(const OnvifCall&)
{
    return answerEnvelope(
        xmlElement("tds:GetNTPResponse", xmlElement("tds:NTPInformation", xmlElement("tt:FromDHCP", "false"))));
}

SoapAnswer dns(const OnvifCall&)
{
    // Read anew on each call, so an edited file shows in the next answer. An unreadable file gives
    // no servers or domains, not a fault.
    const ResolverConfig config = readResolverConfig(resolverText());
    std::string content = xmlElement("tt:FromDHCP", "false");
    // Search domains go before the servers, the order in the schema's DNSInformation.
    for (const std::string& domain : config.searchDomains)
        content += xmlElement("tt:SearchDomain", xmlText(domain));
    for (const std::string& server : config.nameservers)
        content += xmlElement("tt:DNSManual", ipAddress(server));
    return answerEnvelope(xmlElement("tds:GetDNSResponse", xmlElement("tds:DNSInformation", content)));
}

} // namespace onvif
