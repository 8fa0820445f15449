// The live stream of the served channel: an RTSP server (gst-rtsp-server) that sends the
// simulated frames as H.264 over RTP, interleaved in the RTSP connection, to the ONVIF users.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SimCamera;

namespace rtsp {

// The mount of the served channel's stream.
constexpr char kStreamPath[] = "/ch1";
// The encoder's target rate, as the ONVIF encoder configuration reports it.
constexpr int kBitrateKbps = 4096;

struct StreamUser {
    std::string name;
    std::string password;
};

// The users as they are at the moment it is called.
using StreamUsers = std::function<std::vector<StreamUser>()>;

struct StreamSettings {
    std::string address; // numeric IPv4 or IPv6, the one serve binds
    int port;            // 0: any free port
    int processorChannel;
    // Digest authentication, the users read at each request; none: every request is refused.
    StreamUsers users;
};

// False when this program was built without gst-rtsp-server: no stream is offered.
bool streamBuilt();

// Serves from construction until destruction, on a GLib main loop of its own thread. Frames are
// rendered and encoded only while a client plays the stream.
class LiveStream {
public:
    LiveStream(const SimCamera& camera, const StreamSettings& settings);
    ~LiveStream();
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    bool valid() const;
    int port() const;
    // Why it is not valid.
    const std::string& problem() const;

private:
    struct Server;
    std::unique_ptr<Server> m_server;
    std::string m_problem;
};

} // namespace rtsp
