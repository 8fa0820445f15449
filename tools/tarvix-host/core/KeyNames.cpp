// Key lookup by number or name over a copy of the library's key-command table.
#include "KeyNames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ShownText.h"
#include "TextReader.h"

namespace {

constexpr char kKeyPrefix[] = "KEY_";
// More rows than any table could hold means the count is not to be trusted.
constexpr u32 kMaxRows = 4096;
// A word this many edits from a name is taken for a typing slip of it; one edit per this many
// letters, so that short words are not matched to anything.
constexpr size_t kMaxSlips = 3;
constexpr size_t kLettersPerSlip = 4;

struct KeyAlias {
    const char* name; // the library's name without "KEY_", in lower case
    const char* alias;
};

// Readable names beside the library's abbreviations; one alias a key.
constexpr KeyAlias kAliases[] = {
    {"scheme_mode", "scheme_schedule"},
    {"scheme_start_hour", "schedule_start_hour"},
    {"scheme_start_min", "schedule_start_minute"},
    {"scheme_end_hour", "schedule_end_hour"},
    {"scheme_end_min", "schedule_end_minute"},
    {"anti_shake_strg", "anti_shake_strength"},
    {"deflg_switch", "defog"},
    {"deflg_strg", "defog_strength"},
    {"in_out_side", "scene"},
    {"dn_mode", "day_night_mode"},
    {"delay", "day_night_delay"},
    {"dtn_thr", "day_to_night_threshold"},
    {"ntd_thr", "night_to_day_threshold"},
    {"dtn_h", "day_to_night_hour"},
    {"dtn_m", "day_to_night_minute"},
    {"ntd_h", "night_to_day_hour"},
    {"ntd_m", "night_to_day_minute"},
    {"ir_auto_strg_near", "ir_auto_strength_near"},
    {"ir_manual_strg_near", "ir_manual_strength_near"},
    {"ir_auto_strg_medium", "ir_auto_strength_medium"},
    {"ir_manual_strg_medium", "ir_manual_strength_medium"},
    {"ir_auto_strg_far", "ir_auto_strength_far"},
    {"ir_manual_strg_far", "ir_manual_strength_far"},
    {"white_manual_strg", "white_manual_strength_near"},
    {"white_manual_strg_medium", "white_manual_strength_medium"},
    {"white_manual_strg_far", "white_manual_strength_far"},
    {"2d_nr_switch", "nr2d"},
    {"2d_nr_mode", "nr2d_mode"},
    {"2d_nr_strg_a", "nr2d_strength"},
    {"2d_nr_strg_m", "nr2d_manual_strength"},
    {"3d_nr_switch", "nr3d"},
    {"3d_nr_mode", "nr3d_mode"},
    {"3d_nr_strg_a", "nr3d_strength"},
    {"3d_nr_strg_m", "nr3d_manual_strength"},
    {"wdr_strg", "wdr_strength"},
    {"hlc_strg", "hlc_strength"},
    {"blc_strg", "blc_strength"},
    {"mzoom_speed", "zoom_speed"},
};

template <size_t N>
std::string boundedText(const char (&field)[N])
{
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

const KeyAlias* aliasOfName(const std::string& shortName)
{
    const auto alias = std::find_if(std::begin(kAliases), std::end(kAliases),
                                    [&shortName](const KeyAlias& a) { return shortName == a.name; });
    return alias == std::end(kAliases) ? nullptr : alias;
}

// The short name an alias stands for; the word itself when it is no alias.
std::string unaliased(const std::string& lowerWord)
{
    const auto alias = std::find_if(std::begin(kAliases), std::end(kAliases),
                                    [&lowerWord](const KeyAlias& a) { return lowerWord == a.alias; });
    return alias == std::end(kAliases) ? lowerWord : alias->name;
}

size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Every name a key is known by at the command line: short names and aliases.
std::vector<std::string> knownNames()
{
    std::vector<std::string> names;
    for (const KeyRow& row : keyRows()) {
        names.push_back(keyName(row.key));
        const std::string alias = keyAlias(row.key);
        if (!alias.empty())
            names.push_back(alias);
    }
    return names;
}

} // namespace

const std::vector<KeyRow>& keyRows()
{
    static const std::vector<KeyRow> rows = copyRows();
    return rows;
}

const KeyRow* findKey(const std::string& word)
{
    int32_t number = 0;
    const bool byNumber = parseInt(word, number);
    const std::string name = upper(unaliased(lower(word)));
    for (const KeyRow& row : keyRows()) {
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
    const size_t prefix = row->name.rfind(kKeyPrefix, 0) == 0 ? std::strlen(kKeyPrefix) : 0;
    return lower(row->name.substr(prefix));
}

std::string keyAlias(u32 key)
{
    const KeyAlias* alias = aliasOfName(keyName(key));
    return alias == nullptr ? "" : alias->alias;
}

std::string nearestKeyName(const std::string& word)
{
    const std::string typed = lower(word);
    const size_t allowed = std::min(kMaxSlips, typed.size() / kLettersPerSlip);
    std::string nearest;
    size_t best = allowed + 1;
    for (const std::string& name : knownNames()) {
        const size_t distance = editDistance(typed, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

std::string noKeyText(const std::string& word)
{
    const std::string nearest = nearestKeyName(word);
    return "no key " + quoted(word) + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
}
