// Key lookup by number or name over a copy of the library's key-command table.
#include "KeyNames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "TextReader.h"

namespace {

// Copies the library's key-command rows once and answers lookups by number or name from that copy.
// Both kinds of lookup scan from the front, so the first of several rows with the same key or name
// wins. findKey hands out pointers into the copy, which stay valid because the vector is const
// once built.
constexpr char kKeyPrefix[] = "KEY_";
// More rows than any table could hold means the count is not to be trusted.
constexpr u32 kMaxRows = 4096;

template <size_t N>
std::string boundedText(const char (&field)[N])
{
    // strnlen stops at N, so a name that fills its field without a terminator is still read within
    // bounds.
    return std::string(field, strnlen(field, N));
}

std::vector<KeyRow> copyRows()
{
    u32 count = 0;
    const keycmd* rows = sensorKeyCmdRows(&count);
    std::vector<KeyRow> copy;
    if (rows == nullptr)
        return copy;
    for (u32 i = 0; i < std::min(count, kMaxRows); ++i)
        copy.push_back({rows[i].key, rows[i].ia_cmd, boundedText(rows[i].key_name), boundedText(rows[i].func_name)});
    return copy;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool nameMatches(const std::string& rowName, const std::string& wanted)
{
    return rowName == wanted || rowName == kKeyPrefix + wanted;
}

} // namespace

const std::vector<KeyRow>& keyRows()
{
    // Filled on the first call and kept for the rest of the run, even when the library gave no
    // rows.
    static const std::vector<KeyRow> rows = copyRows();
    return rows;
}

const KeyRow* findKey(const std::string& word)
{
    int32_t number = 0;
    const bool byNumber = parseInt(word, number);
    const std::string name = upper(word);
    for (const KeyRow& row : keyRows()) {
        // A word that parses as a number is not tried as a name. Only the word is put in capitals;
        // the table's names are compared as they stand.
        if (byNumber ? row.key == static_cast<u32>(number) : nameMatches(row.name, name))
            return &row;
    }
    return nullptr;
}

std::string keyName(u32 key)
{
    const std::vector<KeyRow>& rows = keyRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [key](const KeyRow& r) { return r.key == key; });
    if (row == rows.end())
        return std::to_string(key);
    // rfind from position 0 tests the start only: "KEY_BRIGHTNESS" skips 4 characters and gives
    // "brightness".
    const size_t prefix = row->name.rfind(kKeyPrefix, 0) == 0 ? std::strlen(kKeyPrefix) : 0;
    return lower(row->name.substr(prefix));
}
