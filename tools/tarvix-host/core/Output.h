// The program's results on standard output, written whole lines at a time from any thread.
#pragma once

#include <mutex>
#include <string>

// Writes all of bytes to fd; a short write goes on where it stopped, a closed reader ends it.
void writeFully(int fd, const std::string& bytes);

// How results are written: values by name ("brightness: 60"), as the library's pair texts, or
// one JSON object a result.
enum class ResultForm { names, pairs, json };

class Output {
public:
    // fd: the descriptor of the program's standard output (the library's console is elsewhere).
    Output(int fd, ResultForm form) : m_nFd(fd), m_eForm(form) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    ResultForm form() const { return m_eForm; }
    // One result line; the line end is added. In JSON a "label: rest" object.
    void line(const std::string& text);
    // A block of text as it is, ended with a line end when it has none. In JSON a text object.
    void block(const std::string& text);
    // One line as it is, in every form.
    void raw(const std::string& text);
    int fd() const { return m_nFd; }

private:
    void writeAll(const std::string& bytes);

    int m_nFd;
    ResultForm m_eForm;
    std::mutex m_mutex;
};
