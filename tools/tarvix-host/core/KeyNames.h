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

// The row of a key given as a decimal number or as a name ("KEY_BRIGHTNESS", "brightness",
// any letter case); null when the table has no such key.
const KeyRow* findKey(const std::string& word);

// The short name of a key: its table name without "KEY_" in lower case ("brightness"), or the
// key's number when the table has no such key.
std::string keyName(u32 key);
