// What Tab offers at the prompt: command names first, then a command's subcommand words, or
// key names for its other arguments.
#pragma once

#include <string>
#include <vector>

// The candidates for the word that starts at start in line and begins with prefix.
std::vector<std::string> completions(const std::string& line, size_t start, const std::string& prefix);
