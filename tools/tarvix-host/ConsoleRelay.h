// The library's console, kept off the results: "console: " lines on standard error, or a file.
#pragma once

#include <string>
#include <thread>

class ConsoleRelay {
public:
    // An empty file name relays to standard error. Throws BadInput when the file cannot be opened.
    explicit ConsoleRelay(const std::string& file);
    // Shows what is still on the way and gives standard output back.
    ~ConsoleRelay();
    ConsoleRelay(const ConsoleRelay&) = delete;
    ConsoleRelay& operator=(const ConsoleRelay&) = delete;

    // The program's own standard output, for results.
    int resultsFd() const { return m_nResultsFd; }

private:
    void relay();

    int m_nResultsFd = -1;
    int m_nReadFd = -1;
    std::thread m_thread;
};
