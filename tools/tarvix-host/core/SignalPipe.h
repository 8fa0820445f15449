// Signals turned into bytes on a pipe: while a SignalPipe lives, its signals' handlers only write
// a byte to it, which a thread or a poll loop reads at leisure.
#pragma once

#include <csignal>
#include <initializer_list>
#include <vector>

// They nest: a newer one takes the signals over and gives them back to the older one when it ends.
// Throws std::system_error when the pipe cannot be made.
class SignalPipe {
public:
    explicit SignalPipe(std::initializer_list<int> signals);
    // Gives the previous handlers back.
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // Readable when a signal came (or a byte was written to writeFd).
    int readFd() const { return m_nReadFd; }
    int writeFd() const { return m_nWriteFd; }
    // Forgets the bytes so far.
    void drain() const;

private:
    struct Handled {
        int signal;
        struct sigaction old;
    };

    int m_nReadFd = -1;
    int m_nWriteFd = -1;
    int m_nOlderWriteFd = -1;
    std::vector<Handled> m_handled;
};
