// The names the server answers for: loopback names and addresses, the bound address, and the
// names the owner allowed. The port is not compared: a rebinding page cannot change the name.
#include "HostCheck.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <strings.h>

namespace {

constexpr char kLocalhost[] = "localhost";
// Every 127.x.y.z address is the machine's own loopback.
constexpr unsigned char kLoopbackNet = 127;
constexpr char kWildcards[][8] = {"0.0.0.0", "::"};

// The name part of a Host header: without the brackets of an IPv6 address and without the
// port; empty when the header is no host at all.
std::string nameOf(const std::string& host)
{
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos)
            return "";
        const std::string rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return "";
        return host.substr(1, close - 1);
    }
    const size_t colon = host.find(':');
    if (colon == std::string::npos)
        return host;
    const std::string port = host.substr(colon + 1);
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return "";
    return host.substr(0, colon);
}

bool isLoopbackAddress(const std::string& name)
{
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return reinterpret_cast<const unsigned char*>(&v4.s_addr)[0] == kLoopbackNet;
    in6_addr v6{};
    return inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

} // namespace

bool isNumericAddress(const std::string& text)
{
    in6_addr address{}; // room for either family
    return inet_pton(AF_INET, text.c_str(), &address) == 1 || inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

HostCheck::HostCheck(const std::string& boundAddress, const std::vector<std::string>& allowedNames)
    : m_strBound(boundAddress), m_allowed(allowedNames)
{
}

bool HostCheck::answersFor(const std::string& host) const
{
    const std::string name = nameOf(host);
    if (name.empty())
        return false;
    if (sameName(name, kLocalhost) || isLoopbackAddress(name) || name == m_strBound)
        return true;
    // Listening on every address, any numeric one may be ours; a rebinding page always has a name.
    const bool wildcard = std::any_of(std::begin(kWildcards), std::end(kWildcards),
                                      [this](const char* any) { return m_strBound == any; });
    if (wildcard && isNumericAddress(name))
        return true;
    return std::any_of(m_allowed.begin(), m_allowed.end(),
                       [&name](const std::string& allowed) { return sameName(name, allowed); });
}
