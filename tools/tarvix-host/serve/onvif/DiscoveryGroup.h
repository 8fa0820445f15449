// WS-Discovery's IPv4 multicast group: where Hello and Bye go, and where recorders send their
// Probes. Its socket joins on one interface only, so a camera bound to one network is found on
// that network and no other.
#pragma once

#include <cstdint>
#include <netinet/in.h>

namespace onvif {

constexpr char kDiscoveryGroup[] = "239.255.255.250";
constexpr uint16_t kDiscoveryGroupPort = 3702;

sockaddr_in discoveryGroupAddress();

// A socket receiving the group's datagrams that arrive on the interface of local, and none from
// another interface; -1 when it cannot be made (the port held exclusively by another program).
int openDiscoveryGroup(const in_addr& local);

} // namespace onvif
