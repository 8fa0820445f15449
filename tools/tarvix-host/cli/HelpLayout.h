// Plain-text layout of the usage for --help: paragraphs wrapped at a width, and lists of terms
// with their texts in a column.
#pragma once

#include <string>
#include <vector>

#include "Usage.h"

// The text's words in lines of at most width characters (a longer word has a line of its own),
// each led by indent blanks and ended by a newline.
std::string wrapped(const std::string& text, size_t indent, size_t width);

// One entry per item: the term after indent blanks, its text from column on (on the next line
// when the term reaches the column).
std::string itemList(const std::vector<UsageItem>& items, size_t indent, size_t column, size_t width);

// The width of the terminal standard output goes to; kDefaultWidth when it is none.
constexpr size_t kDefaultWidth = 80;
size_t terminalWidth();

// Every command with its usage and help: the usage after two blanks, the help from a column on,
// wrapped at width (on the next line when the usage reaches the column).
std::string commandList(size_t width);
