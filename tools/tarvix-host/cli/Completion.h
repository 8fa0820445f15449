// What Tab offers at the prompt: command names first, then a command's subcommand words, or
// key names for its other arguments.
#pragma once

#include <string>
#include <vector>

class SettingsDocument;

// The candidates for the word that starts at start in line and begins with prefix. With a
// settings document, keys are those it shows (by name and alias), and the word after a key of
// set is one of its values: a menu's labels, a switch's 0 and 1.
std::vector<std::string> completions(const std::string& line, size_t start, const std::string& prefix,
                                     const SettingsDocument* document = nullptr);
