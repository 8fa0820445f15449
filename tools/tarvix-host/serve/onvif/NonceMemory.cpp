// The nonce memory: a map by bytes for the lookup, one by time for the expiry.
#include "NonceMemory.h"

namespace onvif {

// Remembers nonce bytes until a given time, so that taking the same bytes again is told apart.
// Three maps change together: the nonces, their expiry order and a count per user. A take adds to
// all of them, and expiry, run at the start of each take, removes from all.
void NonceMemory::forget(std::time_t now)
{
    // Strictly less: with now 100, an entry until 99 goes and one until 100 stays.
    while (!m_byTime.empty() && m_byTime.begin()->first < now) {
        const Nonces::iterator nonce = m_byTime.begin()->second;
        // The user's name lives in the nonce's entry, so the count is lowered before that entry is
        // erased.
        if (const auto user = m_perUser.find(nonce->second); user != m_perUser.end() && --user->second == 0)
            m_perUser.erase(user);
        m_nonces.erase(nonce);
        m_byTime.erase(m_byTime.begin());
    }
}

NonceVerdict NonceMemory::take(const std::string& user, const std::string& bytes, std::time_t until, std::time_t now)
{
    forget(now);
    if (m_nonces.count(bytes) != 0)
        return NonceVerdict::Replayed;
    const auto held = m_perUser.find(user);
    if (m_nonces.size() >= m_nTotal || (held != m_perUser.end() && held->second >= m_nPerUser))
        return NonceVerdict::Crowded;
    const Nonces::iterator nonce = m_nonces.emplace(bytes, user).first;
    m_byTime.emplace(until, nonce);
    ++m_perUser[user];
    return NonceVerdict::Taken;
}

} // namespace onvif
