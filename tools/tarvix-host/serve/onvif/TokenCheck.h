// WS-Security UsernameToken with PasswordDigest: Base64(SHA-1(nonce + created + password)), the
// created time within a window of the server's clock, and each nonce taken once.
#pragma once

#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "SoapRequest.h"

namespace onvif {

enum class TokenVerdict { Accepted, NoToken, NotDigest, UnknownUser, BadDigest, Stale, Replayed, Crowded };

// Why the verdict refuses, for the fault's reason; nothing of the token itself.
const char* verdictText(TokenVerdict verdict);

class TokenCheck {
public:
    // How far the token's created time may lie from now, either way.
    static constexpr std::time_t kWindowSeconds = 5 * 60;

    // password: the user's as the users file holds it; nothing when there is no such user.
    // An accepted nonce is remembered until it falls out of the window.
    TokenVerdict check(
        const std::optional<UsernameToken>& token, const std::optional<std::string>& password, std::time_t now);

private:
    void forgetExpired(std::time_t now);

    // The nonces taken within the window, with their created times; bounded by what accepted
    // tokens can fill in one window.
    static constexpr size_t kMaxNonces = 100000;
    std::mutex m_mutex;
    std::map<std::string, std::time_t> m_nonces;
    // The same nonces by created time, oldest first: expiry looks only at those that fall out,
    // not at every nonce of the window on every request.
    std::multimap<std::time_t, std::map<std::string, std::time_t>::const_iterator> m_byCreated;
};

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z" as seconds since the epoch; nothing otherwise.
std::optional<std::time_t> parseUtcTime(const std::string& text);

// Base64(SHA-1(nonce bytes + created + password)) with the nonce given in Base64; nothing when
// the nonce is not Base64.
std::optional<std::string> passwordDigest(
    const std::string& nonce, const std::string& created, const std::string& password);

} // namespace onvif
