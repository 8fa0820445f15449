/// \file
/// Host text helpers and the shell runner.
#pragma once

#include <sstream>
#include <string>
#include <vector>

/// Text helpers; thread-safe (they touch only their arguments).
class StringHandler {
public:
    /// Appends the pieces of text between separators to pieces, in order; empty pieces are kept
    /// ("a,,b" gives "a", "", "b"), so an empty text gives one empty piece. An empty separator
    /// gives the whole text as one piece.
    static void split(const std::string& text, std::vector<std::string>& pieces, const std::string& separator);

    /// Reads a value from text as a string stream would (leading blanks skipped, stops at the
    /// first character that cannot continue it). False, value untouched, when nothing could be read.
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

/// Runs command through /bin/sh in its own process group, ending the group after timeoutSeconds
/// (0 or less: no limit). Returns its exit status, or -1 when it could not be started, was
/// ended or died of a signal (127, as from a shell, when /bin/sh itself cannot be run).
/// The command starts with an empty signal mask, whatever the calling thread blocks, and with
/// the host's signal handlers back at their defaults (ignored signals stay ignored, as across
/// any exec); it inherits no GVFile the host holds open. When the host dies while the command runs, the whole group is
/// ended; once the command has ended normally (or by a signal of its own), the group is left
/// alone: processes it left running in the background go on. Safe in a multi-threaded process.
int sy_system(const char* command, int timeoutSeconds);
