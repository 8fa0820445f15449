// The event stream of GET /api/events: "change" events after every change the server makes or
// sees, and keep-alive comments, to any number of open streams up to a cap.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "Routes.h"

class CameraEvents {
public:
    // How the HTTP side parks a stream with nothing to send and wakes it again; both are
    // called with the events' lock held, so a wake never overtakes its park.
    struct Parking {
        std::function<void()> park;
        std::function<void()> wake;
    };

    // One open stream: what it was last sent, and the bytes still to go.
    struct Stream {
        Parking parking;
        uint64_t sentSeq;
        bool keepAliveDue;
        bool parked;
        std::string pending;
        size_t pendingFrom;
    };

    explicit CameraEvents(ServedCamera& camera);

    // A new stream, whose first event tells the present state; null when the cap is reached or
    // the server stops.
    Stream* open(Parking parking);
    void close(Stream* stream);

    // Up to max bytes of the stream into to; 0 when it has nothing (it is parked until there
    // is), -1 when the server stops.
    ssize_t read(Stream* stream, char* to, size_t max);

    // Looks at the controller: an event when it changed since the last look (the worker, day and
    // night), or when told is set (a change the server made, such as a save, that shows nowhere).
    void watch(bool told);
    // A comment line on every stream, so that proxies and browsers keep it open.
    void keepAlive();
    // Ends every stream; no new one opens.
    void stop();

private:
    struct State {
        int scheme;
        int mode;
        size_t valuesDigest;
        bool operator!=(const State& other) const;
    };

    State sample() const;
    // With the lock held: a new event for every stream.
    void publish(const State& state);
    void wakeAll();
    std::string eventText() const;

    ServedCamera& m_camera;
    std::mutex m_mutex;
    std::list<Stream> m_streams;
    State m_state;
    uint64_t m_nSeq = 1;
    bool m_bStopped = false;
};
