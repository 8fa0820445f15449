// The few JSON texts the program writes for scripts: strings and flat objects.
#pragma once

#include <string>
#include <utility>
#include <vector>

// text as a JSON string, quoted, with every byte a JSON string must not hold escaped.
std::string jsonString(const std::string& text);

// {"name":value,...} from members whose values are JSON texts already.
std::string jsonObject(const std::vector<std::pair<std::string, std::string>>& members);

// A result line "label: rest" as {"command":"label","text":"rest"}, with the channel when it
// is not 0; a line of another form as {"text":"line"}.
std::string jsonResultLine(const std::string& line, int channel = 0);
