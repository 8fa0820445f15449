// Outside text (arguments, request bodies, file lines) as it may appear in a message.
#pragma once

#include <string>

// Control bytes shown as '?', long texts cut, so that a message stays one readable line.
std::string printable(const std::string& text);
// printable(text) in double quotes.
std::string quoted(const std::string& text);
