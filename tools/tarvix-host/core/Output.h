// The program's results on standard output, written whole lines at a time from any thread.
#pragma once

#include <mutex>
#include <string>

// Writes all of bytes to fd; a short write goes on where it stopped, a closed reader ends it.
void writeFully(int fd, const std::string& bytes);

// How results are written: values by name ("brightness: 60"), as the library's pair texts, or
// one JSON object a result.
enum class ResultForm { names, pairs, json };

// Where an attached call's output goes instead of this process's standard output and error.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void results(const std::string& bytes) = 0;
    virtual void errors(const std::string& bytes) = 0;
};

// While it lives, everything written on this thread (results of every Output, errors, and the
// layer's trace) goes into sink, in the call's form: an attached call runs on a thread of its own.
class DivertedOutput {
public:
    explicit DivertedOutput(OutputSink& sink);
    ~DivertedOutput();
    DivertedOutput(const DivertedOutput&) = delete;
    DivertedOutput& operator=(const DivertedOutput&) = delete;

    // The call's result form and whether it traces, once its options are read.
    void shape(ResultForm form, bool trace);

    OutputSink& sink;
    ResultForm form = ResultForm::names;
    bool trace = false;
};

// This thread's diversion, or null.
const DivertedOutput* divertedOutput();
// Text on standard error, or into this thread's diversion.
void writeError(const std::string& text);

class Output {
public:
    // fd: the descriptor of the program's standard output (the library's console is elsewhere).
    Output(int fd, ResultForm form) : m_nFd(fd), m_eForm(form) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    ResultForm form() const;
    // One result line; the line end is added. In JSON a "label: rest" object.
    void line(const std::string& text);
    // A block of text as it is, ended with a line end when it has none. In JSON a text object.
    void block(const std::string& text);
    // One line as it is, in every form.
    void raw(const std::string& text);
    int fd() const { return m_nFd; }
    // What another run of this program printed as its results, passed on as it is.
    void relay(const std::string& bytes) { writeAll(bytes); }

private:
    void writeAll(const std::string& bytes);

    int m_nFd;
    ResultForm m_eForm;
    std::mutex m_mutex;
};
