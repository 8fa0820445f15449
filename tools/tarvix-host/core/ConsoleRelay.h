// The library's console, kept off the results: read from a pipe, appended to a log file, and
// shown on standard error as "console: " lines when asked.
#pragma once

#include <mutex>
#include <string>
#include <thread>

class ConsoleRelay {
public:
    // shown: every line also goes to standard error. Throws BadInput when no pipe can be made.
    explicit ConsoleRelay(bool shown);
    // Takes in what is still on the way and gives standard output back.
    ~ConsoleRelay();
    ConsoleRelay(const ConsoleRelay&) = delete;
    ConsoleRelay& operator=(const ConsoleRelay&) = delete;

    // Appends header and every console line so far, then the rest of the run, to file. Until
    // then lines are held, so that a run stopped by bad input leaves no log behind. required:
    // a file that cannot be opened is bad input; otherwise the lines are dropped.
    void attachLog(const std::string& file, const std::string& header, bool required);

    // The program's own standard output, for results.
    int resultsFd() const { return m_nResultsFd; }

private:
    void relay();
    void take(const std::string& line);

    bool m_bShown;
    int m_nResultsFd = -1;
    int m_nReadFd = -1;
    std::mutex m_mutex;
    int m_nLogFd = -1;
    bool m_bAttached = false;
    std::string m_strHeld;
    std::thread m_thread;
};
