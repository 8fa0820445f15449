// Files named by an attached call are the caller's: relative to its working directory, which it
// passes as an open descriptor, so that the name means what it means in the caller's shell.
#pragma once

#include <string>

// While it lives, openable() on this thread resolves relative names against dirFd (kept open
// by the caller of this class).
class CallerDirectory {
public:
    explicit CallerDirectory(int dirFd);
    ~CallerDirectory();
    CallerDirectory(const CallerDirectory&) = delete;
    CallerDirectory& operator=(const CallerDirectory&) = delete;
};

// The path to open for a file the user named: as it is, or, in an attached call, a relative
// one through the caller's directory descriptor. Messages keep showing the name as given.
std::string openable(const std::string& file);
