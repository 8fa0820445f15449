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
