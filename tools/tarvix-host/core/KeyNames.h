// Parameter keys by number or by name, from the key-command table built into the library.
#pragma once

#include <string>
#include <vector>

#include "ISensorController.h"

struct KeyRow {
    u32 key;
    u32 command;
    std::string name;
    std::string handler;
};

// The table's rows, in the library's order.
const std::vector<KeyRow>& keyRows();

// The row of a key given as a decimal number or as a name ("KEY_BRIGHTNESS", "brightness", a
// readable alias such as "defog", any letter case); null when the table has no such key.
const KeyRow* findKey(const std::string& word);

// The short name of a key: its table name without "KEY_" in lower case ("brightness"), or the
// key's number when the table has no such key.
std::string keyName(u32 key);

// The readable alias of a key ("defog" for deflg_switch); "" when it has none. The short name
// stays what files and JSON hold, so that earlier tuning files and scripts keep working.
std::string keyAlias(u32 key);

// The short name or alias nearest to a mistyped word, by edit distance; "" when none is near.
std::string nearestKeyName(const std::string& word);
// "no key \"brightnes\" (did you mean brightness?)": what every reader of key names says.
std::string noKeyText(const std::string& word);
