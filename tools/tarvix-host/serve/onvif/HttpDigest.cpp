// The digest's parts: the header's fields, the hashes, and the camera's nonces with their counts.
#include "HttpDigest.h"

#include <cctype>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace onvif {

namespace {

constexpr char kScheme[] = "Digest";
constexpr size_t kNonceBytes = 16;
constexpr char kQop[] = "auth";
constexpr char kAlgorithm[] = "MD5";
// The nonce count is 8 hexadecimal digits.
constexpr size_t kCountDigits = 8;
constexpr int kHex = 16;
// The fields a response is made of, without which it is refused.
const char* const kNeeded[] = {"username", "realm", "nonce", "uri", "response", "qop", "nc", "cnonce"};

// Each byte becomes two digits, high half first, so 0x3f gives "3f". The digits are lower case,
// and check() relies on that when it lowers the client's response before comparing.
std::string hexOf(const unsigned char* bytes, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xf];
    }
    return text;
}

// Commas count as blanks, so one call passes over the separator between fields, and repeated or
// trailing commas end the loop in digestFields() cleanly.
void skipBlanks(const std::string& text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == ','))
        ++at;
}

// A quoted string (backslash escapes one byte) or a token up to the next comma.
std::optional<std::string> fieldValue(const std::string& text, size_t& at)
{
    std::string value;
    if (at < text.size() && text[at] == '"') {
        // Starts after the opening quote and stops on the closing one. An escaped quote is taken
        // as content, so "a\"b" reads as a"b.
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] == '\\' && at + 1 < text.size())
                ++at;
            value += text[at];
        }
        if (at >= text.size())
            return std::nullopt;
        ++at;
        return value;
    }
    // The token may be empty: "nc=," gives an empty value, not a failure.
    while (at < text.size() && text[at] != ',' && text[at] != ' ' && text[at] != '\t')
        value += text[at++];
    return value;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Length and digits are checked before std::stoul, which would otherwise take a sign or leading
// blanks, or throw. Eight digits reach at most ffffffff, which fits 32 bits; "0000000a" gives 10.
std::optional<unsigned long> nonceCount(const std::string& text)
{
    if (text.size() != kCountDigits || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return std::stoul(text, nullptr, kHex);
}

bool sameText(const std::string& a, const std::string& b)
{
    // The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both. Its
    // running time does not depend on where the texts differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::optional<std::map<std::string, std::string>> digestFields(const std::string& header)
{
    const size_t schemeEnd = sizeof(kScheme) - 1;
    if (header.size() <= schemeEnd || lower(header.substr(0, schemeEnd)) != lower(kScheme) || header[schemeEnd] != ' ')
        return std::nullopt;
    std::map<std::string, std::string> fields;
    size_t at = schemeEnd;
    for (skipBlanks(header, at); at < header.size(); skipBlanks(header, at)) {
        const size_t equals = header.find('=', at);
        if (equals == std::string::npos)
            return std::nullopt;
        // Names are lowered so that lookups such as "nonce" work however the client wrote them.
        const std::string name = lower(header.substr(at, equals - at));
        at = equals + 1;
        const std::optional<std::string> value = fieldValue(header, at);
        // emplace reports false for a name already present, so a repeated field rejects the whole
        // header.
        if (!value || !fields.emplace(name, *value).second)
            return std::nullopt;
    }
    return fields;
}

std::string md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1)
        return std::string();
    return hexOf(digest, size);
}

// The caller must hold m_mutex. m_byTime is sorted by expiry, so its first entry is always the
// next to go; a nonce expiring exactly at now is kept.
void DigestNonces::forget(std::time_t now, size_t keep)
{
    while (!m_byTime.empty() && (m_byTime.begin()->first < now || m_nonces.size() > keep)) {
        // The nonce text lives in the m_byTime entry, so that entry is erased second.
        m_nonces.erase(m_byTime.begin()->second);
        m_byTime.erase(m_byTime.begin());
    }
}

std::string DigestNonces::issue(std::time_t now)
{
    unsigned char bytes[kNonceBytes];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        return std::string();
    const std::string nonce = hexOf(bytes, sizeof(bytes));
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Leaves room for the nonce added below: 1024 remembered become 1023, then 1024 again.
    forget(now, kMaxNonces - 1);
    // The last count starts at 0, so the first accepted count is at least 1.
    m_nonces[nonce] = Nonce{now + kLifetime, 0};
    m_byTime.emplace(now + kLifetime, nonce);
    return nonce;
}

DigestVerdict DigestNonces::check(const std::map<std::string, std::string>& fields, const std::string& method,
                                  const std::optional<std::string>& password, std::time_t now)
{
    // Once every name is present, the at() calls below cannot throw.
    for (const char* name : kNeeded) {
        if (fields.count(name) == 0)
            return DigestVerdict::Refused;
    }
    const auto algorithm = fields.find("algorithm");
    if (fields.at("qop") != kQop || (algorithm != fields.end() && algorithm->second != kAlgorithm))
        return DigestVerdict::Refused;
    const std::optional<unsigned long> count = nonceCount(fields.at("nc"));
    if (!count || !password)
        return DigestVerdict::Refused;
    const std::string ha1 = md5Hex(fields.at("username") + ":" + fields.at("realm") + ":" + *password);
    const std::string ha2 = md5Hex(method + ":" + fields.at("uri"));
    // nc is hashed as the text received, leading zeros included, since the client hashed those
    // same characters.
    const std::string expected = md5Hex(ha1 + ":" + fields.at("nonce") + ":" + fields.at("nc") + ":" +
                                        fields.at("cnonce") + ":" + kQop + ":" + ha2);
    // This comes before the nonce lookup, so Stale is only returned for a response that matches
    // the password.
    if (!sameText(expected, lower(fields.at("response"))))
        return DigestVerdict::Refused;
    // One lock spans the lookup and the count update, so two requests with the same count cannot
    // both be accepted.
    const std::lock_guard<std::mutex> lock(m_mutex);
    forget(now, kMaxNonces);
    const auto nonce = m_nonces.find(fields.at("nonce"));
    if (nonce == m_nonces.end())
        return DigestVerdict::Stale;
    // Counts may skip but not fall back: after 5, 7 is accepted and then 6 is refused.
    if (*count <= nonce->second.lastCount)
        return DigestVerdict::Refused;
    nonce->second.lastCount = *count;
    return DigestVerdict::Accepted;
}

std::string digestChallenge(const std::string& realm, const std::string& nonce, bool stale)
{
    return std::string(kScheme) + " realm=\"" + realm + "\", qop=\"" + kQop + "\", nonce=\"" + nonce +
           "\", algorithm=" + kAlgorithm + (stale ? ", stale=true" : "");
}

} // namespace onvif
