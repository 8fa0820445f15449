// What Tab offers at the prompt: command names first, then a command's subcommand words, its
// options, or key names for its other arguments; with a settings document, only the keys it
// shows (by name and alias), and after a key of set the key's values.
#pragma once

#include <string>
#include <vector>

class SettingsDocument;

struct Completed {
    std::vector<std::string> candidates;
    // Shown when there is nothing to offer but something to say: a slider's range.
    std::string hint;
};

// The candidates for the word that starts at start in line and begins with prefix. The document
// is one taken before the line was read: completion runs inside the line editor, where nothing
// may wait for a lock.
Completed completions(const std::string& line, size_t start, const std::string& prefix,
                      const SettingsDocument* document = nullptr);
