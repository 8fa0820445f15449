// Strict readers of pair texts, id lists and numbers, and the writers of the two list forms.
#include "TextReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "KeyNames.h"
#include "ShownText.h"

namespace {

constexpr char kOpen = '(';
constexpr char kSeparator = ',';
constexpr char kClose = ')';
constexpr char kMinus = '-';
// Digits of the longest 32-bit number; more cannot fit.
constexpr size_t kMaxDigits = 10;
constexpr int64_t kDecimalBase = 10;

// Takes the key in 64 bits so that a number too wide for u32 is compared whole and not cut down to
// a key it isn't.
bool isTableKey(int64_t key)
{
    const std::vector<KeyRow>& rows = keyRows();
    return std::any_of(rows.begin(), rows.end(), [key](const KeyRow& row) { return row.key == key; });
}

std::string noKey(const std::string& key) { return "no key " + key + " in the key-command table"; }

// strtoll and strtod skip leading blanks; a number text is the number and nothing else.
bool startsLikeNumber(const std::string& text)
{
    return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+' ||
                             text[0] == '.');
}

// Reads a pair text from left to right; the first thing out of place is the problem.
class PairScanner {
public:
    // Keeps a reference, so the text must outlive the scanner; readPairText uses both within one
    // expression.
    explicit PairScanner(const std::string& text) : m_text(text) {}

    // The loop body runs before the end is tested, so at least one pair is required. On a problem,
    // the pairs read before it stay in the result: check problem before using them.
    PairText read()
    {
        PairText result;
        do {
            // Tested before each further pair, so exactly kMaxPairTextItems pairs pass, and
            // whatever follows them gets this message, well formed or not.
            if (result.pairs.size() == kMaxPairTextItems) {
                result.problem = "more than " + std::to_string(kMaxPairTextItems) + " pairs";
                return result;
            }
            int64_t key = 0;
            int64_t value = 0;
            // Each condition consumes its part of the text, so the order of the chain is the
            // grammar itself, and the first failure leaves m_nPos where expected() reports it.
            if (!take(kOpen))
                result.problem = expected("\"(\"");
            else if (!number(false, key))
                result.problem = expected("a key");
            else if (!isTableKey(key))
                result.problem = noKey(std::to_string(key));
            else if (!take(kSeparator))
                result.problem = expected("\",\"");
            else if (!number(true, value))
                result.problem = expected("a 32-bit value");
            else if (!take(kClose))
                result.problem = expected("\")\"");
            if (result.problem)
                return result;
            // Neither cast loses anything: number() has held both to 32 bits, and a key is read
            // without a sign.
            result.pairs.push_back(KeyVal{static_cast<u32>(key), static_cast<int32_t>(value)});
        } while (m_nPos < m_text.size());
        return result;
    }

private:
    bool take(char c)
    {
        if (m_nPos >= m_text.size() || m_text[m_nPos] != c)
            return false;
        ++m_nPos;
        return true;
    }

    // On failure the position goes back to where the number began, for the message.
    bool number(bool signedValue, int64_t& value)
    {
        const size_t begin = m_nPos;
        // For a key the minus is not taken, so "(-5,1)" is refused as a missing key at character
        // 2.
        const bool negative = signedValue && take(kMinus);
        const size_t start = m_nPos;
        // Steps over all the digits but adds up only the first ten, so value stays below 10^10 and
        // cannot overflow however long the run is. The caller must pass value as 0.
        for (; m_nPos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_nPos])); ++m_nPos) {
            if (m_nPos - start < kMaxDigits)
                value = value * kDecimalBase + (m_text[m_nPos] - '0');
        }
        const size_t digits = m_nPos - start;
        if (negative)
            value = -value;
        // The sign is applied in 64 bits first, so -2147483648 passes and 2147483648 does not.
        // Leading zeros count as digits: eleven digits fail even when the number is small.
        const bool fits = digits > 0 && digits <= kMaxDigits && value >= std::numeric_limits<int32_t>::min() &&
                          value <= std::numeric_limits<int32_t>::max();
        if (!fits)
            m_nPos = begin;
        return fits;
    }

    std::string expected(const std::string& what) const
    {
        // Characters count from 1: in "(34;60)" the comma is missed at index 3, reported as
        // character 4. A text that ends early gives the place just after its last character.
        return "not a pair text (KEY,VALUE)...: expected " + what + " at character " + std::to_string(m_nPos + 1) +
               " of " + quoted(m_text);
    }

    const std::string& m_text;
    size_t m_nPos = 0;
};

bool isDecimal(const std::string& text)
{
    // The length limit keeps std::stoll in readIdList from throwing for a number out of range.
    return !text.empty() && text.size() <= kMaxDigits &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

PairText readPairText(const std::string& text)
{
    if (text.empty())
        return PairText{{}, std::string("no pair text (KEY,VALUE)...")};
    return PairScanner(text).read();
}

IdList readIdList(ISensorController& sensor, const std::string& text)
{
    IdList list;
    std::vector<std::string> items;
    if (!sensor.parseSensorParameter(text, items)) {
        list.problem = "not an id list (KEY,...): " + quoted(text);
        return list;
    }
    if (items.size() > kMaxPairTextItems) {
        list.problem = "more than " + std::to_string(kMaxPairTextItems) + " ids";
        return list;
    }
    // Stops at the first bad item; the keys before it stay in the list beside the problem.
    for (const std::string& item : items) {
        if (!isDecimal(item)) {
            list.problem = "not a key number: " + quoted(item) + " in " + quoted(text);
            return list;
        }
        // Must come before the cast to u32: 4294967330 would be cut down to 34 there, but is
        // looked up here at full width.
        if (!isTableKey(std::stoll(item))) {
            list.problem = noKey(item);
            return list;
        }
        list.keys.push_back(static_cast<u32>(std::stoul(item)));
    }
    return list;
}

std::optional<std::string> idListProblem(ISensorController& sensor, const std::string& text)
{
    return readIdList(sensor, text).problem;
}

std::optional<std::string> keyProblem(u32 key)
{
    if (isTableKey(key))
        return std::nullopt;
    return noKey(std::to_string(key));
}

bool parseInt(const std::string& text, int32_t& value)
{
    if (!startsLikeNumber(text) || text[0] == '.')
        return false;
    // strtoll sets errno only on failure, so a value left by an earlier call would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, static_cast<int>(kDecimalBase));
    // The end pointer must reach the text's full size, which refuses "12a", a sign alone and a
    // text with a null character inside.
    if (errno != 0 || end != text.c_str() + text.size() || parsed < std::numeric_limits<int32_t>::min() ||
        parsed > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

std::optional<int32_t> numberIn(const std::string& text, int32_t low, int32_t high)
{
    int32_t value = 0;
    if (!parseInt(text, value) || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> readReal(const std::string& text)
{
    // strtod would also read hexadecimal texts.
    if (!startsLikeNumber(text) || text.find_first_of("xX") != std::string::npos)
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // "-inf" gets past the first-character test and strtod reads it without an error, so only
    // isfinite refuses it.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string writePairText(const std::vector<KeyVal>& pairs)
{
    std::string text;
    for (const KeyVal& pair : pairs)
        text += "(" + std::to_string(pair.key) + "," + std::to_string(pair.value) + ")";
    return text;
}

std::string writeIdList(const std::vector<u32>& keys)
{
    std::string text;
    // The empty text marks the first key: 34 and 2337 give "(34", then "(34,2337", and the return
    // adds the closing bracket.
    for (u32 key : keys)
        text += (text.empty() ? "(" : ",") + std::to_string(key);
    return text.empty() ? text : text + ")";
}
