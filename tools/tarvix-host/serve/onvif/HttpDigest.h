// HTTP digest authentication (RFC 7616 with MD5 and qop=auth, as curl --digest and browsers
// speak it) for what ONVIF serves beside SOAP: the snapshot. The camera hands out its own
// nonces, each valid for a while, and takes each nonce count once, so a captured request
// cannot be sent again.
#pragma once

#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace onvif {

// The fields of an "Authorization: Digest ..." header, by name; nothing when it is no digest.
std::optional<std::map<std::string, std::string>> digestFields(const std::string& header);

// Lower-case hexadecimal MD5 of the text.
std::string md5Hex(const std::string& text);

enum class DigestVerdict { Accepted, Refused, Stale };

class DigestNonces {
public:
    // A nonce lives this long; at most kMaxNonces are remembered, the oldest forgotten first.
    static constexpr std::time_t kLifetime = 300;
    static constexpr size_t kMaxNonces = 1024;

    // A new nonce, remembered until it expires.
    std::string issue(std::time_t now);
    // Whether the request's fields answer the challenge for method with the user's password
    // (nothing: no such user). A known nonce whose count does not rise is refused; an expired or
    // forgotten one is Stale, so the client asks again with a new nonce.
    DigestVerdict check(const std::map<std::string, std::string>& fields, const std::string& method,
                        const std::optional<std::string>& password, std::time_t now);

private:
    struct Nonce {
        std::time_t until;
        unsigned long lastCount; // the highest nonce count taken
    };

    // Drops the expired nonces, then the oldest until at most keep are left.
    void forget(std::time_t now, size_t keep);

    std::mutex m_mutex;
    std::map<std::string, Nonce> m_nonces;
    std::multimap<std::time_t, std::string> m_byTime;
};

// The challenge of a 401: realm, qop, nonce, algorithm (and stale when the nonce had expired).
std::string digestChallenge(const std::string& realm, const std::string& nonce, bool stale);

} // namespace onvif
