// Deadlines of a connection's request, which the HTTP library's idle timeout lacks: a client
// sending a byte every second keeps a connection alive for ever without them.
#pragma once

#include <chrono>
#include <list>
#include <mutex>

class ConnectionDeadlines {
public:
    using Clock = std::chrono::steady_clock;

    // What a connection is doing; Waiting covers the request line and headers, and every phase
    // but Answering has a deadline.
    enum class Phase { Waiting, Body, Answering };

    struct Entry {
        int fd;
        Phase phase;
        Clock::time_point since;
        // When its last answer was handed to the library: its place in the idle order.
        Clock::time_point answeredAt;
        bool served; // a request was answered on it before
        bool shut;
    };

    // idle: the library's idle timeout, which bounds the wait for a kept-alive connection's next request.
    explicit ConnectionDeadlines(std::chrono::seconds idle);

    Entry* opened(int fd);
    void closed(Entry* entry);
    void enter(Entry* entry, Phase phase);
    // The answer is handed to the library: Answering.
    void answering(Entry* entry);
    // After the answer: waiting for the next request.
    void answered(Entry* entry);
    // Shuts the sockets of overdue connections down; the library then closes them. The number shut.
    size_t shutOverdue();
    // While more than kept connections are open, shuts the one idle longest between two requests
    // of a kept-alive connection down: a table full of idle connections keeps no client out.
    // Idle longest is by when the last answer was handed to the library (its sending counts as
    // idle), not by when its completion was noted: a worker thread notes that only after the last
    // byte is out, and when that thread runs late, the client has read the answer and used
    // another connection, served by the other thread, by then.
    // The number shut.
    size_t shutIdleBeyond(size_t kept);

private:
    Clock::duration limitOf(const Entry& entry) const;

    const std::chrono::seconds m_idle;
    std::mutex m_mutex;
    std::list<Entry> m_entries;
};
