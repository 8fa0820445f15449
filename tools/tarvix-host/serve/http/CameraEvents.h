// The event stream of GET /api/events: "change" events after every change the server makes or
// sees (with the version of each channel's frame), and keep-alive comments, to any number of
// open streams up to a cap.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "Json.h"
#include "Routes.h"
#include "SimCamera.h"

class CameraEvents {
public:
    // How the HTTP side parks a stream with nothing to send and wakes it again; both are
    // called with the events' lock held, so a wake never overtakes its park.
    struct Parking {
        std::function<void()> park;
        std::function<void()> wake;
    };

    // One open stream: its client's socket, what it was last sent, and the bytes still to go.
    struct Stream {
        Parking parking;
        int fd;
        uint64_t sentSeq;
        bool keepAliveDue;
        bool parked;
        bool gone; // its client left; it ends and holds no slot
        std::string pending;
        size_t pendingFrom;
    };

    // Starts the look-out thread, which looks at the controller when the processor tells a
    // change, when tell() is called, and once a second for what only the worker changes.
    explicit CameraEvents(ServedCamera& camera);
    ~CameraEvents();
    CameraEvents(const CameraEvents&) = delete;
    CameraEvents& operator=(const CameraEvents&) = delete;

    // A new stream on the client's socket fd, whose first event tells the present state; null
    // when the cap is reached (after ending the streams whose clients left) or the server stops.
    Stream* open(Parking parking, int fd);
    void close(Stream* stream);

    // Up to max bytes of the stream into to; 0 when it has nothing (it is parked until there
    // is), -1 when the server stops or its client left.
    ssize_t read(Stream* stream, char* to, size_t max);

    // A change the server made, such as a save, that shows nowhere else: an event follows even
    // when the state looks the same.
    void tell();
    // A comment line on every stream, so that proxies and browsers keep it open.
    void keepAlive();
    // Ends the parked streams whose clients have left, freeing their slots; touches no controller.
    void dropLeft();
    // Ends every stream; no new one opens.
    void stop();

private:
    struct State {
        int scheme;
        int mode;
        bool night; // the simulated scene's day/night state
        u32 rule;   // the scheme mode in force (scheme 0's), which tells why the worker switches
        std::vector<uint64_t> versions; // of the processor's held values, per channel
        bool operator!=(const State& other) const;
    };

    State sample() const;
    // Why the scheme, the mode or the day/night state went from m_state to state.
    std::string causeOf(const State& state, bool told) const;
    // The look-out thread: waits for a reason to look, looks, publishes what changed.
    void lookOut();
    void wakeLookOut(bool told);
    // With the lock held: a new event for every stream.
    void publish(const State& state);
    void wakeAll();
    void dropLeftLocked();
    size_t openCount() const;
    Json frameVersions() const;
    std::string eventText() const;

    ServedCamera& m_camera;
    std::mutex m_mutex;
    std::list<Stream> m_streams;
    State m_state;
    std::string m_strCause;
    uint64_t m_nSeq = 1;
    bool m_bStopped = false;

    // The look-out's reasons, under their own lock: the processor's observer sets one from any
    // thread, whatever lock that thread holds.
    std::mutex m_lookMutex;
    std::condition_variable m_lookWake;
    bool m_bPushed = false;
    bool m_bTold = false;
    bool m_bQuit = false;
    SimCamera::ChangeObserver m_observer;
    std::thread m_lookOut;
};
