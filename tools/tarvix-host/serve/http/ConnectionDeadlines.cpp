// Per-phase deadlines: a new connection has a while for its request line and headers, a body a
// while once the headers are in; a kept-alive connection waits as long as the idle timeout and
// then has the same while for its headers.
#include "ConnectionDeadlines.h"

#include <sys/socket.h>

namespace {

// Any browser or tool sends a request's head and a 64 KiB body far faster on any link a camera
// is managed over.
constexpr std::chrono::seconds kHeadersDeadline(10);
constexpr std::chrono::seconds kBodyDeadline(10);

} // namespace

ConnectionDeadlines::ConnectionDeadlines(std::chrono::seconds idle) : m_idle(idle) {}

ConnectionDeadlines::Entry* ConnectionDeadlines::opened(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Clock::time_point now = Clock::now();
    m_entries.push_back(Entry{fd, Phase::Waiting, now, now, false, false});
    return &m_entries.back();
}

void ConnectionDeadlines::closed(Entry* entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.remove_if([entry](const Entry& each) { return &each == entry; });
}

void ConnectionDeadlines::enter(Entry* entry, Phase phase)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    entry->phase = phase;
    entry->since = Clock::now();
}

void ConnectionDeadlines::answering(Entry* entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    entry->phase = Phase::Answering;
    entry->since = Clock::now();
    entry->answeredAt = entry->since;
}

void ConnectionDeadlines::answered(Entry* entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    entry->phase = Phase::Waiting;
    entry->since = Clock::now();
    entry->served = true;
}

ConnectionDeadlines::Clock::duration ConnectionDeadlines::limitOf(const Entry& entry) const
{
    switch (entry.phase) {
    case Phase::Waiting:
        return entry.served ? m_idle + kHeadersDeadline : Clock::duration(kHeadersDeadline);
    case Phase::Body:
        return kBodyDeadline;
    case Phase::Answering:
        break;
    }
    return Clock::duration::max();
}

size_t ConnectionDeadlines::shutOverdue()
{
    const Clock::time_point now = Clock::now();
    size_t shut = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Entry& entry : m_entries) {
        if (entry.shut || entry.phase == Phase::Answering || now - entry.since <= limitOf(entry))
            continue;
        // The descriptor stays the library's to close; this only ends its traffic.
        ::shutdown(entry.fd, SHUT_RDWR);
        entry.shut = true;
        ++shut;
    }
    return shut;
}

size_t ConnectionDeadlines::shutIdleBeyond(size_t kept)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t open = 0;
    for (const Entry& entry : m_entries)
        open += entry.shut ? 0 : 1;
    size_t shut = 0;
    for (; open > kept; --open, ++shut) {
        Entry* idlest = nullptr;
        for (Entry& entry : m_entries) {
            const bool idle = !entry.shut && entry.served && entry.phase == Phase::Waiting;
            if (idle && (idlest == nullptr || entry.answeredAt < idlest->answeredAt))
                idlest = &entry;
        }
        if (idlest == nullptr)
            break;
        ::shutdown(idlest->fd, SHUT_RDWR);
        idlest->shut = true;
    }
    return shut;
}
