// The held answers, few enough to be looked through on every turn of the responder's loop.
#include "DelayedReplies.h"

#include <algorithm>

namespace onvif {

DelayedReplies::DelayedReplies() : m_random(std::random_device {}()) {}

bool DelayedReplies::hold(std::string message, const sockaddr_storage& to, socklen_t size, Clock::time_point now)
{
    if (m_held.size() >= kMaxHeld)
        return false;
    std::uniform_int_distribution<long> delay(0, std::chrono::milliseconds(kMaxDelay).count());
    m_held.push_back(Held {now + std::chrono::milliseconds(delay(m_random)), std::move(message), to, size});
    return true;
}

int DelayedReplies::timeoutMs(Clock::time_point now) const
{
    if (m_held.empty())
        return -1;
    const auto first = std::min_element(
        m_held.begin(), m_held.end(), [](const Held& a, const Held& b) { return a.due < b.due; });
    if (first->due <= now)
        return 0;
    // Rounded up, so the loop does not wake just before the answer is due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(first->due - now).count());
}

std::vector<DelayedReplies::Held> DelayedReplies::takeDue(Clock::time_point now)
{
    const auto notDue = std::stable_partition(m_held.begin(), m_held.end(), [now](const Held& held) { return held.due <= now; });
    std::vector<Held> due(std::make_move_iterator(m_held.begin()), std::make_move_iterator(notDue));
    m_held.erase(m_held.begin(), notDue);
    std::stable_sort(due.begin(), due.end(), [](const Held& a, const Held& b) { return a.due < b.due; });
    return due;
}

std::vector<DelayedReplies::Held> DelayedReplies::takeAll()
{
    std::vector<Held> all = std::move(m_held);
    m_held.clear();
    return all;
}

} // namespace onvif
