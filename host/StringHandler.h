// Host text helpers and the shell runner.
#pragma once

#include <sstream>
#include <string>
#include <vector>

class StringHandler {
public:
    // Appends the pieces of text between separators to pieces, in order; empty pieces are kept.
    static void split(const std::string& text, std::vector<std::string>& pieces, const std::string& separator);

    // Reads a value from text as a string stream would (leading blanks skipped, stops at the
    // first character that cannot continue it). False when nothing could be read.
    template <typename T>
    static bool str2type(const std::string& text, T& value)
    {
        std::istringstream in(text);
        T parsed{};
        if (!(in >> parsed))
            return false;
        value = parsed;
        return true;
    }
};

// Runs command through /bin/sh, ending it after timeoutSeconds. Returns its exit status, or -1
// when it could not be run or was ended.
int sy_system(const char* command, int timeoutSeconds);
