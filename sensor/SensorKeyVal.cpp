// Parameter text forms (the pair text) and the correction of dynamic parameters by the layer.
#define SNS_UNIT "SensorKeyVal.cpp"

#include "SensorKeyVal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "SensorDebug.h"

namespace {

constexpr char kPairFormat[] = "(%d,%d)";
// Room for "(-2147483648,-2147483648)" and its terminator.
constexpr size_t kPairTextSize = 32;
constexpr int kDecimalBase = 10;
constexpr INT64 kNoRecord = -1;

// Reads a pair piece the way sscanf(piece, "(%d,%d)", &k, &v) does, without its undefined
// overflow: a number outside the 32-bit range saturates to INT32_MIN or INT32_MAX.
class PairScanner {
public:
    explicit PairScanner(const std::string& piece) : m_strPiece(piece) {}

    // Stores what converts into k and v; the rest keeps its value.
    void scan(int32_t& k, int32_t& v)
    {
        if (literal('(') && number(k) && literal(','))
            number(v);
    }

private:
    char peek() const { return m_nPos < m_strPiece.size() ? m_strPiece[m_nPos] : '\0'; }

    bool literal(char c)
    {
        if (peek() != c)
            return false;
        ++m_nPos;
        return true;
    }

    // %d: blanks, an optional sign and at least one digit.
    bool number(int32_t& out)
    {
        while (std::isspace(static_cast<unsigned char>(peek())))
            ++m_nPos;
        const bool negative = peek() == '-';
        if (negative || peek() == '+')
            ++m_nPos;
        if (!std::isdigit(static_cast<unsigned char>(peek())))
            return false;
        // One past the 32-bit limit in magnitude, so INT32_MIN is reached exactly.
        const INT64 limit = static_cast<INT64>(INT32_MAX) + 1;
        INT64 magnitude = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            magnitude = std::min(limit, magnitude * kDecimalBase + (peek() - '0'));
            ++m_nPos;
        }
        out = static_cast<int32_t>(negative ? -magnitude : std::min<INT64>(magnitude, INT32_MAX));
        return true;
    }

    const std::string& m_strPiece;
    size_t m_nPos = 0;
};

// The piece from open through close: empty when close is just before open, the rest of the
// text when close lies further before it (close is searched from the read position, not
// from open, which is how a stray ")" before a pair reads as an empty pair).
std::string pairPiece(const std::string& text, size_t open, size_t close)
{
    if (close + 1 == open)
        return std::string();
    if (close < open)
        return text.substr(open);
    return text.substr(open, close - open + 1);
}

INT64 firstRecordOf(const KeyVal* records, u32 count, u32 key)
{
    for (u32 i = 0; i < count; ++i) {
        if (records[i].key == key)
            return i;
    }
    return kNoRecord;
}

} // namespace

int32_t sensorDecimal(const char* text)
{
    const long long parsed = std::strtoll(text, nullptr, kDecimalBase);
    return static_cast<int32_t>(std::clamp<long long>(parsed, INT32_MIN, INT32_MAX));
}

void keyval_st2str(std::string& out, KeyVal* arr, u32 n)
{
    if (arr == nullptr)
        return;
    char pair[kPairTextSize] = {0};
    for (u32 i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof(pair), kPairFormat, static_cast<int>(arr[i].key), arr[i].value);
        out += pair;
    }
}

void keyval_str2st(const std::string& text, KeyVal* out, u32* count, u32 capacity)
{
    if (count == nullptr)
        return;
    *count = 0;
    if (out == nullptr)
        return;
    // k and v carry over from pair to pair: a pair that lacks a number repeats the last one.
    int32_t k = 0;
    int32_t v = 0;
    size_t pos = 0;
    while (pos < text.size() && *count < capacity) {
        const size_t open = text.find('(', pos);
        if (open == std::string::npos || open + 1 == text.size())
            break;
        const size_t close = text.find(')', pos);
        if (close == std::string::npos)
            break;
        const std::string piece = pairPiece(text, open, close);
        pos = close + 1;
        PairScanner(piece).scan(k, v);
        out[*count] = KeyVal{static_cast<u32>(k), v};
        ++*count;
    }
}

int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 p_nKeyValSum)
{
    if (!SNS_CHECK_TEXT(p_pKeyval != nullptr, "NULL != p_pKeyval"))
        return SNS_SUCCESS;
    ia_dynamic_params_cmds_st dnaCmdList{};
    SNS_CHECK(SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET,
                                          (void*)(&dnaCmdList)));
    // The layer's count is not trusted beyond the room of its list.
    const u32 cmdCount = std::min<u32>(dnaCmdList.cmd_cnt, IA_DYNAMIC_CMDS_MAX);
    for (u32 i = 0; i < cmdCount; ++i) {
        const INT64 index = firstRecordOf(p_pKeyval, p_nKeyValSum, dnaCmdList.cmd_list[i]);
        if (!SNS_CHECK(-1 != index))
            continue;
        SNS_DBG("before correct: (%d,%d)\n", static_cast<int>(p_pKeyval[index].key), p_pKeyval[index].value);
        SNS_CHECK(SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, (ia_cmd_e)p_pKeyval[index].key, IA_CMD_OPT_CORRECT_PARAM,
                                              &p_pKeyval[index].value));
        SNS_PRINT("after correct: (%d,%d)\n", static_cast<int>(p_pKeyval[index].key), p_pKeyval[index].value);
    }
    return SNS_SUCCESS;
}
