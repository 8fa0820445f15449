// The UsernameToken check, on OpenSSL's SHA-1 and Base64.
#include "TokenCheck.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <vector>

#include "OnvifNames.h"
#include "XsdDateTime.h"

namespace onvif {

namespace {

// A nonce is at least 16 bytes by the profile's advice; longer than this is no nonce.
constexpr size_t kMaxNonceText = 256;
// Base64 turns each 3 bytes into 4 characters; both buffer sizes below are computed from this
// pair.
constexpr size_t kBase64Group = 4;
constexpr size_t kBytesPerGroup = 3;

// Refuses empty text, text over 256 characters and lengths that are not a multiple of 4, so the
// padding test below can look at the last two characters. A 16-byte nonce comes as 24 characters:
// the buffer holds 18 bytes, EVP_DecodeBlock reports 18, and the "==" takes off 2.
std::optional<std::string> base64Decoded(const std::string& text)
{
    if (text.empty() || text.size() > kMaxNonceText || text.size() % kBase64Group != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes(text.size() / kBase64Group * kBytesPerGroup);
    const int decoded = EVP_DecodeBlock(
        bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (decoded < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    const size_t padding = text.compare(text.size() - 2, 2, "==") == 0 ? 2 : text.back() == '=' ? 1 : 0;
    return std::string(bytes.begin(), bytes.begin() + (static_cast<size_t>(decoded) - padding));
}

std::string base64(const unsigned char* bytes, size_t size)
{
    // Rounds up to whole groups and adds one byte for the terminating zero EVP_EncodeBlock writes.
    // A 20-byte hash needs 7 groups, so 28 characters and a buffer of 29; the returned count
    // leaves the zero out.
    std::vector<unsigned char> text((size + kBytesPerGroup - 1) / kBytesPerGroup * kBase64Group + 1);
    const int written = EVP_EncodeBlock(text.data(), bytes, static_cast<int>(size));
    return std::string(text.begin(), text.begin() + written);
}

bool sameText(const std::string& a, const std::string& b)
{
    // CRYPTO_memcmp takes the same time wherever the first difference lies. It reads the same
    // number of bytes from both sides, so the sizes must be compared first.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Does not check the text's length: the caller must make sure that at + count lies within it. The
// -1 for a non-digit is below every low bound in kTimeFields, so one range check covers both
// failures.
int digits(const std::string& text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

struct TimeField {
    size_t at;
    size_t count;
    char after; // the separator that follows
    int low;
    int high;
};

// YYYY-MM-DDTHH:MM:SS; the seconds' separator is checked by the caller (fraction or Z).
const TimeField kTimeFields[] = {
    {0, 4, '-', 1970, 9999},
    {5, 2, '-', 1, 12},
    {8, 2, 'T', 1, 31},
    {11, 2, ':', 0, 23},
    {14, 2, ':', 0, 59},
    {17, 2, '\0', 0, 60},
};
// One past the seconds, which start at 17 and take 2 characters; "Z" or the fraction's point
// stands here.
constexpr size_t kSecondsEnd = 19;

} // namespace

const char* verdictText(TokenVerdict verdict)
{
    switch (verdict) {
    case TokenVerdict::Accepted:
        return "accepted";
    case TokenVerdict::NoToken:
        return "the request has no WS-Security UsernameToken";
    case TokenVerdict::NotDigest:
        return "the UsernameToken must carry a PasswordDigest with a nonce and a created time";
    // Both verdicts share one text, so the reason given does not tell whether the user name
    // exists.
    case TokenVerdict::UnknownUser:
    case TokenVerdict::BadDigest:
        return "the user name or the password digest is wrong";
    case TokenVerdict::Stale:
        return "the token's created time is not within 5 minutes of the camera's clock";
    case TokenVerdict::Replayed:
        return "the token's nonce was used before";
    case TokenVerdict::Crowded:
        return "too many tokens within 5 minutes; try again later";
    }
    return "refused";
}

std::optional<std::time_t> parseUtcTime(const std::string& text)
{
    // The fixed fields and the closing "Z" need at least 20 characters. This check also keeps
    // every offset of kTimeFields inside the text, which digits() relies on.
    if (text.size() < kSecondsEnd + 1 || text.back() != 'Z')
        return std::nullopt;
    int value[std::size(kTimeFields)];
    for (size_t i = 0; i < std::size(kTimeFields); ++i) {
        const TimeField& field = kTimeFields[i];
        value[i] = digits(text, field.at, field.count);
        if (value[i] < field.low || value[i] > field.high)
            return std::nullopt;
        if (field.after != '\0' && text[field.at + field.count] != field.after)
            return std::nullopt;
    }
    // Either "Z" right after the seconds or a fraction of digits before it.
    if (text.size() > kSecondsEnd + 1) {
        // The last condition catches ".Z": digits() over no characters gives 0 and would pass as a
        // fraction.
        if (text[kSecondsEnd] != '.' || digits(text, kSecondsEnd + 1, text.size() - kSecondsEnd - 2) < 0 ||
            text.size() == kSecondsEnd + 2)
            return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0. timegm reads the fields as UTC, whatever
    // the process's time zone.
    std::tm parts {};
    parts.tm_year = value[0] - 1900;
    parts.tm_mon = value[1] - 1;
    parts.tm_mday = value[2];
    parts.tm_hour = value[3];
    parts.tm_min = value[4];
    parts.tm_sec = value[5];
    return timegm(&parts);
}

namespace {

// Takes the decoded nonce but the created time exactly as written, since the client hashed that
// text. The nonce may contain zero bytes, so the length is passed explicitly.
std::string digestOf(const std::string& nonceBytes, const std::string& created, const std::string& password)
{
    const std::string input = nonceBytes + created + password;
    unsigned char hash[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), hash);
    return base64(hash, sizeof(hash));
}

} // namespace

std::optional<std::string> passwordDigest(
    const std::string& nonce, const std::string& created, const std::string& password)
{
    const std::optional<std::string> nonceBytes = base64Decoded(nonce);
    if (!nonceBytes)
        return std::nullopt;
    return digestOf(*nonceBytes, created, password);
}

// The checks run from the token's form over user and digest to time and nonce, and the first
// failure decides the verdict.
TokenVerdict TokenCheck::check(
    const std::optional<UsernameToken>& token, const std::optional<std::string>& password, std::time_t now)
{
    if (!token)
        return TokenVerdict::NoToken;
    if (token->passwordType != kPasswordDigest || token->nonce.empty() || token->created.empty())
        return TokenVerdict::NotDigest;
    if (!password)
        return TokenVerdict::UnknownUser;
    // The digest covers the created text, so the time checked next is the one the password holder
    // signed.
    const std::optional<std::string> nonceBytes = base64Decoded(token->nonce);
    if (!nonceBytes || !sameText(digestOf(*nonceBytes, token->created, *password), token->password))
        return TokenVerdict::BadDigest;
    // A created time that cannot be read counts as stale too. With now at 1000, times from 700 to
    // 1300 pass, both ends included.
    const std::optional<std::time_t> created = readXsdDateTime(token->created);
    if (!created || *created < now - kWindowSeconds || *created > now + kWindowSeconds)
        return TokenVerdict::Stale;
    // The checks above touch no shared state, so only the nonce step needs the lock. A token
    // refused earlier never gets here and so does not use up its nonce.
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Past the window's end the token is stale anyway.
    switch (m_nonces.take(token->username, *nonceBytes, *created + kWindowSeconds, now)) {
    case NonceVerdict::Replayed:
        return TokenVerdict::Replayed;
    case NonceVerdict::Crowded:
        return TokenVerdict::Crowded;
    case NonceVerdict::Taken:
        break;
    }
    return TokenVerdict::Accepted;
}

} // namespace onvif
