// The ONVIF events' source and pull points: a look-out thread, woken by the processor's pushes
// and once a worker cycle (the worker switches schemes, and the scene turns, without one),
// samples the scene's day/night state, the IR-cut filter mode and the scheme, and queues
// property messages on every pull point, which a PullMessages waits for. Pull points are bounded
// in number and in what each holds, and expire. A waiting PullMessages holds no thread: it leaves
// a wake call, made once its pull point has a message, ends, or its wait is over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Routes.h"
#include "SimCamera.h"

namespace onvif {

struct EventMessage {
    const char* topic; // a row of eventTopics()
    std::time_t utcTime;
    bool initialized; // the state when the pull point was made; otherwise a change
    std::string value;
};

struct EventTopic {
    const char* name; // the topic's element below tns1:VideoSource, in the tx namespace
    const char* dataName;
    const char* dataType; // xs: type of the data item
};

const std::vector<EventTopic>& eventTopics();

class EventHub {
public:
    static constexpr size_t kMaxPullPoints = 16;
    static constexpr size_t kMaxQueued = 64; // per pull point; the oldest go first
    static constexpr std::time_t kMaxLifetime = 60 * 60;
    static constexpr std::time_t kDefaultLifetime = 60;
    using Clock = std::chrono::steady_clock;

    explicit EventHub(ServedCamera& camera);
    ~EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // A new pull point living until terminates (bounded by kMaxLifetime from now), taking the
    // topics chosen (by row of eventTopics()), its first messages their present state; nothing
    // when kMaxPullPoints live.
    std::optional<uint64_t> create(std::time_t now, std::time_t terminates, const std::vector<bool>& topics);

    // Up to limit messages, taken from the pull point's queue; nothing for no such pull point.
    std::optional<std::vector<EventMessage>> pull(uint64_t id, size_t limit);
    // Calls wake once (from any thread, never from within this call) when the pull point holds
    // a message, ends, until passes, or the hub stops. One wait per pull point, so at most
    // kMaxPullPoints: an earlier one there is woken now. False, and wake never called, when
    // there is no need to wait (a message is there, no such pull point, the hub stops).
    bool await(uint64_t id, Clock::time_point until, std::function<void()> wake);
    // Wakes every wait; none begins after.
    void stop();
    // The new termination time; nothing for no such pull point.
    std::optional<std::time_t> renew(uint64_t id, std::time_t now, std::time_t terminates);
    bool remove(uint64_t id);
    std::optional<std::time_t> terminationOf(uint64_t id);

private:
    struct State {
        int scheme = -1;
        bool night = false;
        std::string irCut;
    };
    struct PullPoint {
        std::time_t terminates;
        std::vector<bool> topics; // by row of eventTopics()
        std::deque<EventMessage> queue;

        // Queues the message when its topic is chosen, the oldest going beyond kMaxQueued.
        void offer(const EventMessage& message);
    };

    struct Waiter {
        uint64_t id;
        Clock::time_point until;
        std::function<void()> wake;
    };

    State sample() const;
    // Wakes (and forgets) the waits for which due is true.
    void wakeLocked(const std::function<bool(const Waiter&)>& due);
    // Wakes the waits whose pull point has a message or is gone.
    void wakeReadyLocked();
    // The waits' timer: wakes each at its until.
    void timeWaits();
    std::vector<EventMessage> messagesOf(const State& state, const State* before, std::time_t now) const;
    void lookOut();
    void expireLocked(std::time_t now);

    ServedCamera& m_camera;
    std::mutex m_mutex;
    std::map<uint64_t, PullPoint> m_points;
    uint64_t m_nNextId = 1;
    std::list<Waiter> m_waiters; // at most one per pull point
    std::condition_variable m_timerWake;
    State m_state;
    bool m_bStop = false;
    std::thread m_timer;

    std::mutex m_lookMutex;
    std::condition_variable m_lookWake;
    bool m_bPushed = false;
    bool m_bQuit = false;
    SimCamera::ChangeObserver m_observer;
    std::thread m_lookOut;
};

} // namespace onvif
