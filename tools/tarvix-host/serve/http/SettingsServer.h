// The HTTP server of the settings page: where it listens, and serving until it is told to stop.
#pragma once

#include <string>
#include <vector>

#include "Commands.h"
#include "ia_ioctrl.h"

struct ServeSettings {
    std::string address; // numeric IPv4 or IPv6
    int port;            // 0: any free port, printed when listening
    u32 schemeSum;       // the user schemes; the next index is the factory set
    std::vector<std::string> allowedHosts; // Host names answered besides the loopback ones
    bool discovery = true; // the WS-Discovery responder on UDP discoveryPort of the address
    int discoveryPort = 3702; // 0: any free port, printed
    int rtspPort = 8554; // the live stream's TCP port on the address; 0: any free port, printed
};

// Serves the page and its interface for the run's first channel, printing where, until SIGINT
// or SIGTERM; false (printed) when it cannot listen there.
bool serveSettingsPage(Context& context, const ServeSettings& settings);
