// Strict shapes of pair texts, id lists and numbers in request bodies and queries.
#include "RequestChecks.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "KeyNames.h"
#include "Numbers.h"

namespace {

// More than any page sends at once; keeps one request's hold on the controller short.
constexpr size_t kMaxItems = 512;
constexpr size_t kMaxShownChars = 80;
constexpr char kCutMark[] = "...";
constexpr char kOpen = '(';
constexpr char kSeparator = ',';
constexpr char kClose = ')';
constexpr char kMinus = '-';
// Digits of the longest 32-bit number; more cannot fit.
constexpr size_t kMaxDigits = 10;
constexpr int64_t kDecimalBase = 10;
constexpr unsigned char kDeleteByte = 0x7f;

// Scans the whole table on each call. The 64-bit parameter keeps a ten-digit id such as 4294967297
// from wrapping round to key 1 before it is compared.
bool isTableKey(int64_t key)
{
    const std::vector<KeyRow>& rows = keyRows();
    return std::any_of(rows.begin(), rows.end(), [key](const KeyRow& row) { return row.key == key; });
}

std::string quoted(const std::string& text) { return "\"" + printable(text) + "\""; }

// Reads a pair text from left to right; the first thing out of place is the problem.
class PairScanner {
public:
    explicit PairScanner(const std::string& text) : m_text(text) {}

    // Good for one call per scanner, since the position is never set back to the start.
    std::optional<std::string> problem()
    {
        size_t pairs = 0;
        // The body runs before the end is tested, so at least one pair is required. After each ")"
        // the text must end or open another pair: "(1,2) " fails on its trailing space, with "("
        // expected at character 6.
        do {
            // Counted before the pair is read: 512 pairs pass, and a 513th is refused whatever it
            // holds.
            if (++pairs > kMaxItems)
                return "more than " + std::to_string(kMaxItems) + " pairs";
            // number() adds digits to what it is given, so both must start at zero for each pair.
            int64_t key = 0;
            int64_t value = 0;
            if (!take(kOpen))
                return expected("\"(\"");
            // A key takes no sign: "(-1,0)" stops at character 2.
            if (!number(false, key))
                return expected("a key");
            if (!isTableKey(key))
                return "no key " + std::to_string(key) + " in the key-command table";
            if (!take(kSeparator))
                return expected("\",\"");
            if (!number(true, value))
                return expected("a 32-bit value");
            if (!take(kClose))
                return expected("\")\"");
        } while (m_nPos < m_text.size());
        return std::nullopt;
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
        const bool negative = signedValue && take(kMinus);
        const size_t start = m_nPos;
        // Digits past the tenth are stepped over but not added, so the sum stays at or below
        // 9999999999 and cannot overflow. The digit count then refuses the number, leading zeros
        // included: 00000000001 has eleven digits.
        for (; m_nPos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_nPos])); ++m_nPos) {
            if (m_nPos - start < kMaxDigits)
                value = value * kDecimalBase + (m_text[m_nPos] - '0');
        }
        const size_t digits = m_nPos - start;
        if (negative)
            value = -value;
        // Tested after the sign is applied, so -2147483648 fits while 2147483648 does not. A lone
        // "-" has no digits and fails.
        const bool fits = digits > 0 && digits <= kMaxDigits && value >= std::numeric_limits<int32_t>::min() &&
                          value <= std::numeric_limits<int32_t>::max();
        if (!fits)
            m_nPos = begin;
        return fits;
    }

    std::string expected(const std::string& what) const
    {
        return "not a pair text (KEY,VALUE)...: expected " + what + " at character " + std::to_string(m_nPos + 1) +
               " of " + quoted(m_text);
    }

    // Held by reference: the text must outlive the scanner.
    const std::string& m_text;
    size_t m_nPos = 0;
};

bool isDecimal(const std::string& text)
{
    return !text.empty() && text.size() <= kMaxDigits &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::optional<std::string> pairTextProblem(const std::string& text)
{
    if (text.empty())
        return std::string("no pair text (KEY,VALUE)... in the request");
    return PairScanner(text).problem();
}

std::optional<std::string> idListProblem(ISensorController& sensor, const std::string& text)
{
    std::vector<std::string> items;
    if (!sensor.parseSensorParameter(text, items))
        return "not an id list (KEY,...): " + quoted(text);
    if (items.size() > kMaxItems)
        return "more than " + std::to_string(kMaxItems) + " ids";
    for (const std::string& item : items) {
        if (!isDecimal(item))
            return "not a key number: " + quoted(item) + " in " + quoted(text);
        // isDecimal() has left one to ten digits here, so stoll can neither throw nor overflow.
        if (!isTableKey(std::stoll(item)))
            return "no key " + item + " in the key-command table";
    }
    return std::nullopt;
}

std::optional<int32_t> numberIn(const std::string& text, int32_t low, int32_t high)
{
    int32_t value = 0;
    if (!parseInt(text, value) || value < low || value > high)
        return std::nullopt;
    return value;
}

std::string printable(const std::string& text)
{
    // Cut first, so a text of 81 bytes comes out as 80 plus the mark, 83 in all.
    std::string shown = text.size() > kMaxShownChars ? text.substr(0, kMaxShownChars) + kCutMark : text;
    // Taking the byte as unsigned matters: as a signed char, a UTF-8 byte of 0x80 or more would be
    // negative, count as below the space and turn into '?'.
    std::replace_if(
        shown.begin(), shown.end(), [](unsigned char c) { return c < ' ' || c == kDeleteByte; }, '?');
    return shown;
}
