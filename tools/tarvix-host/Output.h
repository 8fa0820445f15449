// The program's results on standard output, written whole lines at a time from any thread.
#pragma once

#include <mutex>
#include <string>

// Writes all of bytes to fd; a short write goes on where it stopped, a closed reader ends it.
void writeFully(int fd, const std::string& bytes);

class Output {
public:
    // fd: the descriptor of the program's standard output (the library's console is elsewhere).
    explicit Output(int fd) : m_nFd(fd) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // One result line; the line end is added.
    void line(const std::string& text);
    // A block of text as it is, ended with a line end when it has none.
    void block(const std::string& text);
    int fd() const { return m_nFd; }

private:
    void writeAll(const std::string& bytes);

    int m_nFd;
    std::mutex m_mutex;
};
