// The WS-Discovery responder (2005/04, as ONVIF uses it): answers unicast Probe and Resolve
// datagrams on a UDP port of the address serve binds, as a dn:NetworkVideoTransmitter with the
// device's scopes, its device service address and a stable urn:uuid endpoint. Bound to an IPv4
// address beyond loopback, it multicasts Hello when it starts and Bye when it stops, and answers
// the Probes and Resolves multicast to the discovery group on that address's interface (unicast
// to the sender, after a short random delay).
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "DelayedReplies.h"

namespace onvif {

class DiscoveryResponder {
public:
    // Binds address:port (0: any free port); valid() tells whether it could. xAddr: the device
    // service's URL; streams: whether the camera serves its stream, which the scopes tell.
    DiscoveryResponder(const std::string& address, int port, std::string xAddr, bool streams);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    bool valid() const { return m_nSocket >= 0; }
    int port() const { return m_nPort; }
    // Bound beyond loopback: Hello and Bye are multicast.
    bool announces() const { return m_announced; }
    // The group is joined on the bound address's interface and its requests answered.
    bool hearsGroup() const { return m_nGroupSocket >= 0; }

private:
    void serve();
    // Answers one datagram waiting on fd: at once to a unicast request, held back to the group's.
    void answerFrom(int fd, std::vector<char>& buffer);
    void sendDue(DelayedReplies::Clock::time_point now);
    // Multicasts one message to the discovery group, by the bound address's interface.
    void announce(const std::string& message) const;

    int m_nSocket = -1;
    int m_nGroupSocket = -1;
    int m_nPort = 0;
    bool m_announced = false;
    int m_stopPipe[2] = {-1, -1};
    std::string m_xAddr;
    std::string m_endpoint;
    bool m_streams;
    DelayedReplies m_replies; // the responder thread's only
    std::thread m_thread;
};

// The endpoint's "urn:uuid:...": a name-based (SHA-1) UUID of the device root and the serial
// number, the same on every start of the same device.
std::string endpointUuid();

// The answer to one datagram; "" when it is no Probe or Resolve that matches.
std::string discoveryAnswer(const std::string& datagram, const std::string& endpoint, const std::string& xAddr,
                            bool streams);

} // namespace onvif
