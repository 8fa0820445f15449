// Strict readers of pair texts and id lists.
#include "PairText.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "KeyNames.h"
#include "ShownText.h"

namespace {

// Reads pair texts and id lists strictly, and stops at the first thing out of place. PairScanner
// walks a pair text with a single position, while an id list is split by the controller and then
// checked item by item. Both accept only keys found in keyRows(). Items read before a problem stay
// in the result, so a caller must look at problem before using them.
constexpr char kOpen = '(';
constexpr char kSeparator = ',';
constexpr char kClose = ')';
constexpr char kMinus = '-';
// Digits of the longest 32-bit number; more cannot fit.
constexpr size_t kMaxDigits = 10;
constexpr int64_t kDecimalBase = 10;

// The key is compared in 64 bits, so a number too big for a u32 matches no row instead of wrapping
// round to a small key.
bool isTableKey(int64_t key)
{
    const std::vector<KeyRow>& rows = keyRows();
    return std::any_of(rows.begin(), rows.end(), [key](const KeyRow& row) { return row.key == key; });
}

std::string noKey(const std::string& key) { return "no key " + key + " in the key-command table"; }

// Reads a pair text from left to right; the first thing out of place is the problem.
class PairScanner {
public:
    explicit PairScanner(const std::string& text) : m_text(text) {}

    PairText read()
    {
        PairText result;
        // After a closing bracket the text must end or open another pair. With key 1 in the table,
        // "(1,60)x" reads one pair, then fails at character 7.
        do {
            // Checked before the next pair is read, so exactly 512 pairs pass and the start of a
            // 513th is the problem.
            if (result.pairs.size() == kMaxPairTextItems) {
                result.problem = "more than " + std::to_string(kMaxPairTextItems) + " pairs";
                return result;
            }
            int64_t key = 0;
            int64_t value = 0;
            // Each step runs only if the one before it succeeded, which leaves the position at the
            // offending character for the message.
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
            result.pairs.push_back(KeyVal{static_cast<u32>(key), static_cast<int32_t>(value)});
        } while (m_nPos < m_text.size());
        return result;
    }

private:
    // The position moves only on a match, so a failed try consumes nothing.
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
        // value must come in as 0, since digits are added onto it.
        const size_t begin = m_nPos;
        const bool negative = signedValue && take(kMinus);
        const size_t start = m_nPos;
        // Digits past the tenth are counted but not added, so value cannot overflow 64 bits; the
        // count alone then refuses the number.
        for (; m_nPos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_nPos])); ++m_nPos) {
            if (m_nPos - start < kMaxDigits)
                value = value * kDecimalBase + (m_text[m_nPos] - '0');
        }
        const size_t digits = m_nPos - start;
        // The sign is applied before the range check, so -2147483648 is accepted while 2147483648
        // is refused.
        if (negative)
            value = -value;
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

    // A reference, not a copy: the text must outlive the scanner, as it does in readPairText,
    // where the scanner lasts for one expression.
    const std::string& m_text;
    size_t m_nPos = 0;
};

bool isDecimal(const std::string& text)
{
    // The length limit keeps the later stoll from throwing, as ten digits reach 9999999999 at
    // most. Signs and blanks are refused too.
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
    for (const std::string& item : items) {
        if (!isDecimal(item)) {
            list.problem = "not a key number: " + quoted(item) + " in " + quoted(text);
            return list;
        }
        // Needs the isDecimal check above it, because stoll throws on a text without a number. A
        // key that passes here equals a table key, so the narrowing to u32 below loses nothing.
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
