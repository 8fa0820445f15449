// The device service's network answers, read from the machine the server runs on: its host
// name, its interfaces and their IPv4 addresses, its name servers. Nothing is set: the
// simulated camera leaves the machine's network alone.
#pragma once

#include <string>
#include <vector>

#include "Services.h"

namespace onvif {

SoapAnswer hostname(const OnvifCall& call);
SoapAnswer networkInterfaces(const OnvifCall& call);
SoapAnswer ntp(const OnvifCall& call);
SoapAnswer dns(const OnvifCall& call);

struct ResolverConfig {
    std::vector<std::string> nameservers; // IPv4 or IPv6 addresses, as written
    std::vector<std::string> searchDomains;
};

// The nameserver, search and domain lines of a resolv.conf text; addresses that are none are
// left out, and at most a few of each are kept, as the resolver itself does.
ResolverConfig readResolverConfig(const std::string& text);

} // namespace onvif
