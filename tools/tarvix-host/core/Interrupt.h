// Ctrl-C at the prompt: while an InterruptPipe lives, SIGINT only writes a byte to a pipe, which
// the prompt reads to cancel its line and a running wait reads to end early.
#pragma once

#include "SignalPipe.h"

// One at a time in a process. Throws std::system_error when the pipe cannot be made.
class InterruptPipe {
public:
    InterruptPipe();
    ~InterruptPipe();
    InterruptPipe(const InterruptPipe&) = delete;
    InterruptPipe& operator=(const InterruptPipe&) = delete;

    // Readable when Ctrl-C was pressed.
    int fd() const { return m_pipe.readFd(); }
    // Forgets the presses so far.
    void drain() const { m_pipe.drain(); }

private:
    SignalPipe m_pipe;
};

// Sleeps for seconds; false when Ctrl-C ended it early (only while an InterruptPipe lives).
bool sleepUnlessInterrupted(int seconds);
