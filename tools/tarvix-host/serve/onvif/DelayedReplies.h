// Answers to the discovery group's requests, each held back a random while of at most kMaxDelay
// (WS-Discovery's APP_MAX_DELAY), so that the cameras of a link do not all answer a recorder's
// Probe in the same instant. Bounded: a flood of Probes holds no more than kMaxHeld answers.
#pragma once

#include <chrono>
#include <random>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace onvif {

class DelayedReplies {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kMaxDelay = std::chrono::milliseconds(500);
    static constexpr size_t kMaxHeld = 16;

    struct Held {
        Clock::time_point due;
        std::string message;
        sockaddr_storage to;
        socklen_t size;
    };

    DelayedReplies();

    // False (the answer dropped: the recorder probes again) when kMaxHeld are held.
    bool hold(std::string message, const sockaddr_storage& to, socklen_t size, Clock::time_point now);
    // poll's timeout until the next answer is due: -1 with none held.
    int timeoutMs(Clock::time_point now) const;
    // The answers due at now, in the order they fell due; taken out.
    std::vector<Held> takeDue(Clock::time_point now);
    // Every answer held, due or not; taken out.
    std::vector<Held> takeAll();

private:
    std::vector<Held> m_held;
    std::mt19937 m_random;
};

} // namespace onvif
