// The nonces of accepted tokens, remembered by their bytes until their token could no longer be
// accepted, so that no token is taken twice, however its nonce is spelt in Base64.
#pragma once

#include <ctime>
#include <map>
#include <string>

namespace onvif {

enum class NonceVerdict { Taken, Replayed, Crowded };

class NonceMemory {
public:
    // perUser: the nonces one user may have remembered at once; total: all users together.
    NonceMemory(size_t perUser, size_t total) : m_nPerUser(perUser), m_nTotal(total) {}

    // Forgets the nonces whose time has passed now, oldest first, then takes bytes for user
    // until until (when it was not taken before and the bounds leave room).
    NonceVerdict take(const std::string& user, const std::string& bytes, std::time_t until, std::time_t now);
    size_t size() const { return m_nonces.size(); }

private:
    // Each nonce's bytes with the user who took it.
    using Nonces = std::map<std::string, std::string>;

    void forget(std::time_t now);

    const size_t m_nPerUser;
    const size_t m_nTotal;
    Nonces m_nonces;
    // By the time each nonce may be forgotten: expiry looks only at the front, never sweeps.
    std::multimap<std::time_t, Nonces::iterator> m_byTime;
    std::map<std::string, size_t> m_perUser;
};

} // namespace onvif
