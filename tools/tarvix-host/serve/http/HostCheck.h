// Which Host headers the server answers for: a page served under another name (DNS rebinding)
// must not reach the routes, even when its Origin matches that name.
#pragma once

#include <string>
#include <vector>

// Whether the text is an IPv4 or IPv6 address in numeric form.
bool isNumericAddress(const std::string& text);

class HostCheck {
public:
    // boundAddress: the numeric address listened on; allowedNames: more names to answer for.
    HostCheck(const std::string& boundAddress, const std::vector<std::string>& allowedNames);

    // Whether a request with this Host header ("name", "name:port", "[v6]:port") is for us.
    bool answersFor(const std::string& host) const;

private:
    std::string m_strBound;
    std::vector<std::string> m_allowed;
};
